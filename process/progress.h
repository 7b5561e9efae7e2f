// The progress line of a long translation: on standard error, only when it
// is a terminal, once the run has gone on for more than a second, rewritten
// in place at most ten times a second, and erased before the run's own
// console lines. Standard output never sees a byte of it. The line's state
// is a `Progress` of the run's, which these functions take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravelog {

struct Progress {
  bool on;               // standard error is a terminal and a total is known
  std::int64_t total;
  std::uint64_t start_ms;
  std::uint64_t shown_ms;
  std::size_t shown_length;  // characters of the line on the screen, 0 when none
};

// Starts the clock for a translation of `total` bytes; with `shown` false
// (a quiet run) no line is ever shown. Cannot fail.
void progress_start(Progress& progress, std::int64_t total, bool shown);
// Shows `done` bytes and `records` so far when a line is due; nothing
// otherwise. Cannot fail: a terminal that went away is not the run's concern.
void progress_show(Progress& progress, std::int64_t done, std::int64_t records);
// Erases the line if one is shown; nothing otherwise.
void progress_erase(Progress& progress);

}  // namespace ravelog
