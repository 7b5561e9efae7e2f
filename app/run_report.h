// The report of a run as data (--report=FILE): one JSON object telling what
// the run was asked, what it read and wrote, the ranges it skipped and how
// it ended, written whole into a new file beside FILE and renamed over it
// at the run's end, or not at all. Owns that file, and the skipped ranges
// until the end (in memory, and beyond a fixed number in a file of their own).
#pragma once

#include <cstdint>

#include "app/run.h"
#include "app/scan_end.h"

namespace ravelog {

struct RunState;

// With the input and output open: the report the run asks for, if any, is
// begun: its file made new beside FILE. Ends the run with 2 when FILE is the
// input or the output (whatever the spelling), matches more than one file,
// or the new file cannot be made.
void report_open(RunState& state);

// Bytes [first, end) were skipped; ranges come from the end of the log
// downwards, none meeting another.
void report_skip(FilePos first, FilePos end);

// The end the report tells, and the records read; the last one given counts.
void report_end(const ScanEnd& end, std::int64_t records_read);

// The run ends with that exit status (and as killed by signal, when not 0):
// the report is written and put in FILE's place, or, with no end told, its
// file removed. A report that cannot be written whole is removed, FILE left
// as it was, and a line says so; the run's exit status stays. Nothing
// without a report.
void report_finish(std::int64_t exit_status, int signal);

}  // namespace ravelog
