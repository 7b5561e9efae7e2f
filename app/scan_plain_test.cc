// The plain scan's orders and selections as a user meets them: the built
// program on real logs, oldest first against newest first, a window and the
// newest N, at every end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/log_record.h"
#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using e2e::lines_of;
using e2e::make_log;
using e2e::rec;
using testing::read_file;
using testing::TempDir;


struct Outcome {
  testing::RunResult result;
  std::vector<std::string> lines;  // the output's, a CSV header left out
};

Outcome run(const TempDir& dir, std::vector<std::string> words, const std::string& faults) {
  const std::string out = dir.file("OUT.TXT");
  std::remove(out.c_str());
  words.push_back("IN.LOG");
  words.push_back("OUT.TXT");
  Outcome r;
  r.result = testing::run_program(faults.empty() ? testing::ravelog_path()
                                                 : testing::ravelog_fault_path(),
                                  words, {.env = {"RAVELOG_FAULTS=" + faults}, .cwd = dir.path()});
  r.lines = lines_of(read_file(out));
  if (!r.lines.empty() && r.lines[0].rfind("offset,", 0) == 0) r.lines.erase(r.lines.begin());
  return r;
}

const long kBlock = kBlockRecords;

// Oldest first, a run writes exactly the lines newest first writes, in the
// other order, and ends exactly as it does: at the log's start, a bad
// version in a later block, a partial first record, an unreadable record,
// the N newest taken (in a block, at its edge, more than there are, over
// reads that fail), a window, both, in every form and with --check.
TEST(ScanPlain, OldestFirstIsNewestFirstReversed) {
  const std::string many = "generate " + std::to_string(3 * kBlock + 17) + " 4\n";
  const struct {
    const char* name;
    std::string log;
    std::vector<std::string> words;
    std::string faults;
    int exit_code;
  } cases[] = {
      {"the log's start", many, {}, "", 0},
      {"one record", "generate 1 2\n", {}, "", 0},
      {"an empty log", "", {"--format=csv"}, "", 0},
      {"a bad version two blocks up",
       "generate 100 5\n" + rec(7) + "generate " + std::to_string(2 * kBlock + 5) + " 6\n", {}, "",
       4},
      {"a bad version at the top", many + rec(99), {}, "", 4},
      {"a partial first record", "junk 41 42 43\n" + many, {"--format=jsonl"}, "", 4},
      {"an unreadable record", many, {}, "processors=3,read_fail_at=700000", 3},
      {"-n within a block", many, {"-n", "20"}, "", 0},
      {"-n at a block's edge", many, {"-n", std::to_string(kBlock)}, "", 0},
      // One block: the first positioned read is the block's, and the second
      // fails, as a failing disk fails a read of bytes it gave before.
      {"-n over a read that fails the second time", "generate 40 3\n", {"-n", "10"},
       "read_at_fail_nth=2", 0},
      {"-n above an unreadable record in its block", many, {"-n", "20"},
       "processors=1,read_fail_at=" + std::to_string((3 * kBlock + 17 - 30) * kRecordBytes), 0},
      {"-n past the bad version",
       "generate 100 5\n" + rec(7) + "generate 50 6\n", {"-n", "500"}, "", 4},
      {"-n 0", many, {"--format=csv", "-n", "0"}, "", 0},
      {"a window", many, {"--since=1990-01-01", "--until=2005-12-31T23:59:59"}, "", 0},
      {"a window and -n", many, {"--since=2000-01-01", "-n", "1000"}, "", 0},
      {"--check", many, {"--check", "-n", "77"}, "", 0},
      {"csv", many, {"--format=csv", "--until=2000-01-01"}, "processors=1", 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.log);
    std::vector<std::string> words = c.words;
    if (std::find(words.begin(), words.end(), "--check") != words.end()) {
      // --check takes the input alone: compare the consoles.
      words.push_back("IN.LOG");
      auto newest = testing::run_program(testing::ravelog_path(), words, {.cwd = dir.path()});
      words.insert(words.begin(), "--oldest-first");
      auto oldest = testing::run_program(testing::ravelog_path(), words, {.cwd = dir.path()});
      EXPECT_EQ(oldest.out, newest.out) << c.name;
      EXPECT_EQ(oldest.exit_code, c.exit_code) << c.name;
      continue;
    }
    Outcome newest = run(dir, words, c.faults);
    words.insert(words.begin(), "--oldest-first");
    Outcome oldest = run(dir, words, c.faults);
    EXPECT_EQ(newest.result.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(oldest.result.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(oldest.result.out, newest.result.out) << c.name;
    std::reverse(newest.lines.begin(), newest.lines.end());
    EXPECT_TRUE(oldest.lines == newest.lines) << c.name << ": " << oldest.lines.size() << " lines, "
                                              << newest.lines.size() << " newest first";
  }
}

// A run oldest first that stops early (a full disk, a stop on one worker)
// leaves whole lines, the first of the whole run's.
TEST(ScanPlain, OldestFirstStoppedEarlyLeavesAPrefix) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), "generate " + std::to_string(3 * kBlock) + " 8\n");
  const std::vector<std::string> all = run(dir, {"--oldest-first"}, "").lines;
  ASSERT_EQ(all.size(), static_cast<std::size_t>(3 * kBlock));
  const struct {
    const char* faults;
    bool stop;  // else a failed write: exit code 2
  } cases[] = {
      {"disk_bytes=500000", false},
      {"processors=1,interrupt_signal=15,interrupt_at_read=5", true},
  };
  for (const auto& c : cases) {
    Outcome r = run(dir, {"--oldest-first"}, c.faults);
    if (c.stop) {
      EXPECT_TRUE(testing::ended_by_stop(r.result, 15)) << c.faults;
    } else {
      EXPECT_EQ(r.result.exit_code, 2) << c.faults;
    }
    ASSERT_LT(r.lines.size(), all.size()) << c.faults;
    EXPECT_TRUE(std::equal(r.lines.begin(), r.lines.end(), all.begin())) << c.faults;
    for (const auto& line : r.lines) EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_NE(r.result.out.find(e2e::summary(static_cast<long>(r.lines.size()))),
              std::string::npos)
        << c.faults;
  }
}

