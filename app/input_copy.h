// An input that cannot be read backwards (standard input's pipe, a FIFO, a
// process substitution): its bytes copied first, in large pieces, into a
// temporary file of the host's, which the scan then reads as the input. The
// copy's piece on its way and how it ended are an `InputCopy` of the run's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace ravelog {

enum class CopyEnd {
  kDone,        // every byte up to the stream's end is in the copy
  kNoTempFile,  // the temporary folder gives no file
  kNoRoom,      // the temporary folder took fewer bytes than it was given, or
                // would have been left with less than 5 % of its file system free
  kReadFailed,  // the stream could not be read
  kInterrupt,   // a stop signal came before the stream's end
};

// Room for the temporary folder's name in a message.
inline constexpr std::size_t kTempFolderBytes = 512;

// A piece is filled from the stream's reads (a pipe hands over 64 KiB at a
// time at most) and goes to the copy in one write: few writes, and little
// memory beside the scan's.
inline constexpr std::uint32_t kCopyPieceBytes = 256 * 1024;

struct InputCopy {
  CopyEnd end;
  FileHandle copy;                 // kDone: the copy, at its start; else -1 (closed)
  int signal;                      // kInterrupt: the stop's signal
  char folder[kTempFolderBytes];   // the temporary folder's name
  unsigned char piece[kCopyPieceBytes];  // the bytes on their way to the copy
};

// Copies what the stream from hands over until its end into a new temporary
// file, looking for a stop signal between pieces and while a read waits.
// Nothing is written anywhere else; a copy that does not end done is
// closed, which removes it.
void input_copy(FileHandle from, InputCopy* result);

}  // namespace ravelog
