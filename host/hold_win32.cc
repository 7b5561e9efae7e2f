// The Windows host's holds of a file: the hold of an output for one run (a
// lock of one byte far past any end), and the lock of the bytes past a
// file's end under which a cut back is made only while no other program's
// write can land there.
#include <windows.h>

#include "host/errors_win32.h"
#include "host/handles.h"
#include "host/open_file_win32.h"
#include "host/parts_win32.h"

namespace ravelog::native {

// The hold of a run on its output: one byte far past any end a file can
// reach, locked for the handle alone. Windows locks are mandatory, so a lock
// of the file's bytes would keep every other reader out; this one keeps out
// only the runs that ask for the same byte, and Windows drops it when the
// handle closes or the process ends, however it ends.
constexpr FilePos kHoldOffset = FilePos{1} << 62;

std::uint16_t system_lock(const OpenFile& f) {
  if (!f.seekable) return 0;  // a device or a pipe: nothing to hold
  OVERLAPPED hold = at(kHoldOffset);
  if (LockFileEx(os(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &hold))
    return 0;
  DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION) return kErrSharing;
  // A file system that keeps no locks: nothing holds the file there.
  if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return kErrNoHolds;
  return dos_code(e);
}

// Windows' locks are mandatory: while the bytes from end on are locked for
// this handle, no other program's write can land there, so the size looked
// at under the lock is the size cut at. (The run's hold, far past any end,
// lies outside the range.)
std::uint16_t system_trim(const OpenFile& f, FilePos position, FilePos end) {
  OVERLAPPED from = at(end);
  const FilePos length = kHoldOffset - end;
  const auto low = static_cast<DWORD>(length & 0xFFFFFFFF);
  const auto high = static_cast<DWORD>(length >> 32);
  if (!LockFileEx(os(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &from))
    return kErrSharing;
  FilePos size = 0;
  std::uint16_t code = system_size(f, &size);
  if (code == 0) code = size == end ? system_cut(f, position) : std::uint16_t{kErrSharing};
  UnlockFileEx(os(f), 0, low, high, &from);
  return code;
}

}  // namespace ravelog::native
