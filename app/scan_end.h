// How a scan ended, as one value the scans return; the run's closing
// sequence (app/run_end.h) tells it. No state.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog {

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

}  // namespace ravelog
