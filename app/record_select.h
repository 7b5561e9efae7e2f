// Which records a run asks for: those whose moment lies in the run's window
// (--since, --until, both ends included); a record whose fields make no real
// moment lies in no window. No state.
#pragma once

#include "app/run.h"

namespace ravelog {

// The record's moment as YYYYMMDDhhmmss, or -1 when its fields make no real
// moment (month 13, hour 25, 30 February).
std::int64_t record_moment_key(const unsigned char* record);

// True when the run takes the record: every record without a window.
inline bool record_selected(const Run& run, const unsigned char* record) {
  if (!run.window) return true;
  std::int64_t key = record_moment_key(record);
  return key >= 0 && key >= run.since && key <= run.until;
}

}  // namespace ravelog
