// The backward scan: walks the input log from its last record to its first,
// appends one text line per valid record to the output, and ends with the
// summary line, or with a report at the first record whose version is bad.
#pragma once

namespace ravelog {

// Translates the whole input, prints the summary and closes both files, or
// ends the run: 4 at a bad version, 2 when the output cannot take a line
// (cut back to its last whole line), 3 when the input cannot be read, and as
// killed by the signal when the run is interrupted.
void scan_backwards();

}  // namespace ravelog
