#include "app/input_copy.h"

#include "files/file_ops.h"

namespace ravelog {
namespace {

// A piece is filled from the stream's reads (a pipe hands over 64 KiB at a
// time at most) and goes to the copy in one write: few writes, and little
// memory beside the scan's.
constexpr std::uint32_t kPieceBytes = 256 * 1024;
unsigned char piece[kPieceBytes];

CopyEnd ended(InputCopy* result, CopyEnd end) {
  file_close(result->copy);
  result->copy = -1;
  return end;
}

CopyEnd copy_all(FileHandle from, InputCopy* result) {
  for (;;) {
    std::uint32_t held = 0;
    bool at_end = false;
    while (held < kPieceBytes) {
      if (host().interrupted() != 0) return ended(result, CopyEnd::kInterrupt);
      std::int64_t got = file_read_bytes(from, piece + held, kPieceBytes - held);
      if (got < 0) return ended(result, CopyEnd::kReadFailed);
      // Nothing handed over is the end, or a stop that came while it waited.
      if (got == 0) {
        if (host().interrupted() != 0) return ended(result, CopyEnd::kInterrupt);
        at_end = true;
        break;
      }
      held += static_cast<std::uint32_t>(got);
    }
    if (held > 0 && file_write_bytes(result->copy, piece, held) != held)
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
