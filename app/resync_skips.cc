/*
 * Turns skipped byte ranges into report entries and console lines. One range waits in `first` and
 * `end` while `pending` is set, until a range that cannot join it or a closing call sends it on. A
 * scan begins with resync_skips_start and ends with resync_skips_show or resync_skips_tell, or its
 * last range is lost.
 */
#include "app/resync_skips.h"

#include <cstring>

#include "app/run_report.h"
#include "app/run_state.h"
#include "format/decimal_field.h"
#include "process/console.h"
#include "process/progress.h"

namespace ravelog {
namespace {

constexpr std::size_t kMaxSkipLine = 128;  // three 20-digit numbers and the words

void add_skip_text(Skips& skips, const char* text) {
  std::size_t length = std::strlen(text);
  std::memcpy(skips.lines + skips.length, text, length);
  skips.length += length;
}

void write_skip_lines(RunState& state) {
  Skips& skips = state.skips;
  if (skips.length == 0) return;
  // The terminator always fits: add_skip_line starts a line only with more than kMaxSkipLine bytes
  // free.
  skips.lines[skips.length] = '\0';
  skips.length = 0;
  progress_erase(state.progress);
  con_write(skips.lines);
}

// The held range goes to the report and is held no more; false when none
// was held.
bool tell_held(RunState& state) {
  Skips& skips = state.skips;
  if (!skips.pending) return false;
  // Only the flag is cleared; add_skip_line still reads `first` and `end` afterwards.
  skips.pending = false;
  report_skip(state.report, skips.first, skips.end);
  return true;
}

// "Skipped damaged bytes: 1986 to 2085 (100 bytes)" for the held range.
void add_skip_line(RunState& state) {
  Skips& skips = state.skips;
  if (!tell_held(state)) return;
  if (sizeof skips.lines - skips.length <= kMaxSkipLine) write_skip_lines(state);
  char number[32];
  FilePos bytes = skips.end - skips.first;
  add_skip_text(skips, "Skipped damaged bytes: ");
  add_skip_text(skips, fmt_long_whole(skips.first, 1, number));
  add_skip_text(skips, " to ");
  // `end` is exclusive: [1986, 2086) reads 1986 to 2085, 100 bytes.
  add_skip_text(skips, fmt_long_whole(skips.end - 1, 1, number));
  add_skip_text(skips, " (");
  add_skip_text(skips, fmt_long_whole(bytes, 1, number));
  add_skip_text(skips, bytes == 1 ? " byte)\r\n" : " bytes)\r\n");
}

}  // namespace

void resync_skips_start(Skips& skips) {
  skips.skipped = false;
  skips.pending = false;
  skips.first = 0;
  skips.end = 0;
  skips.length = 0;
}

void resync_skip(RunState& state, FilePos first, FilePos end) {
  Skips& skips = state.skips;
  skips.skipped = true;
  // The walk goes down, so a touching range ends where the held one starts: [1655, 1986) grows
  // [1986, 2086) to [1655, 2086).
  if (skips.pending && skips.first == end) {
    skips.first = first;
    return;
  }
  add_skip_line(state);
  skips.pending = true;
  skips.first = first;
  skips.end = end;
}

void resync_skip_up(RunState& state, FilePos first, FilePos end) {
  Skips& skips = state.skips;
  skips.skipped = true;
  // No joining here, and the held range must go out before its fields are overwritten.
  add_skip_line(state);
  skips.pending = true;
  skips.first = first;
  skips.end = end;
}

bool resync_skipped(const Skips& skips) { return skips.skipped; }

void resync_skips_show(RunState& state) {
  add_skip_line(state);
  write_skip_lines(state);
}

void resync_skips_tell(RunState& state) { tell_held(state); }

}  // namespace ravelog
