// How a scan ended, as one value the scans return, and the one place that
// reports it: the skipped ranges and the summary first, then the lines of
// that end on the console, the files closed, and the process ended with the
// end's exit code (or as killed by the stop's signal, or quietly as by its
// reader's going away).
#pragma once

#include <cstdint>

#include "app/run.h"

namespace ravelog {

struct RunState;

enum class ScanEndKind {
  kLogStart,     // the scan reached the start of the log
  kBadVersion,   // a record whose version lies outside 100..120
  kInterrupt,    // a stop signal
  kReadFailed,   // the input could not be read
  kWriteFailed,  // the output did not take a block whole
  kCountReached, // the output has the N lines the run asked for (-n)
  kReaderGone,   // the reader of standard output (-) closed it
};

struct ScanEnd {
  ScanEndKind kind;
  std::int64_t written;   // lines the output took whole (with --check, counted)
  FilePos position;       // a bad version: its record's start (below 0 before the
                          // file); a failed read: where it failed
  std::int16_t version;   // a bad version
  int signal;             // an interrupt
  bool overwritten;       // a failed write: another program's bytes got among the lines
  bool skipped;           // --resync skipped damaged bytes
};

// The ends as the scans make them; the lines written and whether bytes
// were skipped are filled in when the scan returns.
inline ScanEnd scan_end_of(ScanEndKind kind) { return {kind, 0, 0, 0, 0, false, false}; }
inline ScanEnd scan_end_interrupted(int signal) {
  return {ScanEndKind::kInterrupt, 0, 0, 0, signal, false, false};
}
inline ScanEnd scan_end_bad_version(FilePos start, std::int16_t version) {
  return {ScanEndKind::kBadVersion, 0, start, version, 0, false, false};
}
inline ScanEnd scan_end_read_failed(FilePos position) {
  return {ScanEndKind::kReadFailed, 0, position, 0, 0, false, false};
}
inline ScanEnd scan_end_write_failed(bool overwritten) {
  return {ScanEndKind::kWriteFailed, 0, 0, 0, 0, overwritten, false};
}

// The end's name, as the report (--report) tells it: "log_start",
// "bad_version", "interrupted", "read_failed", "write_failed",
// "count_reached" or "reader_gone".
const char* scan_end_name(ScanEndKind kind);

// Reports the end and ends the process with its exit code; returns 0 only
// for a scan that reached the log's start, or has the lines asked for, with
// nothing skipped, once the summary is shown and both files are closed. A
// quiet run (--quiet) shows no count; every other line of its end is shown.
std::int16_t scan_end_report(RunState& state, const ScanEnd& end);

}  // namespace ravelog
