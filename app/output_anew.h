// The output made anew (--replace): the lines go to a new file beside the
// named output, which stays held as an output is and as it was until the
// scan has done its work; then the new file takes its place in one step,
// with its permission bits, or, at any other end, is removed. Owns the new
// file's name and the named output's handle while a run makes one.
#pragma once

#include "app/run.h"

namespace ravelog {

// With the named output opened (or created, made) and held as output_handle,
// and every check of it made: the new file is made beside it, readable by
// its owner alone, held, and becomes output_handle. Ends the run with 2
// when it cannot be made.
void anew_begin(const char* output_path, bool made);

// The output as it is named: while a run makes it anew, the old file's
// handle; else output_handle.
FileHandle anew_named_output();

// With output_handle closed, every line in it: the new file takes the
// named output's place. True when it did, or when no output is made anew;
// false when it could not (the new file is removed, the named output left
// as it was).
bool anew_commit();

// The run ends before its work is done: the new file is removed, and the
// named output too when this run made it, empty; the old output stays as it
// was. Nothing when no output is made anew.
void anew_abandon();

}  // namespace ravelog
