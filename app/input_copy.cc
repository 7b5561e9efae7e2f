#include "app/input_copy.h"

#include "files/file_ops.h"

namespace ravelog {
namespace {

// The copy never takes the temporary folder's file system below a
// twentieth (5 %) of its size free: a pipe that never ends (`yes |`) stops
// there, as at a full disk, and leaves room for every other program. Where
// the host cannot tell, the disk's own short write stops it.
constexpr std::uint64_t kKeptFreePart = 20;

bool room_for(FileHandle copy, std::uint32_t bytes) {
  std::uint64_t free = 0;
  std::uint64_t total = 0;
  if (!file_space(copy, &free, &total)) return true;
  return free >= bytes && free - bytes >= total / kKeptFreePart;
}

CopyEnd ended(InputCopy* result, CopyEnd end) {
  file_close(result->copy);
  result->copy = -1;
  return end;
}

CopyEnd copy_all(FileHandle from, InputCopy* result) {
  for (;;) {
    std::uint32_t held = 0;
    bool at_end = false;
    while (held < kCopyPieceBytes) {
      if (host().interrupted() != 0) return ended(result, CopyEnd::kInterrupt);
      std::int64_t got =
          file_read_bytes(from, result->piece + held, kCopyPieceBytes - held);
      if (got < 0) return ended(result, CopyEnd::kReadFailed);
      // Nothing handed over is the end, or a stop that came while it waited.
      if (got == 0) {
        if (host().interrupted() != 0) return ended(result, CopyEnd::kInterrupt);
        at_end = true;
        break;
      }
      held += static_cast<std::uint32_t>(got);
    }
    if (held > 0 && (!room_for(result->copy, held) ||
                     file_write_bytes(result->copy, result->piece, held) != held))
      return ended(result, CopyEnd::kNoRoom);
    if (at_end) return CopyEnd::kDone;
  }
}

}  // namespace

void input_copy(FileHandle from, InputCopy* result) {
  result->signal = 0;
  result->copy = file_temp(result->folder, sizeof result->folder);
  if (result->copy == -1) {
    result->end = CopyEnd::kNoTempFile;
    return;
  }
  result->end = copy_all(from, result);
  if (result->end == CopyEnd::kInterrupt) result->signal = host().interrupted();
  if (result->end == CopyEnd::kDone && file_seek_start(result->copy) != 1)
    result->end = ended(result, CopyEnd::kReadFailed);
}

}  // namespace ravelog
