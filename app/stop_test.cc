// A translation stopped partway, on every platform with its own ways to
// stop a run (testing/run_process.h): it stops at a record boundary, keeps
// every whole line written so far and nothing else, and ends as a stopped
// run ends there, so scripts see an interrupted run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

std::string resync_log() {
  std::string d;
  for (int n = 0; n < 400; ++n) d += "generate 400 " + std::to_string(n) + "\nrandom 40 1\n";
  return d;  // about 53 MB
}

long lines_in(const std::string& text) {
  long lines = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
}

std::vector<std::string> with(std::vector<std::string> words, const std::string& in,
                              const std::string& out) {
  words.push_back(in);
  words.push_back(out);
  return words;
}

TEST(Stop, StopsAtARecordBoundaryAndEndsAsSignalled) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string log;
    int full_exit;
    bool skips;  // the console shows ranges skipped before the summary
  } cases[] = {
      {"plain", {}, "generate 150000 7\n", 0, false},  // about 50 MB
      {"resync", {"--resync"}, resync_log(), 4, true},
  };
  const std::string old = "kept from before\r\n";
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), c.log);
    auto full = e2e::run_in(dir, with(c.options, "IN.LOG", "FULL.TXT"));
    ASSERT_EQ(full.exit_code, c.full_exit) << c.what;
    const std::string all = read_file(dir.file("FULL.TXT"));
    const std::string all_console = e2e::after_banner(full);
    for (int stop : testing::stop_signals()) {
      // On a loaded machine the run may end before the stop can be sent;
      // that proves nothing either way, so it is tried again.
      testing::RunResult r;
      for (int attempt = 0; attempt < 5 && !testing::ended_by_stop(r, stop); ++attempt) {
        testing::write_file(dir.file("OUT.TXT"), old);
        r = e2e::run_in(dir, with(c.options, "IN.LOG", "OUT.TXT"),
                        {.signal = stop, .watch_file = dir.file("OUT.TXT"),
                         .watch_bytes = 512 << 10});
        if (!testing::ended_by_stop(r, stop)) {
          ASSERT_EQ(r.exit_code, c.full_exit) << c.what << " " << r.out;
        }
      }
      EXPECT_TRUE(testing::ended_by_stop(r, stop)) << c.what << " " << stop;
      const std::string out = read_file(dir.file("OUT.TXT"));
      ASSERT_EQ(out.substr(0, old.size()), old) << c.what;
      const std::string got = out.substr(old.size());
      ASSERT_LT(got.size(), all.size()) << c.what << ": the run ended before the stop came";
      EXPECT_EQ(all.substr(0, got.size()), got) << c.what;
      EXPECT_TRUE(got.empty() || got.substr(got.size() - 2) == "\r\n") << c.what;
      // The ranges skipped so far, the count, then the word that it stopped.
      const std::string console = e2e::after_banner(r);
      const std::string end = e2e::summary(lines_in(got)) + "Translation interrupted\r\n";
      ASSERT_GE(console.size(), end.size()) << c.what;
      EXPECT_EQ(console.substr(console.size() - end.size()), end) << c.what;
      const std::string skipped = console.substr(0, console.size() - end.size());
      EXPECT_EQ(skipped != "", c.skips) << c.what;
      EXPECT_EQ(all_console.substr(0, skipped.size()), skipped) << c.what;
    }
  }
}

// A quiet run stopped partway tells only that it stopped: no banner, no
// count, and ends as a stopped run ends.
TEST(Stop, AQuietRunSaysOnlyThatItStopped) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate 150000 7\n");
  for (int stop : testing::stop_signals()) {
    testing::RunResult r;
    for (int attempt = 0; attempt < 5 && !testing::ended_by_stop(r, stop); ++attempt) {
      std::remove(dir.file("OUT.TXT").c_str());
      r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT", "-q"},
                      {.signal = stop, .watch_file = dir.file("OUT.TXT"), .watch_bytes = 512 << 10});
      if (!testing::ended_by_stop(r, stop)) {
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out, "");
      }
    }
    EXPECT_TRUE(testing::ended_by_stop(r, stop)) << stop;
    EXPECT_EQ(r.out, "Translation interrupted\r\n") << stop;
    EXPECT_EQ(r.err, "") << stop;
  }
}

// A console nobody reads (standard output a pipe left full) does not keep a
// stop waiting: the console write that waits gives up, its text is lost as
// on a closed pipe, and the run ends as a stopped run does. The log's damage
// gives far more skipped-range lines than a pipe holds.
TEST(Stop, EndsWhileTheConsoleWaitsForAReader) {
  TempDir dir;
  std::string description;
  // Two records, then a byte that is none of theirs: one range a pair.
  for (int i = 0; i < 3000; ++i)
    description += e2e::rec(110, "N" + std::to_string(i)) + e2e::rec(111) + "junk 41\n";
  e2e::make_log(dir.file("IN.LOG"), description);
  auto full = e2e::run_in(dir, {"--resync", "IN.LOG", "FULL.TXT"});
  ASSERT_EQ(full.exit_code, 4);
  ASSERT_GT(full.out.size(), std::size_t{128} << 10);
  const std::string all = read_file(dir.file("FULL.TXT"));
  const std::string old = "kept from before\r\n";
  for (int stop : testing::stop_signals()) {
    testing::write_file(dir.file("OUT.TXT"), old);
    // The time limit only keeps a run that hangs from hanging the test.
    auto r = e2e::run_in(dir, {"--resync", "IN.LOG", "OUT.TXT"},
                         {.signal = stop, .out_unread = true, .kill_after_seconds = 60});
    EXPECT_TRUE(testing::ended_by_stop(r, stop)) << "the run did not end on the stop " << stop;
    const std::string out = read_file(dir.file("OUT.TXT"));
    ASSERT_EQ(out.substr(0, old.size()), old);
    const std::string got = out.substr(old.size());
    // The lines made before the console filled up are all there, whole.
    ASSERT_FALSE(got.empty());
    ASSERT_LT(got.size(), all.size());
    EXPECT_EQ(all.substr(0, got.size()), got);
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace ravelog
