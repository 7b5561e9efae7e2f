// The scan of --resync: the records from the end, as in the plain scan, but
// damage is skipped instead of ending the run. The log's bytes pass through
// a window that slides down the log, with the bytes of it that could not be
// read marked.
#pragma once

#include "app/run.h"
#include "app/scan_end.h"

namespace ravelog {

// Scans the log of that size: a record that cannot be read is skipped and
// the scan goes on before it, and one whose version is bad is skipped with
// the damaged bytes below it, up to the next record found. Returns how it
// ended: at the log's start (saying whether anything was skipped), at a
// stop, or at a write the output did not take whole.
ScanEnd resync_scan(const Run& run, FilePos size);

}  // namespace ravelog
