// The plain scan: the log cut into blocks of whole records counted back from
// its end, read and made into lines by workers at once, each block's lines
// written in its turn, so the output and every end are what they are with
// one worker.
#pragma once

#include "app/scan_end.h"

namespace ravelog {

struct RunState;

// Scans the log of that size from its last record to its first; returns
// how it ended: at the log's start, at a bad version (a record before the
// file's start when the log is not whole records), a stop, a read that
// failed or a write the output did not take whole.
ScanEnd scan_plain(RunState& state, FilePos size);

}  // namespace ravelog
