// The progress line of a long translation: on standard error, only when it
// is a terminal, once the run has gone on for more than a second, rewritten
// in place at most ten times a second, and erased before the run's own
// console lines. Standard output never sees a byte of it. Owns the line's
// state for the one translation of a run.
#pragma once

#include <cstdint>

namespace ravelog {

// Starts the clock for a translation of `total` bytes; with `shown` false
// (a quiet run) no line is ever shown. Cannot fail.
void progress_start(std::int64_t total, bool shown);
// Shows `done` bytes and `records` so far when a line is due; nothing
// otherwise. Cannot fail: a terminal that went away is not the run's concern.
void progress_show(std::int64_t done, std::int64_t records);
// Erases the line if one is shown; nothing otherwise.
void progress_erase();

}  // namespace ravelog
