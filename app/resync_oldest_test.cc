// --resync oldest first as a user meets it: the built program on damaged
// logs, against the same run newest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using e2e::lines_of;
using e2e::make_log;
using e2e::rec;
using testing::read_file;
using testing::TempDir;

struct Outcome {
  int exit_code;
  std::vector<std::string> skips;    // the console's skipped ranges
  std::vector<std::string> console;  // the rest of it
  std::vector<std::string> lines;    // the output's
};

Outcome run(const TempDir& dir, std::vector<std::string> words, const std::string& faults) {
  std::remove(dir.file("OUT.TXT").c_str());
  words.insert(words.begin(), "--resync");
  words.push_back("IN.LOG");
  words.push_back("OUT.TXT");
  auto r = testing::run_program(
      faults.empty() ? testing::ravelog_path() : testing::ravelog_fault_path(), words,
      {.env = {"RAVELOG_FAULTS=" + faults}, .cwd = dir.path()});
  Outcome o{r.exit_code, {}, {}, lines_of(read_file(dir.file("OUT.TXT")))};
  for (const auto& line : lines_of(e2e::after_banner(r)))
    (line.rfind("Skipped damaged bytes:", 0) == 0 ? o.skips : o.console).push_back(line);
  return o;
}

// Oldest first, a --resync run writes the lines newest first writes and
// shows the same skipped ranges, each in the other order, and ends the same:
// a torn end, junk among the records, a zeroed span, an unreadable spot,
// the N newest (also over a read that fails only when the records are
// read again), a window; and a log damaged in more places than the walk
// keeps at once (two records, then a byte of junk, 20,000 times), which
// is walked again for the rest.
TEST(ResyncOldest, TheNewestFirstRunInTheOtherOrder) {
  std::string pairs;
  for (int i = 0; i < 20000; ++i) pairs += rec(110, "N" + std::to_string(i)) + rec(111) + "junk 41\n";
  const std::string records = "generate 5000 3\n";
  const struct {
    const char* name;
    std::string log;
    std::vector<std::string> words;
    std::string faults;
  } cases[] = {
      {"a torn end", records + "tear 100\n" + rec(110), {}, ""},
      {"junk among them", records + "random 3000 4\n" + records + "junk 41 42\n" + records, {}, ""},
      {"a zeroed span", records + records + "fill 331000 2000 00\n", {"--format=csv"}, ""},
      {"an unreadable spot", records + records, {}, "read_bad_at=900000,read_bad_bytes=5000"},
      {"the newest N", records + "random 3000 4\n" + records, {"-n", "7000"}, ""},
      // The records are read again to be written: the first such read fails.
      {"the newest N over a read that fails the second time", records + "random 3000 4\n" + records,
       {"-n", "7000"}, "read_at_fail_nth=1"},
      {"a window", records + "junk 41\n" + records, {"--since=2000-01-01"}, ""},
      {"more places than the walk keeps", pairs, {}, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.log);
    Outcome newest = run(dir, c.words, c.faults);
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "--oldest-first");
    Outcome oldest = run(dir, words, c.faults);
    EXPECT_EQ(oldest.exit_code, newest.exit_code) << c.name;
    EXPECT_TRUE(oldest.console == newest.console) << c.name;
    std::reverse(newest.skips.begin(), newest.skips.end());
    EXPECT_TRUE(oldest.skips == newest.skips) << c.name << ": " << oldest.skips.size() << " ranges";
    std::size_t header = !newest.lines.empty() && newest.lines[0].rfind("offset,", 0) == 0;
    EXPECT_TRUE(std::equal(oldest.lines.begin(), oldest.lines.begin() + header,
                           newest.lines.begin()))
        << c.name;
    std::reverse(newest.lines.begin() + header, newest.lines.end());
    EXPECT_TRUE(oldest.lines == newest.lines) << c.name << ": " << oldest.lines.size() << " lines";
    EXPECT_FALSE(newest.lines.empty()) << c.name;
  }
}

}  // namespace
}  // namespace ravelog
