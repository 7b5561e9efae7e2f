#include "testing/log_model.h"

#include <cstdint>
#include <cstdio>

namespace ravelog::testing {
namespace {

int word(const std::string& log, std::int64_t at) {
  return static_cast<unsigned char>(log[at]) | static_cast<unsigned char>(log[at + 1]) << 8;
}

std::string two_digits(int v) {
  int b = v & 0xFF;
  return {static_cast<char>('0' + b / 10), static_cast<char>('0' + b % 10)};
}

std::string time_field(int raw) {
  int v = static_cast<std::int16_t>(raw);
  if (v < -9 || v > 99) return "**";
  char field[4];
  std::snprintf(field, sizeof field, v < 0 ? "%d" : "%02d", v);
  return field;
}

std::string text(const std::string& log, std::int64_t at, int width, const std::string* key) {
  std::string t;
  for (int i = 0; i < width && log[at + i] != '\0'; ++i) t += log[at + i];
  if (key == nullptr) return t;
  std::string plain;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = static_cast<char>(t[i] ^ ((*key)[i % key->size()] | 0x80));
    if (c == '\0') break;
    plain += c;
  }
  return plain;
}

}  // namespace

ModelOutcome log_model(const std::string& log, const std::string& key) {
  ModelOutcome e{"", "", 0};
  auto pos = static_cast<std::int64_t>(log.size());
  long long count = 0;
  char line[300];
  while (pos != 0) {
    pos -= 331;
    int version = pos >= 0 ? static_cast<std::int16_t>(word(log, pos)) : 0;
    if (version < 100 || version > 120) {
      std::snprintf(line, sizeof line,
                    "Records (Messages) processed: %6lld\r\nInput file position: %8lld\r\n"
                    "Reported version #: %4d\r\n",
                    count, static_cast<long long>(pos >= 0 ? pos + 2 : pos), version);
      e.console = std::string(line) + "Wrong version of MORVEN for this logfile\r\n";
      e.exit_code = 4;
      return e;
    }
    ++count;
    int year = word(log, pos + 2);
    e.output += two_digits(year / 100) + two_digits(year % 100) + two_digits(word(log, pos + 4)) +
                two_digits(word(log, pos + 6)) + " " + time_field(word(log, pos + 8)) + ":" +
                time_field(word(log, pos + 10)) + ":" + time_field(word(log, pos + 12)) + " " +
                text(log, pos + 14, 13, nullptr) + " " + text(log, pos + 27, 48, &key) + " " +
                text(log, pos + 75, 256, &key) + "\r\n";
  }
  std::snprintf(line, sizeof line, "Records (Messages) processed: %6lld\r\n", count);
  e.console = line;
  return e;
}

}  // namespace ravelog::testing
