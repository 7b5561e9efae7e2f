// How a run ends: the one value every phase returns up to the driver (the
// opening, a piped input's copy, the report's opening, the new file of
// --replace, the scans), and the closing sequence that tells it on the
// console, closes the files, puts an output made anew in place or removes
// it, removes the lock files and says how the process is to end. No state
// of its own: it works on the run's.
#pragma once

#include <cstdint>

#include "app/scan_end.h"

namespace ravelog {

struct RunState;

enum class RunEndKind {
  kGoing,     // no end: the run goes on to its next phase
  kAnswered,  // --help or --version answered: nothing to close
  kFailed,    // an end with an exit code and a message line
  kScan,      // a scan's end (or a stop that came while the files were opened)
};

struct RunEnd {
  RunEndKind kind;
  std::int16_t code;    // kFailed: the exit code
  const char* message;  // kFailed: the message line, without its CR LF
  ScanEnd scan;         // kScan: how the scan ended
};

inline constexpr RunEnd kRunGoing{RunEndKind::kGoing, 0, nullptr, {}};
inline constexpr RunEnd kRunAnswered{RunEndKind::kAnswered, 0, nullptr, {}};
inline RunEnd run_failed(std::int16_t code, const char* message) {
  return {RunEndKind::kFailed, code, message, {}};
}
inline RunEnd run_scan_ended(const ScanEnd& end) { return {RunEndKind::kScan, 0, nullptr, end}; }
// True when the phase that answered ended the run.
inline bool run_ended(const RunEnd& end) { return end.kind != RunEndKind::kGoing; }

// How the process is to end once the run is closed.
struct RunExit {
  std::int16_t code;     // the exit code
  int signal;            // not 0: the process ends as killed by this signal
  std::int64_t status;   // the exit status its parent sees (the report's exit_code)
  const char* message;   // the message line still to be written, or null
};

// The closing sequence of every end, each step where it has always been:
// the skipped ranges still held and the progress line, the summary (not
// when quiet; none at all when the reader of standard output went away),
// the end's own lines, the files closed (a close that tells of lost bytes,
// or a new file that cannot take the old one's place, is a failed write),
// an output made anew put in place or removed, the lock files removed. What
// is left, the message line and the report, the driver writes after it
// (see fatal_exit); returns what that needs and how the process ends.
RunExit run_close(RunState& state, const RunEnd& end);

}  // namespace ravelog
