/*
 * Sorts errno values into DOS codes without side effects; only fail_errno goes on to record the
 * code through fail.
 */
#include "host/errors_posix.h"

#include <cerrno>


namespace ravelog::native {

std::uint16_t dos_code(int error, Direction direction) {
  switch (error) {
    // ENOENT cannot tell a missing folder from a missing file, so both answer 2.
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
    case EPIPE: return kErrReaderGone;
    case EIO:
      if (direction == Direction::kRead) return kErrReadFault;
      if (direction == Direction::kWrite) return kErrWriteFault;
      return kErrGeneralFailure;
    // ENXIO, from opening a FIFO for writing with no reader, ends here as 31.
    default: return kErrGeneralFailure;
  }
}

std::uint16_t fail_errno(int error, Direction direction) {
  return fail(dos_code(error, direction));
}

}  // namespace ravelog::native
