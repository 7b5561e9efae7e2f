// The program over the POSIX host as a BSD or macOS build takes it (every
// path that names __linux__ left out), run here beside the program: a user
// of those systems meets the same runs, but for what the host contract lets
// a system without Linux's calls answer less.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::times;
using testing::read_file;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// What a run leaves: its end, its console and every file of its folder.
struct Left {
  RunResult run;
  std::vector<std::pair<std::string, std::string>> files;
};

Left run_with(const std::string& program, const std::string& log,
              const std::vector<std::string>& words, RunOptions options = {}) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), log);
  write_file(dir.file("OUT.TXT"), "old text\r\n");
  options.cwd = dir.path();
  Left left{testing::run_program(program, words, options), {}};
  for (const std::string& name : testing::names_in(dir.path()))
    left.files.emplace_back(name, read_file(dir.file(name)));
  return left;
}

std::string file_of(const Left& left, const std::string& name) {
  for (const auto& [file, bytes] : left.files)
    if (file == name) return bytes;
  return "(no such file)";
}

// Logs of more than two blocks, so the scan's workers share them, with
// damage that --resync skips and the plain run ends at.
const std::string kMany = "generate 7000 5\n" + times(3, rec(110)) + "generate 40 6\n";
const std::string kDamaged = "generate 4000 7\njunk 01 02 03\n" + times(2, rec(110)) +
                             "zeros 700\ngenerate 20 8\n";

TEST(OtherPosix, RunsAsTheProgramDoes) {
  const struct {
    const std::string& log;
    std::vector<std::string> words;
  } cases[] = {
      {kMany, {"IN.LOG", "OUT.TXT"}},
      {kMany, {"--format=jsonl", "IN.LOG", "NEW.JSONL"}},
      {kMany, {"--format=csv", "--oldest-first", "IN.LOG", "-"}},
      {kMany, {"--since=1990-01-01", "--until=2005-12-31T23:59:59", "-n", "100", "IN.LOG", "-"}},
      {kDamaged, {"IN.LOG", "OUT.TXT"}},
      {kDamaged, {"--resync", "--report=REP.JSON", "IN.LOG", "OUT.TXT"}},
      {kDamaged, {"--resync", "--oldest-first", "IN.LOG", "-"}},
      {kDamaged, {"--check", "IN.LOG"}},
  };
  for (const auto& c : cases) {
    const std::string name = c.words.front() + " ... " + c.words.back();
    Left ours = run_with(testing::ravelog_path(), c.log, c.words);
    Left other = run_with(RAVELOG_OTHER_POSIX_BIN, c.log, c.words);
    EXPECT_EQ(other.run.exit_code, ours.run.exit_code) << name;
    EXPECT_TRUE(other.run.out == ours.run.out) << name;
    EXPECT_EQ(other.run.err, ours.run.err) << name;
    EXPECT_TRUE(other.files == ours.files) << name;
  }
}

// A part of a line at a full disk is cut off only under a write lease, which
// only Linux grants: elsewhere it stays, as where another may be writing.
TEST(OtherPosix, APartOfALineStaysAtAFullDiskWithoutALease) {
  const long line = static_cast<long>(kWorkedLine.size());
  const RunOptions full{.file_size_limit = 10 + 2 * line + line / 2};
  Left ours = run_with(testing::ravelog_path(), times(5, rec(110)), {"IN.LOG", "OUT.TXT"}, full);
  Left other = run_with(RAVELOG_OTHER_POSIX_BIN, times(5, rec(110)), {"IN.LOG", "OUT.TXT"}, full);
  EXPECT_EQ(ours.run.exit_code, 2);
  EXPECT_EQ(other.run.exit_code, 2);
  EXPECT_EQ(other.run.out, ours.run.out);
  EXPECT_EQ(file_of(ours, "OUT.TXT"), "old text\r\n" + times(2, kWorkedLine));
  EXPECT_EQ(file_of(other, "OUT.TXT"),
            "old text\r\n" + times(2, kWorkedLine) + kWorkedLine.substr(0, line / 2));
}

// --replace puts its new file in place only while no other program can
// open the output, which only a Linux lease makes sure: elsewhere it is
// refused before anything is written, the old output as it was.
TEST(OtherPosix, ReplaceIsRefusedWithoutALease) {
  Left ours = run_with(testing::ravelog_path(), kMany, {"--replace", "IN.LOG", "OUT.TXT"});
  Left other = run_with(RAVELOG_OTHER_POSIX_BIN, kMany, {"--replace", "IN.LOG", "OUT.TXT"});
  EXPECT_EQ(ours.run.exit_code, 0);
  EXPECT_EQ(other.run.exit_code, 2);
  EXPECT_EQ(other.run.out, std::string(testing::kBanner) +
                               "Could not open/create log file: another program's writes to it "
                               "cannot be held back here\r\n");
  EXPECT_EQ(file_of(other, "OUT.TXT"), "old text\r\n");
  EXPECT_EQ(other.files.size(), 2u);
}

}  // namespace
}  // namespace ravelog
