// Random logs translated by the built program and by a second, deliberately
// plain model of the record format written here, compared byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "app/e2e_support.h"

namespace ravelog {
namespace {

const std::string kKey = "K Tumbleweed Harbour Engine";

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

std::string text(const std::string& log, std::int64_t at, int width, bool scrambled) {
  std::string t;
  for (int i = 0; i < width && log[at + i] != '\0'; ++i) t += log[at + i];
  if (!scrambled) return t;
  std::string plain;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = static_cast<char>(t[i] ^ (kKey[i % kKey.size()] | 0x80));
    if (c == '\0') break;
    plain += c;
  }
  return plain;
}

struct Expected {
  std::string output, console;
  int exit_code;
};

Expected model(const std::string& log) {
  Expected e{"", "", 0};
  std::int64_t pos = static_cast<std::int64_t>(log.size());
  long count = 0;
  char line[200];
  while (pos != 0) {
    pos -= 331;
    int version = pos >= 0 ? static_cast<std::int16_t>(word(log, pos)) : 0;
    if (version < 100 || version > 120) {
      std::string shown = std::to_string(version);
      std::snprintf(line, sizeof line,
                    "Records (Messages) processed: %6ld\r\nInput file position: %8ld\r\n"
                    "Reported version #: %4s\r\n",
                    count, static_cast<long>(pos >= 0 ? pos + 2 : pos), shown.c_str());
      e.console = std::string(line) + "Wrong version of MORVEN for this logfile\r\n";
      e.exit_code = 4;
      return e;
    }
    ++count;
    int year = word(log, pos + 2);
    e.output += two_digits(year / 100) + two_digits(year % 100) + two_digits(word(log, pos + 4)) +
                two_digits(word(log, pos + 6)) + " " + time_field(word(log, pos + 8)) + ":" +
                time_field(word(log, pos + 10)) + ":" + time_field(word(log, pos + 12)) + " " +
                text(log, pos + 14, 13, false) + " " + text(log, pos + 27, 48, true) + " " +
                text(log, pos + 75, 256, true) + "\r\n";
  }
  std::snprintf(line, sizeof line, "Records (Messages) processed: %6ld\r\n", count);
  e.console = line;
  return e;
}

std::string random_record(std::mt19937& rng) {
  std::string r(331, '\0');
  auto put = [&r](int at, int v) {
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  int pick = static_cast<int>(rng() % 40);
  put(0, pick == 0 ? static_cast<int>(rng() % 65536) : pick == 1 ? 99 : 100 + static_cast<int>(rng() % 21));
  bool wild = rng() % 8 == 0;
  put(2, wild ? static_cast<int>(rng()) : 1980 + static_cast<int>(rng() % 50));
  put(4, wild ? static_cast<int>(rng()) : 1 + static_cast<int>(rng() % 12));
  put(6, wild ? static_cast<int>(rng()) : 1 + static_cast<int>(rng() % 31));
  for (int at : {8, 10, 12}) put(at, wild ? static_cast<int>(rng()) : static_cast<int>(rng() % 60));
  for (auto [at, width] : {std::pair{14, 13}, {27, 48}, {75, 256}}) {
    int length = static_cast<int>(rng() % (width + 1));
    bool bytes = rng() % 4 == 0;  // any byte at all, NUL included
    for (int i = 0; i < length; ++i)
      r[at + i] = bytes ? static_cast<char>(rng()) : static_cast<char>(0xA0 + rng() % 0x5F);
  }
  return r;
}

TEST(Model, RandomLogsTranslateAsTheModelSays) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 150; ++round) {
    std::string log;
    if (rng() % 4 == 0) log.append(rng() % 400, static_cast<char>(rng()));
    for (int n = static_cast<int>(rng() % 12); n > 0; --n) log += random_record(rng);
    testing::TempDir dir;
    testing::write_file(dir.file("IN.LOG"), log);
    auto r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT"});
    Expected e = model(log);
    ASSERT_EQ(r.exit_code, e.exit_code) << "round " << round;
    ASSERT_EQ(e2e::after_banner(r), e.console) << "round " << round;
    ASSERT_EQ(testing::read_file(dir.file("OUT.TXT")), e.output) << "round " << round;
  }
}

}  // namespace
}  // namespace ravelog
