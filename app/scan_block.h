// A block of lines on its way to the output, for the plain scan's workers and
// for --resync alike: its bytes and the end of each line, the header an empty
// output takes first, the disk space reserved right before each write, the
// write itself, and the one path for a write the output does not take whole:
// the cut back to the block's last whole line. The output's state (the
// header and lead still to go, the count of the lines it has taken, how many
// more the run takes) is the run's `Output`, which these functions take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/run.h"
#include "app/scan_end.h"

namespace ravelog {

// The output as the blocks reach it. What is set once a run (output_start)
// holds for every input the run reads; the counts are each pass's over an
// input (block_pass_start).
struct Output {
  const char* header;        // what an empty output takes first, until a block
  std::size_t header_length; //   has taken it; or null
  const char* lead;          // the line end the output's last line lacks, until a
  std::size_t lead_length;   //   line goes after it; or null
  bool streams;              // a pipe, a terminal or a device
  bool reserving;            // reservations are made (the file system takes them)
  bool read_back;            // each block is read back and compared (see block_write)
  bool counting;             // the pass only counts its lines
  std::int64_t written;      // lines taken whole
  std::int64_t read;         // records of the blocks handed over
  std::int64_t wanted;       // lines still wanted (-n), or -1 for every one
  char compare[std::size_t{64} << 10];  // a block's bytes as read back
};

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
  std::size_t taken; // the block's lines the run took (see lines_taken)
};

// Of `lines` more lines, how many a run that still wants `wanted` of them
// takes (-n; -1: it wants every line), and whether it then has every line
// it asks for.
struct LinesTaken {
  std::int64_t lines;
  bool all;
};
inline LinesTaken lines_taken(std::int64_t wanted, std::int64_t lines) {
  if (wanted < 0 || lines < wanted) return {lines, false};
  return {wanted, true};
}

// The end a write that fell short makes: the reader of standard output gone,
// a stop that came while a stream's reader took no more, else a failed write.
inline ScanEnd block_short_end(const BlockWritten& w) {
  if (w.reader_gone) return scan_end_of(ScanEndKind::kReaderGone);
  return w.signal != 0 ? scan_end_interrupted(w.signal) : scan_end_write_failed(w.overwritten);
}

// The run's output, once it is open and before any block: the header of
// the run's form waiting when the output is empty, the lead the opening
// found it to lack (or null), and read_back when a lock file holds it.
// Nothing is written; with --check nothing ever is.
void output_start(Output& output, const Run& run, const char* lead, bool read_back);
// A fresh pass over an input, as run asks it (a run that only counts its
// lines, --check, takes no header): no line taken yet, and the lines the
// run asks for (-n) all still to come.
void block_pass_start(Output& output, const Run& run);

// Empties the block; the first block of a pass starts with the header still
// waiting, if any, so a write that fails takes it away too.
void block_clear(const Output& output, LineBlock& block, bool first);
// True when the block has room for one more line of the run's form.
bool block_has_room(const LineBlock& block, const Run& run);
// Adds the line of the record at `start` (its bytes in memory) in the run's
// form, when the run takes the record (see record_selected); with --check it
// is only counted.
void block_add_line(LineBlock& block, const Run& run, const unsigned char* record, FilePos start);

// Hands the block to the output in one request (a stream: in pieces of
// whole lines) with its space reserved right before, and counts its lines
// as written; of a run that asks for N lines, only as many as it still
// needs go (the answer says how many, and when it has them all). When the
// output does not take it all, the whole lines it took are counted and the
// part of a line after them is cut back, only while no other program can
// write to the output (see file_trim); the answer says why it fell short.
// The block is emptied either way.
BlockWritten block_write(Output& output, LineBlock& block, const Run& run);

// Before a line goes into the block: a block with no room for it is written
// first. False, with *end the end it makes, when that write fell short.
bool block_make_room(Output& output, LineBlock& block, const Run& run, ScanEnd* end);

}  // namespace ravelog
