// The report of a run as data (--report=FILE): one JSON object telling what
// the run was asked, what it read and wrote, the ranges it skipped and how
// it ended, written whole into a new file beside FILE and renamed over it
// at the run's end, or not at all. That file, and the skipped ranges until
// the end (in memory, and beyond a fixed number in a file of their own), are
// the run's `Report`, which these functions take.
#pragma once

#include <cstdint>

#include <cstddef>

#include "app/run.h"
#include "app/run_end.h"
#include "app/scan_end.h"
#include "files/file_ops.h"
#include "process/command_line.h"

namespace ravelog {

struct RunState;

// Bytes [first, end) of the log, skipped.
struct ReportRange {
  FilePos first;
  FilePos end;
};

// The ranges come from the end of the log downwards and the report lists
// them upwards: a log damaged all through can have millions, so those that
// do not fit in memory go to the ranges file a whole batch at a time, and
// at the end the batches are read back from the last one to the first,
// each turned round.
inline constexpr std::size_t kReportHeldRanges = 4096;

// Room for a name, the run's process and its machine's name (up to 255
// bytes) beside it.
inline constexpr std::size_t kReportNameBytes = kFollowedNameBytes + 300;

struct Report {
  bool open;                 // a report is under way: its file is made
  bool ended;                // its end is told
  bool failed;               // a write or read of its files failed: it cannot be whole
  const Run* run;
  FilePos input_bytes;       // the input's size, or -1 where it has none
  ScanEnd end;
  std::int64_t records_read;
  FileHandle file = -1;
  bool streams;              // file is the stream FILE names (or standard output): written into
  FileHandle old = -1;       // FILE as it was, whose place the report takes, or -1 for none
  FileHandle spill = -1;     // the ranges file, or -1 until one is needed
  std::int64_t batches;      // whole batches in the ranges file
  std::size_t held;          // ranges in memory, after those in the file
  // FILE as named, the file it leads to (its links followed), and the two
  // files beside that: the report on its way (FILE.PID@HOST.tmp) and the
  // skipped ranges past those held in memory (FILE.PID@HOST.ranges). The
  // process and the machine keep two runs apart and say whose a file left
  // by a killed run is, so the next run removes it; both are made new,
  // never emptied.
  char path[kArgBytes];
  char target[kFollowedNameBytes];
  char temp_path[kReportNameBytes];
  char spill_path[kReportNameBytes];
  ReportRange ranges[kReportHeldRanges];
  ReportRange spilled[kReportHeldRanges];  // a batch read back from the ranges file
  char text[64 * 1024];      // the report's bytes on their way to its file
  std::size_t text_length;
  bool first_key;
  bool first_range;
};

// With the input and output open: the report the run asks for, if any, is
// begun: its file made new beside FILE. Ends the run with 2 when FILE is the
// input or the output (whatever the spelling), matches more than one file,
// or the new file cannot be made.
RunEnd report_open(RunState& state);

// Bytes [first, end) were skipped; ranges come from the end of the log
// downwards, none meeting another.
void report_skip(Report& report, FilePos first, FilePos end);

// The end the report tells, and the records read; the last one given counts.
void report_end(Report& report, const ScanEnd& end, std::int64_t records_read);

// The run ends with that exit status (and as killed by signal, when not 0):
// the report is written and put in FILE's place, or, with no end told, its
// file removed. A report that cannot be written whole is removed, FILE left
// as it was, and a line says so; the run's exit status stays. Nothing
// without a report.
void report_finish(Report& report, std::int64_t exit_status, int signal);

}  // namespace ravelog