// A window takes a record only when its fields make a real moment in it,
// both ends included; the scan does not stop at a window's edge, as logs
// are not always in time order.
TEST(ScanPlain, AWindowTakesRealMomentsWithinIt) {
  TempDir dir;
  make_log(dir.file("IN.LOG"),
           rec(110, "A", "m", "l", "1996-03-14", "09:05:07") +   // since, exactly
               rec(110, "B", "m", "l", "1996-03-14", "09:05:06") +  // a second before
               rec(110, "C", "m", "l", "1996-13-01", "10:00:00") +  // month 13
               rec(110, "D", "m", "l", "1996-02-29", "10:00:00") +  // a leap day
               rec(110, "E", "m", "l", "1997-02-29", "10:00:00") +  // no such day
               rec(110, "F", "m", "l", "1996-03-14", "25:00:00") +  // hour 25
               rec(110, "G", "m", "l", "1996-12-31", "23:59:59") +  // until, exactly
               rec(110, "H", "m", "l", "1997-01-01", "00:00:00"));  // a second after
  Outcome r = run(dir, {"--since=1996-02-29", "--until=1996-12-31T23:59:59"}, "");
  ASSERT_EQ(r.result.exit_code, 0);
  std::string shorts;
  for (const auto& line : r.lines) shorts += line.substr(18, 1);
  EXPECT_EQ(shorts, "GDBA");
  r = run(dir, {"--since", "1996-03-14 09:05:07", "-n", "2"}, "");
  shorts.clear();
  for (const auto& line : r.lines) shorts += line.substr(18, 1);
  EXPECT_EQ(shorts, "HG");
}

}  // namespace
}  // namespace ravelog
