/*
 * Rebuilds the expected lines, console text and exit code from log bytes held in memory.
 * model_record cuts out the fields and model_line formats them; the plain walk and the resync walk
 * both use this pair, so a change there moves both expectations. The selected form runs the plain
 * walk first, then filters the offsets it gave and formats those records again. Nothing is kept
 * between calls. The field readers take their offsets as given, so a walk tests the window's start
 * before reading it.
 */
#include "testing/log_model.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace ravelog::testing {
namespace {

// Low byte first and unsigned: bytes 6E 00 give 110. The caller sees to it that both bytes lie
// inside log.
int word(const std::string& log, std::int64_t at) {
  return static_cast<unsigned char>(log[at]) | static_cast<unsigned char>(log[at + 1]) << 8;
}

// Keeps the low byte only, and the tens may pass 9: 110 gives ";0", as '0' + 11 is ';'.
// Out-of-range fields therefore still take two characters.
std::string two_digits(int v) {
  int b = v & 0xFF;
  return {static_cast<char>('0' + b / 10), static_cast<char>('0' + b % 10)};
}

// Two characters can hold -9 to 99: 7 gives "07", -5 gives "-5", and 100 gives "**".
std::string time_field(int raw) {
  int v = static_cast<std::int16_t>(raw);
  if (v < -9 || v > 99) return "**";
  char field[4];
  std::snprintf(field, sizeof field, v < 0 ? "%d" : "%02d", v);
  return field;
}

// A null key means the field is stored plain; otherwise the key must not be empty, as its size is
// a divisor below.
std::string text(const std::string& log, std::int64_t at, int width, const std::string* key) {
  std::string t;
  // The stored NUL is looked for before restoring. A 7-bit character never scrambles to NUL,
  // because the key byte's 0x80 bit stays set in it.
  for (int i = 0; i < width && log[at + i] != '\0'; ++i) t += log[at + i];
  if (key == nullptr) return t;
  std::string plain;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The key starts over with each field. With key byte 'K' (0x4B, 0xCB with the high bit), a
    // stored 0x8A gives 0x41, 'A'.
    char c = static_cast<char>(t[i] ^ ((*key)[i % key->size()] | 0x80));
    if (c == '\0') break;
    plain += c;
  }
  return plain;
}

}  // namespace

// All 331 bytes from offset must lie in log. The texts fill the record after the 14 header bytes:
// 14 + 13 = 27, 27 + 48 = 75, 75 + 256 = 331.
ModelRecord model_record(const std::string& log, long long offset, const std::string& key) {
  auto sw = [&](long long at) { return static_cast<int>(static_cast<std::int16_t>(word(log, at))); };
  return {offset,
          sw(offset),
          word(log, offset + 2),
          word(log, offset + 4),
          word(log, offset + 6),
          sw(offset + 8),
          sw(offset + 10),
          sw(offset + 12),
          text(log, offset + 14, 13, nullptr),
          text(log, offset + 27, 48, &key),
          text(log, offset + 75, 256, &key)};
}

std::string model_line(const ModelRecord& r) {
  return two_digits(r.year / 100) + two_digits(r.year % 100) + two_digits(r.month) +
         two_digits(r.day) + " " + time_field(r.hour) + ":" + time_field(r.minute) + ":" +
         time_field(r.second) + " " + r.short_text + " " + r.medium_text + " " + r.long_text +
         "\r\n";
}

ModelOutcome log_model(const std::string& log, const std::string& key) {
  ModelOutcome e{"", "", 0};
  auto pos = static_cast<std::int64_t>(log.size());
  long long count = 0;
  char line[300];
  while (pos != 0) {
    pos -= 331;
    // A remainder shorter than a record gives version 0, which the range test refuses. For 400
    // bytes, the window at 69 is followed by one at -262, so the run ends there, not at 0.
    int version = pos >= 0 ? static_cast<std::int16_t>(word(log, pos)) : 0;
    if (version < 100 || version > 120) {
      // The position shown is just past the version word, or the negative start itself when the
      // window begins before the log.
      std::snprintf(line, sizeof line,
                    "Records (Messages) processed: %6lld\r\nInput file position: %8lld\r\n"
                    "Reported version #: %4d\r\n",
                    count, static_cast<long long>(pos >= 0 ? pos + 2 : pos), version);
      e.console = std::string(line) + "Wrong version of MORVEN for this logfile\r\n";
      // Lines and offsets gathered before the bad window stay in the result.
      e.exit_code = 4;
      return e;
    }
    ++count;
    e.output += model_line(model_record(log, pos, key));
    e.offsets.push_back(pos);
  }
  std::snprintf(line, sizeof line, "Records (Messages) processed: %6lld\r\n", count);
  e.console = line;
  return e;
}

namespace {

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The record's moment as YYYYMMDDhhmmss, or -1 for fields that make none.
long long moment_of(const ModelRecord& r) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes kDays. A year above 9999 would need a fifth digit.
  if (r.year > 9999 || r.month < 1 || r.month > 12 || r.day < 1) return -1;
  int days = r.month == 2 && leap(r.year) ? 29 : kDays[r.month - 1];
  if (r.day > days || r.hour < 0 || r.hour > 23 || r.minute < 0 || r.minute > 59 ||
      r.second < 0 || r.second > 59)
    return -1;
  // Decimal packing keeps time order, so moments compare as plain numbers: 29 February 2024,
  // 12:30:05 gives 20240229123005.
  return ((((r.year * 100LL + r.month) * 100 + r.day) * 100 + r.hour) * 100 + r.minute) * 100 +
         r.second;
}

}  // namespace

