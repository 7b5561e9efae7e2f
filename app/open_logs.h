// The opening phase: takes the run's name words as the input and output
// paths (the input's alone with --check; standard output for "-"), makes
// sure the input exists and opens it for reading only, and opens the output
// for appending or creates it, held for this run alone.
#pragma once

#include "app/run.h"

namespace ravelog {

struct RunState;

// Sets input_handle (at the start of the log) and output_handle (at the end
// of the text file), or ends the run: 3 when the input cannot be found or
// opened, 2 when the output cannot be opened or created, is a hidden name,
// is held by another run, names the input or holds binary data; 3 or 2 when
// a name matches more than one file. Each word is one name.
void open_log_files(RunState& state);

}  // namespace ravelog
