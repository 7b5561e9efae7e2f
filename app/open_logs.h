// The opening phase: takes the run's name words as the input and output
// paths (the input's alone with --check; standard output for "-"), makes
// sure the input exists and opens it for reading only, and opens the output
// for appending or creates it, held for this run alone. The paths, the
// bytes the output is judged by and a piped input's copy are the run's
// `Opening`.
#pragma once

#include "app/input_copy.h"
#include "app/output_form.h"
#include "app/record_csv.h"
#include "app/run_end.h"
#include "files/file_ops.h"
#include "process/command_line.h"

namespace ravelog {

struct RunState;

struct Opening {
  char input_path[kArgBytes];
  char output_path[kArgBytes];
  // The file the output's name leads to, its links followed: where its lock
  // file and a file made anew go.
  char output_target[kFollowedNameBytes];
  char head[sizeof kCsvHeader];  // an output's first bytes and last, as read
  char tail[kFormTailBytes];     //   to judge it against the form
  // The line end the output's last line lacks (see output_form_fit), or null.
  const char* lead;
  InputCopy copy;                // a piped input's copy
};

// Sets input_handle (at the start of the log) and output_handle (at the end
// of the text file), or ends the run: 3 when the input cannot be found or
// opened, 2 when the output cannot be opened or created, is a hidden name,
// is held by another run, names the input or holds binary data; 3 or 2 when
// a name matches more than one file; as a stop does, when one comes while a
// FIFO's open waits or a piped input is copied. Each word is one name.
RunEnd open_log_files(RunState& state);

// The run's next input, named name, over the same output: the input before
// is closed, and the one of that name opened, or copied, as the first one
// is; the run ends as the opening ends when it cannot be.
RunEnd open_next_input(RunState& state, const char* name);

}  // namespace ravelog
