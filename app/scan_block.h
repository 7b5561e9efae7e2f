// A block of lines on its way to the output, for the plain scan's workers and
// for --resync alike: its bytes and the end of each line, the header an empty
// output takes first, the disk space reserved right before each write, the
// write itself, and the one path for a write the output does not take whole:
// the cut back to the block's last whole line. Owns the count of the lines
// the output has taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/run.h"
#include "app/scan_end.h"

namespace ravelog {

struct LineBlock {
  char* bytes;           // storage of `capacity` bytes
  std::size_t capacity;
  std::uint32_t* ends;   // ends[n]: the end of line n, counted from the block's start
  std::size_t max_lines;
  std::size_t length;    // bytes in the block
  std::size_t lines;     // lines in the block
  std::size_t head;      // bytes before the first line (the header)
  std::size_t records;   // records handed to it, taken as lines or not
};

// How a block's write went: all of it, or how it fell short.
struct BlockWritten {
  bool whole;        // every line of the block is in the output
  int signal;        // short: a stop came while a stream's reader took no more
  bool overwritten;  // short: another program's bytes landed among the block's
  bool full;         // whole, and the output has all the lines the run asks for (-n)
  bool reader_gone;  // short: the reader of standard output (-) closed it
};

// The end a write that fell short makes: the reader of standard output gone,
// a stop that came while a stream's reader took no more, else a failed write.
inline ScanEnd block_short_end(const BlockWritten& w) {
  if (w.reader_gone) return scan_end_of(ScanEndKind::kReaderGone);
  return w.signal != 0 ? scan_end_interrupted(w.signal) : scan_end_write_failed(w.overwritten);
}

// A fresh start for the run's output: no line taken yet, the header of the
// run's form waiting when the output is empty at the start, and the lines
// the run asks for (-n) all still to come.
void block_output_start(const Run& run);
// Lines the output has taken, all of them whole (with --check, counted).
std::int64_t block_lines_written();
// Records the blocks handed to the output were given (block_add_line),
// whether the run took them as lines or not.
std::int64_t block_records_read();

// Empties the block; the first block the output takes starts with the
// header, if any, so a write that fails takes it away too.
void block_clear(LineBlock& block, bool first);
// True when the block has room for one more line of the run's form.
bool block_has_room(const LineBlock& block, const Run& run);
// Adds the line of the record at `start` (its bytes in memory) in the run's
// form, when the run takes the record (see record_selected); with --check it
// is only counted.
void block_add_line(LineBlock& block, const Run& run, const unsigned char* record, FilePos start);

// Hands the block to the output in one request (a stream: in pieces of
// whole lines) with its space reserved right before, and counts its lines
// as written; of a run that asks for N lines, only as many as it still
// needs go (the answer says when it has them all). When the output does not take it all, the whole lines it took
// are counted and the part of a line after them is cut back, only while no
// other program can write to the output (see file_trim); the answer says
// why it fell short. The block is emptied either way.
BlockWritten block_write(LineBlock& block, const Run& run);

}  // namespace ravelog
