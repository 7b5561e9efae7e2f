// The scan of --resync: the records from the end, as in the plain scan, but
// damage is skipped instead of ending the run. The log's bytes pass through
// a window that slides down the log, with the bytes of it that could not be
// read marked.
#pragma once

#include "host/host.h"

namespace ravelog {

// Scans the log of that size: a record that cannot be read is skipped and
// the scan goes on before it, and one whose version is bad is skipped with
// the damaged bytes below it, up to the next record found. Ends as the
// plain scan does, and with exit code 4 when anything was skipped.
void scan_resync(FilePos size);

}  // namespace ravelog
