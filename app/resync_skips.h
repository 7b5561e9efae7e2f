// The lines of the ranges --resync skips: a skipped range held back until
// the next one is known, so ranges that meet give one line, and the lines
// gathered and sent to the console together, at the latest before the
// summary, so a log damaged all through does not cost a console request a
// range. The range held back and the lines gathered are the run's `Skips`;
// each range goes to the run's report too, as it becomes a line.
#pragma once

#include <cstddef>

#include "host/host.h"

namespace ravelog {

struct RunState;

struct Skips {
  bool skipped;   // a range has been skipped
  bool pending;   // [first, end) is still to be shown
  FilePos first;
  FilePos end;
  char lines[16 * 1024];
  std::size_t length;
};

// Forgets every range and line of a scan before.
void resync_skips_start(Skips& skips);
// Bytes [first, end) are not translated: they join the range held back when
// they meet it (first lower than it), and otherwise that one becomes a line
// and they are held back.
void resync_skip(RunState& state, FilePos first, FilePos end);
// Bytes [first, end), a range already whole, skipped by a walk written
// from the bottom up (oldest first): the range held back becomes a line and
// this one is held back.
void resync_skip_up(RunState& state, FilePos first, FilePos end);
// True when a range has been skipped since the start.
bool resync_skipped(const Skips& skips);
// The range held back becomes a line, and the gathered lines go to the
// console.
void resync_skips_show(RunState& state);
// The range held back is told to the report alone, at an end whose console
// shows nothing (the reader of standard output gone); no line goes anywhere.
void resync_skips_tell(RunState& state);

}  // namespace ravelog
