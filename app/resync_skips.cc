#include "app/resync_skips.h"

#include <cstring>

#include "app/run_report.h"
#include "format/decimal_field.h"
#include "process/console.h"
#include "process/progress.h"

namespace ravelog {
namespace {

struct Skips {
  bool skipped;   // a range has been skipped
  bool pending;   // [first, end) is still to be shown
  FilePos first;
  FilePos end;
};

Skips skips;
char skip_lines[16 * 1024];
std::size_t skip_length;
constexpr std::size_t kMaxSkipLine = 128;  // three 20-digit numbers and the words
char number[32];

void add_skip_text(const char* text) {
  std::size_t length = std::strlen(text);
  std::memcpy(skip_lines + skip_length, text, length);
  skip_length += length;
}

void write_skip_lines() {
  if (skip_length == 0) return;
  skip_lines[skip_length] = '\0';
  skip_length = 0;
  progress_erase();
  con_write(skip_lines);
}

// The held range goes to the report and is held no more; false when none
// was held.
bool tell_held() {
  if (!skips.pending) return false;
  skips.pending = false;
  report_skip(skips.first, skips.end);
  return true;
}

// "Skipped damaged bytes: 1986 to 2085 (100 bytes)" for the held range.
void add_skip_line() {
  if (!tell_held()) return;
  if (sizeof skip_lines - skip_length <= kMaxSkipLine) write_skip_lines();
  FilePos bytes = skips.end - skips.first;
  add_skip_text("Skipped damaged bytes: ");
  add_skip_text(fmt_long_whole(skips.first, 1, number));
  add_skip_text(" to ");
  add_skip_text(fmt_long_whole(skips.end - 1, 1, number));
  add_skip_text(" (");
  add_skip_text(fmt_long_whole(bytes, 1, number));
  add_skip_text(bytes == 1 ? " byte)\r\n" : " bytes)\r\n");
}

}  // namespace

void resync_skips_start() {
  skips = Skips{};
  skip_length = 0;
}

void resync_skip(FilePos first, FilePos end) {
  skips.skipped = true;
  if (skips.pending && skips.first == end) {
    skips.first = first;
    return;
  }
  add_skip_line();
  skips.pending = true;
  skips.first = first;
  skips.end = end;
}

void resync_skip_up(FilePos first, FilePos end) {
  skips.skipped = true;
  add_skip_line();
  skips.pending = true;
  skips.first = first;
  skips.end = end;
}

bool resync_skipped() { return skips.skipped; }

void resync_skips_show() {
  add_skip_line();
  write_skip_lines();
}

void resync_skips_tell() { tell_held(); }

}  // namespace ravelog
