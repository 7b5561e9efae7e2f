// The backward scan: walks the input log from its last record to its first
// and appends one line per valid record to the output, the plain way or,
// with --resync, past damaged bytes; it says how it ended, which the run's
// closing sequence (app/run_end.h) then tells.
#pragma once

#include "app/scan_end.h"

namespace ravelog {

struct RunState;

// Translates the input into the output as the run asks, over the run's
// output state (begun with output_start); returns how the scan ended (see
// ScanEnd), which the run's input then holds with its size and counts, and
// adds those to the run's totals. The lines it took are whole in the output.
ScanEnd scan_backwards(RunState& state);

}  // namespace ravelog
