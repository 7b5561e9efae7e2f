// The plain scan's fetching ahead on a slow disk (the substitute host's
// read_delay_ms: every read, and every 128 KiB step of a read-ahead, takes
// that long, one at a time): a worker is not held up by a fetch slower than
// its own read, nor by one a stop has made pointless. The run ends as it
// ends on a fast disk, only the time is looked at here.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

// 60,000 records, about 20 MB: more than a chunk of the fetching (16 MiB,
// 128 steps: 12.8 s at 100 ms a step), about 19 blocks of a worker's read.
const std::string kLog = "generate 60000 7\n";
constexpr int kDelayMs = 100;

struct Timed {
  testing::RunResult result;
  double seconds;
};

Timed run_slow(const TempDir& dir, std::vector<std::string> words, const std::string& faults) {
  const std::string plan = "read_delay_ms=" + std::to_string(kDelayMs) + ",processors=3" + faults;
  auto start = std::chrono::steady_clock::now();
  Timed t;
  // The limit only keeps a run that hangs from hanging the test.
  t.result = testing::run_program(testing::ravelog_fault_path(), words,
                                  {.env = {"RAVELOG_FAULTS=" + plan}, .cwd = dir.path(),
                                   .kill_after_seconds = 120});
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

long lines_in(const std::string& text) {
  long lines = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return lines;
}

// A stop 1 s into the run: it ends within a few reads of the stop, not once
// the first chunk is in, with the lines of the blocks read before it, whole,
// as a stopped run ends.
TEST(ScanFetch, AStopEndsAPlainRunPromptly) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), kLog);
  ASSERT_EQ(e2e::run_in(dir, {"IN.LOG", "FULL.TXT"}).exit_code, 0);
  const std::string all = read_file(dir.file("FULL.TXT"));
  const std::string old = "kept from before\r\n";
  testing::write_file(dir.file("OUT.TXT"), old);
  auto t = run_slow(dir, {"IN.LOG", "OUT.TXT"},
                    ",interrupt_signal=" + std::to_string(SIGINT) + ",interrupt_after_ms=1000");
  EXPECT_TRUE(testing::ended_by_stop(t.result, SIGINT)) << t.result.exit_code;
  // The stop comes at 1 s; a chunk's fetch would take 12.8 s.
  EXPECT_LT(t.seconds, 5.0);
  const std::string out = read_file(dir.file("OUT.TXT"));
  ASSERT_EQ(out.substr(0, old.size()), old);
  const std::string got = out.substr(old.size());
  ASSERT_LT(got.size(), all.size());
  EXPECT_EQ(all.substr(0, got.size()), got);
  EXPECT_TRUE(got.empty() || got.substr(got.size() - 2) == "\r\n");
  // The workers read their blocks in the second before the stop.
  EXPECT_GT(lines_in(got), 0);
  EXPECT_EQ(e2e::after_banner(t.result),
            e2e::summary(lines_in(got)) + "Translation interrupted\r\n");
}

// A log whose last record is bad: the result needs block 0 alone, and comes
// in about the time of its read, not of a chunk's fetch, plain and with
// --check alike.
TEST(ScanFetch, ABadLastRecordIsReportedAfterOneBlocksRead) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), kLog + "raw FF FF\n");
  for (const bool check : {false, true}) {
    std::vector<std::string> words = {"IN.LOG"};
    if (check) {
      words.insert(words.begin(), "--check");
    } else {
      words.push_back("OUT.TXT");
    }
    auto fast = e2e::run_in(dir, words);
    ASSERT_EQ(fast.exit_code, 4) << check;
    std::remove(dir.file("OUT.TXT").c_str());
    auto t = run_slow(dir, words, "");
    EXPECT_EQ(t.result.exit_code, 4) << check;
    EXPECT_EQ(t.result.out, fast.out) << check;
    EXPECT_NE(t.result.out.find("Reported version #:   -1"), std::string::npos) << check;
    if (!check) {
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), "");
    }
    // Block 0's read is one read (0.1 s), a chunk's fetch 12.8 s.
    EXPECT_LT(t.seconds, 3.0) << check;
  }
}

}  // namespace
}  // namespace ravelog
