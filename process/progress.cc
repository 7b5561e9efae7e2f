/*
 * Keeps one status line on standard error, redrawn over itself from a carriage return;
 * progress_start must come first, since it resets the state that progress_show and progress_erase
 * then share.
 */
#include "process/progress.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace ravelog {
namespace {

constexpr std::uint64_t kQuietMs = 1000;   // nothing is shown before this
constexpr std::uint64_t kStepMs = 100;     // at most ten lines a second

}  // namespace

void progress_start(Progress& progress, std::int64_t total, bool shown) {
  progress = Progress{};
  // A total of zero or less leaves the line off, so the percentage in progress_show never divides
  // by zero.
  progress.on = shown && total > 0 && host().err_is_terminal();
  if (!progress.on) return;
  progress.total = total;
  progress.start_ms = host().clock_ms();
}

void progress_show(Progress& progress, std::int64_t done, std::int64_t records) {
  if (!progress.on) return;
  std::uint64_t now = host().clock_ms();
  std::uint64_t elapsed = now - progress.start_ms;
  if (elapsed <= kQuietMs) return;
  // Length 0 means no line is on the screen, so the first one, or one after an erase, skips this
  // wait.
  if (progress.shown_length != 0 && now - progress.shown_ms < kStepMs) return;
  char line[128];
  int n = std::snprintf(line, sizeof line, "\r%lld%% of the log, %lld records, %lld records/s",
                        static_cast<long long>(done * 100 / progress.total),
                        static_cast<long long>(records),
                        static_cast<long long>(static_cast<std::uint64_t>(records) * 1000 / elapsed));
  auto length = static_cast<std::size_t>(n);
  // A shorter line than the one before is padded, so nothing of it stays.
  while (length < progress.shown_length + 1 && length + 1 < sizeof line) line[length++] = ' ';
  host().err_write(line, length);
  // The leading carriage return takes no column: 45 characters written, padding included, count as
  // 44.
  progress.shown_length = length - 1;
  progress.shown_ms = now;
}

void progress_erase(Progress& progress) {
  if (progress.shown_length == 0) return;
  char blank[130];
  // Two more for the carriage returns around the blanks: 44 columns take 46 bytes, and the cursor
  // ends at the line's start.
  std::size_t length = progress.shown_length + 2;
  if (length > sizeof blank) length = sizeof blank;
  std::memset(blank, ' ', length);
  blank[0] = '\r';
  blank[length - 1] = '\r';
  host().err_write(blank, length);
  progress.shown_length = 0;
}

}  // namespace ravelog
