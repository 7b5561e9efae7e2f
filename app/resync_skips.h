// The lines of the ranges --resync skips: a skipped range held back until
// the next one is known, so ranges that meet give one line, and the lines
// gathered and sent to the console together, at the latest before the
// summary, so a log damaged all through does not cost a console request a
// range.
#pragma once

#include "host/host.h"

namespace ravelog {

// Forgets every range and line of a scan before.
void resync_skips_start();
// Bytes [first, end) are not translated: they join the range held back when
// they meet it (first lower than it), and otherwise that one becomes a line
// and they are held back.
void resync_skip(FilePos first, FilePos end);
// Bytes [first, end), a range already whole, skipped by a walk written
// from the bottom up (oldest first): the range held back becomes a line and
// this one is held back.
void resync_skip_up(FilePos first, FilePos end);
// True when a range has been skipped since the start.
bool resync_skipped();
// The range held back becomes a line, and the gathered lines go to the
// console.
void resync_skips_show();
// The range held back is told to the report alone, at an end whose console
// shows nothing (the reader of standard output gone); no line goes anywhere.
void resync_skips_tell();

}  // namespace ravelog
