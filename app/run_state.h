// The state of one run: everything a run changes as it goes, in one object
// the driver makes and passes down to the phases (the opening, the report,
// the scans, the end), each module taking the part of it that it owns. What
// the run is to do, `run`, is made by the driver before the first phase and
// only read after that. The storage is fixed and large (the workers'
// blocks, the window, the ring), so the program's one state lives in static
// storage (app/driver.cc), and a test makes its own on the heap.
#pragma once

#include "app/open_logs.h"
#include "app/output_anew.h"
#include "app/resync_scan.h"
#include "app/resync_skips.h"
#include "app/run.h"
#include "app/run_report.h"
#include "app/scan_block.h"
#include "app/scan_fetch.h"
#include "app/scan_plain.h"
#include "app/scan_turns.h"
#include "files/lock_file.h"
#include "process/progress.h"

namespace ravelog {

// The input the run reads now, apart from the run's totals: its name, its
// size, and what its scan made of it. Its handle is input_handle (app/run.h).
// A run that reads several is given the next over the same output
// (open_next_input, app/open_logs.h) once the scan of one has ended.
struct Input {
  const char* name;      // as the run names it (the opening's input path)
  FilePos size;          // its bytes, as its scan found them (-1: none to be had)
  std::int64_t read;     // records its scan read
  std::int64_t written;  // lines its scan wrote (with --check, counted)
  ScanEnd end;           // how its scan ended
};

// Room for the message line of an end made from names and words (each maker
// keeps to a bound of its own within it): the longest tells a new file's
// name of --replace.
inline constexpr std::size_t kRunMessageBytes = kAnewNameBytes + 80;

struct RunState {
  Run run;
  Opening opening;         // the paths and a piped input's copy (app/open_logs.h)
  Input input;             // the input read now
  std::int64_t records_read;   // the run's totals over every input read
  std::int64_t lines_written;
  Output output;           // the output's header, lead and counts (app/scan_block.h)
  Anew anew;               // the new file of --replace (app/output_anew.h)
  LockFile locks;          // the lock files the run holds (files/lock_file.h)
  Report report;           // the report of --report (app/run_report.h)
  Skips skips;             // the ranges --resync skipped, on their way (app/resync_skips.h)
  Progress progress;       // the progress line (process/progress.h)
  Resync resync;           // --resync's window, line block and ring (app/resync_scan.h)
  PlainScan plain;         // the plain scan's workers and extent (app/scan_plain.h)
  Turns turns;             // the workers' turns (app/scan_turns.h)
  Fetch fetch;             // the log fetched ahead of them (app/scan_fetch.h)
  char message[kRunMessageBytes];  // the message line of the run's end, when it is made
};

}  // namespace ravelog