ModelOutcome log_model_selected(const std::string& log, const ModelSelection& selection,
                                const std::string& key) {
  // The whole run newest first: the records it translates.
  ModelOutcome all = log_model(log, key);
  std::vector<long long> taken;
  bool reached = false;
  for (long long offset : all.offsets) {
    // Tested before a record is looked at, so newest = 0 takes none. Records outside the window do
    // not use up the number.
    if (selection.newest >= 0 && static_cast<long long>(taken.size()) == selection.newest) {
      reached = true;
      break;
    }
    long long moment = moment_of(model_record(log, offset, key));
    if (!selection.window ||
        (moment >= 0 && moment >= selection.since && moment <= selection.until))
      taken.push_back(offset);
  }
  // The Nth may be the last good record, when the loop ends without the break. With three good
  // records above a bad window and newest = 3, the bad window must not count.
  if (selection.newest >= 0 && static_cast<long long>(taken.size()) == selection.newest)
    reached = true;
  ModelOutcome e{"", "", 0};
  if (selection.oldest_first) {
    e.offsets.assign(taken.rbegin(), taken.rend());
  } else {
    e.offsets = taken;
  }
  for (long long offset : e.offsets) e.output += model_line(model_record(log, offset, key));
  char count[64];
  std::snprintf(count, sizeof count, "Records (Messages) processed: %6lld\r\n",
                static_cast<long long>(taken.size()));
  // The plain console starts with its count line in both endings. What follows is the version
  // error or nothing, and is kept only if the run got that far.
  std::size_t after_count = all.console.find("\r\n") + 2;
  e.console = count + (reached ? std::string() : all.console.substr(after_count));
  e.exit_code = reached ? 0 : all.exit_code;
  return e;
}

// end is exclusive but the line shows the last byte: 331 and 662 give "331 to 661 (331 bytes)".
std::string skipped_line(long long first, long long end) {
  char line[128];
  std::snprintf(line, sizeof line, "Skipped damaged bytes: %lld to %lld (%lld %s)\r\n", first,
                end - 1, end - first, end - first == 1 ? "byte" : "bytes");
  return line;
}

// The rule, plainly: from the end, each 331-byte window is translated when
// its version is good; a window with a byte that cannot be read is skipped
// and the scan goes on right before it; any other window starts a search,
// byte by byte downwards from just below it, for the first start whose
// header is plausible and readable, and its predecessor's too unless the
// start is below 331. What lies between is skipped; with nothing found,
// everything down to the start of the log is. Ranges that meet are one.
ModelOutcome log_model_resync(const std::string& log, const std::set<long long>& unreadable,
                              const std::string& key) {
  const long long kRecord = 331;
  auto w = [&](long long at) { return word(log, at); };
  auto readable = [&](long long at, long long count) {
    if (unreadable.empty()) return true;
    for (long long i = at; i < at + count; ++i)
      if (unreadable.count(i) != 0) return false;
    return true;
  };
  auto in = [](int value, int low, int high) { return value >= low && value <= high; };
  // Readability comes first, so no unreadable byte decides a match. The words are unsigned here,
  // so a negative field is too large and fails.
  auto plausible = [&](long long p) {
    return readable(p, 14) && in(w(p), 100, 120) && in(w(p + 4), 1, 12) && in(w(p + 6), 1, 31) &&
           in(w(p + 8), 0, 23) && in(w(p + 10), 0, 59) && in(w(p + 12), 0, 59);
  };
  std::vector<std::pair<long long, long long>> skipped;  // [first, end), newest first
  // Ranges arrive from the end downwards, so only the latest can touch the new one: [662, 993)
  // then [331, 662) become [331, 993).
  auto skip = [&](long long first, long long end) {
    if (!skipped.empty() && skipped.back().first == end) {
      skipped.back().first = first;
    } else {
      skipped.push_back({first, end});
    }
  };
  ModelOutcome o{"", "", 0};
  long long count = 0;
  for (auto end = static_cast<long long>(log.size()); end > 0;) {
    long long start = end - kRecord;
    if (start >= 0 && !readable(start, kRecord)) {
      skip(start, end);
      end = start;
      continue;
    }
    // Only the version counts for a window in step; odd dates or times are still translated.
    if (start >= 0 && in(static_cast<std::int16_t>(w(start)), 100, 120)) {
      o.output += model_line(model_record(log, start, key));
      o.offsets.push_back(start);
      ++count;
      end = start;
      continue;
    }
    long long found = -1;
    // The predecessor test keeps a chance match inside a text from passing as a record. A start
    // below 331 has no whole predecessor to ask.
    for (long long p = start - 1; p >= 0 && found < 0; --p)
      if (plausible(p) && (p < kRecord || plausible(p - kRecord))) found = p;
    // The found record's end becomes the new end, and the next turn translates it. In 1000 bytes
    // with records at 0, 331 and 662, finding 662 skips 993 to 999. As p is below start, end
    // always shrinks.
    long long resume = found < 0 ? 0 : found + kRecord;
    skip(resume, end);
    end = resume;
  }
  for (auto [first, end] : skipped) o.console += skipped_line(first, end);
  char line[64];
  std::snprintf(line, sizeof line, "Records (Messages) processed: %6lld\r\n", count);
  o.console += line;
  o.exit_code = skipped.empty() ? 0 : 4;
  return o;
}

}  // namespace ravelog::testing
