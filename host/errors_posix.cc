#include "host/errors_posix.h"

#include <cerrno>

namespace ravelog::posix {
namespace {

struct CodeInfo {
  std::uint16_t code;
  std::uint8_t error_class, action, locus;
};

// Class, action and locus that DOS answers after a failure with each code.
constexpr CodeInfo kCodeInfo[] = {
    {kErrBadFunction, 7, 4, 1},  {kErrFileNotFound, 8, 3, 2}, {kErrPathNotFound, 8, 3, 2},
    {kErrNoHandles, 1, 4, 1},    {kErrAccessDenied, 3, 3, 2}, {kErrBadHandle, 7, 4, 1},
    {kErrNoMemory, 1, 4, 5},     {kErrBadAccessCode, 7, 4, 1}, {kErrNoMoreFiles, 8, 3, 2},
    {kErrWriteFault, 11, 7, 2},  {kErrReadFault, 11, 7, 2},   {kErrGeneralFailure, 13, 5, 2},
    {kErrSharing, 10, 2, 2},     {kErrFileExists, 12, 3, 2},  {kErrAmbiguousName, 12, 3, 2},
};

ExtendedError last_failure = {0, 0, 0, 0};

}  // namespace

std::uint16_t fail(std::uint16_t code) {
  last_failure = {code, 13, 5, 1};
  for (const CodeInfo& info : kCodeInfo) {
    if (info.code == code) last_failure = {code, info.error_class, info.action, info.locus};
  }
  return code;
}

std::uint16_t dos_code(int error, Direction direction) {
  switch (error) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrNoHandles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kErrAccessDenied;
    case EBADF: return kErrBadHandle;
    case EEXIST: return kErrFileExists;
    case EIO:
      if (direction == Direction::kRead) return kErrReadFault;
      if (direction == Direction::kWrite) return kErrWriteFault;
      return kErrGeneralFailure;
    default: return kErrGeneralFailure;
  }
}

std::uint16_t fail_errno(int error, Direction direction) {
  return fail(dos_code(error, direction));
}

ExtendedError extended_error() { return last_failure; }

}  // namespace ravelog::posix
