// The Windows host's errors: Windows error codes (GetLastError) turned into
// the DOS codes, recorded as the last failure (host/failure.h).
#include <windows.h>

#include "host/host.h"
#include "host/errors_win32.h"

namespace ravelog::native {

std::uint16_t fail_last(Direction direction) { return fail(dos_code(GetLastError(), direction)); }

bool is_disk_full(unsigned long error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

std::uint16_t dos_code(unsigned long error, Direction direction) {
  switch (error) {
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_NEGATIVE_SEEK: return kErrBadFunction;
    case ERROR_FILE_NOT_FOUND: return kErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME: return kErrPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kErrNoHandles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD: return kErrAccessDenied;
    case ERROR_INVALID_HANDLE: return kErrBadHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kErrNoMemory;
    case ERROR_INVALID_ACCESS: return kErrBadAccessCode;
    case ERROR_NO_MORE_FILES: return kErrNoMoreFiles;
    case ERROR_WRITE_FAULT: return kErrWriteFault;
    case ERROR_READ_FAULT: return kErrReadFault;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kErrSharing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kErrFileExists;
    // A pipe whose reader closed its end: closing (no data) or gone; or
    // disconnected, as a named pipe's server leaves it, and as wine tells a
    // POSIX pipe or socket that lost its reader.
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED: return kErrReaderGone;
    // A medium that failed: a read fault or a write fault by the direction.
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
      if (direction == Direction::kRead) return kErrReadFault;
      if (direction == Direction::kWrite) return kErrWriteFault;
      return kErrGeneralFailure;
    default: return kErrGeneralFailure;
  }
}

}  // namespace ravelog::native
