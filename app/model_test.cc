// Random logs translated by the built program and by the plain model of the
// record format, compared byte for byte; in the UTF-8 form too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/format_model.h"
#include "testing/log_model.h"

namespace ravelog {
namespace {

// Each test makes random logs from a fixed seed, runs the program on each in a fresh folder and
// asks the model what the same bytes should give. random_record supplies the 331-byte records:
// seven 16-bit numbers, low byte first, then text fields of 13, 48 and 256 bytes from offset 14.
// The second test also draws a selection and states it twice, as command words and as a
// ModelSelection, and the two must agree.
std::string random_record(std::mt19937& rng) {
  std::string r(331, '\0');
  auto put = [&r](int at, int v) {
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  int pick = static_cast<int>(rng() % 40);
  // About one record in forty gets any 16-bit number here, and as many get 99, just below the
  // usual 100 to 120.
  put(0, pick == 0 ? static_cast<int>(rng() % 65536) : pick == 1 ? 99 : 100 + static_cast<int>(rng() % 21));
  // One draw covers all six date and time fields, so they are wild together or not at all. Even a
  // tame record may name no real day, such as 31 in month 2.
  bool wild = rng() % 8 == 0;
  put(2, wild ? static_cast<int>(rng()) : 1980 + static_cast<int>(rng() % 50));
  put(4, wild ? static_cast<int>(rng()) : 1 + static_cast<int>(rng() % 12));
  put(6, wild ? static_cast<int>(rng()) : 1 + static_cast<int>(rng() % 31));
  for (int at : {8, 10, 12}) put(at, wild ? static_cast<int>(rng()) : static_cast<int>(rng() % 60));
  for (auto [at, width] : {std::pair{14, 13}, {27, 48}, {75, 256}}) {
    // The length may equal the width, which leaves no NUL at the field's end.
    int length = static_cast<int>(rng() % (width + 1));
    bool bytes = rng() % 4 == 0;  // any byte at all, NUL included
    for (int i = 0; i < length; ++i)
      r[at + i] = bytes ? static_cast<char>(rng()) : static_cast<char>(0xA0 + rng() % 0x5F);
  }
  return r;
}

// Fewer than most random records, after junk one time in four.
std::string random_log(std::mt19937& rng, unsigned most) {
  std::string log;
  if (rng() % 4 == 0) log.append(rng() % 400, static_cast<char>(rng()));
  for (int n = static_cast<int>(rng() % most); n > 0; --n) log += random_record(rng);
  return log;
}

TEST(Model, RandomLogsTranslateAsTheModelSays) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 150; ++round) {
    const std::string log = random_log(rng, 12);
    testing::TempDir dir;
    testing::write_file(dir.file("IN.LOG"), log);
    auto r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT"});
    testing::ModelOutcome e = testing::log_model(log);
    ASSERT_EQ(r.exit_code, e.exit_code) << "round " << round;
    ASSERT_EQ(e2e::after_banner(r), e.console) << "round " << round;
    ASSERT_EQ(testing::read_file(dir.file("OUT.TXT")), e.output) << "round " << round;
  }
}

// A log whose records end their texts at every place of each field, by a
// NUL stored or by a byte that restores to NUL, and not at all, with the
// time fields at the edges of what fits: the line's walk has edges of its
// own at every 16 bytes.
TEST(Model, TextsEndingAtEveryPlaceTranslateAsTheModelSays) {
  const std::string key = "K Tumbleweed Harbour Engine";
  const unsigned clock[][3] = {{9, 5, 7}, {64, 36, 0}, {99, 99, 99}, {100, 0, 0}, {0, 0xFFF7, 59},
                               {0xFFF6, 1, 2}};
  std::string log;
  int n = 0;
  for (auto [at, width, scrambled] : {std::tuple{14, 13, false}, {27, 48, true}, {75, 256, true}}) {
    for (int end = 0; end <= width; ++end) {
      for (bool restored : {false, true}) {
        if (restored && (!scrambled || end == width)) continue;
        std::string r(331, '\0');
        auto put = [&r](int place, unsigned v) {
          r[place] = static_cast<char>(v & 0xFF);
          r[place + 1] = static_cast<char>(v >> 8);
        };
        const unsigned* t = clock[n++ % 6];
        put(0, 100 + n % 21);
        put(2, n % 5 == 0 ? 999 : 1996);
        put(4, 3);
        put(6, 14);
        put(8, t[0]);
        put(10, t[1]);
        put(12, t[2]);
        for (int i = 14; i < 331; ++i) r[i] = static_cast<char>('a' + i % 26);
        if (at != 14) r[14 + end % 13] = '\0';
        if (end < width)
          r[at + end] = restored ? static_cast<char>(key[end % 27] | 0x80) : '\0';
        log += r;
      }
    }
  }
  testing::TempDir dir;
  testing::write_file(dir.file("IN.LOG"), log);
  auto r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT"});
  testing::ModelOutcome e = testing::log_model(log);
  EXPECT_EQ(r.exit_code, e.exit_code);
  EXPECT_EQ(e2e::after_banner(r), e.console);
  EXPECT_EQ(testing::read_file(dir.file("OUT.TXT")), e.output);
}

// The same with a random order, window and count, against the model's
// selection.
TEST(Model, RandomSelectionsTranslateAsTheModelSays) {
  std::mt19937 rng(20261225);
  for (int round = 0; round < 150; ++round) {
    const std::string log = random_log(rng, 14);
    testing::ModelSelection s;
    std::vector<std::string> words;
    if (rng() % 2) {
      s.oldest_first = true;
      words.push_back("--oldest-first");
    }
    if (rng() % 2) {
      s.window = true;
      int from = 1980 + static_cast<int>(rng() % 50), to = from + static_cast<int>(rng() % 30);
      s.since = from * 10000000000LL + 101000000LL;
      s.until = to * 10000000000LL + 1231235959LL;
      words.push_back("--since=" + std::to_string(from) + "-01-01");
      words.push_back("--until=" + std::to_string(to) + "-12-31T23:59:59");
    }
    if (rng() % 2) {
      s.newest = static_cast<long long>(rng() % 8);
      words.push_back("-n");
      words.push_back(std::to_string(s.newest));
    }
    words.push_back("IN.LOG");
    words.push_back("OUT.TXT");
    testing::TempDir dir;
    testing::write_file(dir.file("IN.LOG"), log);
    auto r = e2e::run_in(dir, words);
    testing::ModelOutcome e = testing::log_model_selected(log, s);
    ASSERT_EQ(r.exit_code, e.exit_code) << "round " << round;
    ASSERT_EQ(e2e::after_banner(r), e.console) << "round " << round;
    ASSERT_EQ(testing::read_file(dir.file("OUT.TXT")), e.output) << "round " << round;
  }
}

// The UTF-8 form of random logs, plain, with a random order and count, or
// with --resync, against the model's run told in that form.
TEST(Model, RandomLogsInUtf8AsTheModelSays) {
  std::mt19937 rng(20270101);
  for (int round = 0; round < 100; ++round) {
    const std::string log = random_log(rng, 12);
    std::vector<std::string> words = {"--format=utf8"};
    testing::ModelOutcome e;
    if (rng() % 3 == 0) {
      words.push_back("--resync");
      e = testing::log_model_resync(log);
    } else {
      testing::ModelSelection s;
      s.oldest_first = rng() % 2 == 0;
      if (s.oldest_first) words.push_back("--oldest-first");
      if (rng() % 2 == 0) {
        s.newest = static_cast<long long>(rng() % 8);
        words.push_back("--newest=" + std::to_string(s.newest));
      }
      e = testing::log_model_selected(log, s);
    }
    e = testing::model_in_form(e, log, "utf8");
    words.push_back("IN.LOG");
    words.push_back("OUT.TXT");
    testing::TempDir dir;
    testing::write_file(dir.file("IN.LOG"), log);
    auto r = e2e::run_in(dir, words);
    ASSERT_EQ(r.exit_code, e.exit_code) << "round " << round;
    ASSERT_EQ(e2e::after_banner(r), e.console) << "round " << round;
    ASSERT_EQ(testing::read_file(dir.file("OUT.TXT")), e.output) << "round " << round;
  }
}

}  // namespace
}  // namespace ravelog
