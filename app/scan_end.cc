/*
 * Turns the kind of a scan's end into a constant string.
 */
#include "app/scan_end.h"

namespace ravelog {

const char* scan_end_name(ScanEndKind kind) {
  switch (kind) {
    case ScanEndKind::kLogStart: return "log_start";
    case ScanEndKind::kBadVersion: return "bad_version";
    case ScanEndKind::kInterrupt: return "interrupted";
    case ScanEndKind::kReadFailed: return "read_failed";
    case ScanEndKind::kWriteFailed: return "write_failed";
    case ScanEndKind::kCountReached: return "count_reached";
    case ScanEndKind::kReaderGone: return "reader_gone";
  }
  // Reached only by a value that is no enumerator; without a default case, compilers can warn of a
  // kind left out.
  return "log_start";
}

}  // namespace ravelog
