// What a run does when the disk fills up or the input cannot be read: it
// stops, says how many lines were written whole, leaves only whole lines in
// the output, and never touches what the output held before.
#include <gtest/gtest.h>

#include <string>

#include "app/e2e_support.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using e2e::times;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(Failure, FullDiskStopsWithWholeLinesOnly) {
  const std::string old = "old text\r\n";
  const long line = static_cast<long>(kWorkedLine.size());
  const struct {
    long room;  // bytes the disk takes after the old text
    int whole;  // lines that fit whole
  } cases[] = {{0, 0}, {1, 0}, {line - 1, 0}, {line, 1}, {2 * line + line / 2, 2}, {4 * line + 17, 4}};
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(5, rec(110)));
    write_file(dir.file("OUT.TXT"), old);
    auto r = run_in(dir, {"IN.LOG", "OUT.TXT"},
                    {.file_size_limit = static_cast<long long>(old.size()) + c.room});
    EXPECT_EQ(r.exit_code, 2) << c.room;
    EXPECT_EQ(after_banner(r), summary(c.whole) + "Could not write to log file\r\n") << c.room;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), old + times(c.whole, kWorkedLine)) << c.room;
  }
}

TEST(Failure, OutputThatFitsExactlyIsASuccess) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(3, rec(110)));
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"},
                  {.file_size_limit = 3 * static_cast<long long>(kWorkedLine.size())});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(3));
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), times(3, kWorkedLine));
}

// Reads are made in record order: the version, three date words, three time
// words, then the three texts; ten requests a record.
TEST(Failure, FailedReadStopsWithWholeLinesOnly) {
  const struct {
    int failing_read;
    long position;  // where the read was tried: the record before the last starts at 993
    int whole;
  } cases[] = {
      {1, 1324, 0},   // the last record's version
      {11, 993, 1},   // the version of the one before (after the step back)
      {15, 1001, 1},  // its hour, after the date went out
      {20, 1068, 1},  // its long text, the line nearly written
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(5, rec(110)));
    write_file(dir.file("OUT.TXT"), "old\r\n");
    auto r = testing::run_program(
        testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
        {.env = {"RAVELOG_FAULTS=read_fail_nth=" + std::to_string(c.failing_read)},
         .cwd = dir.path()});
    char position[64];
    std::snprintf(position, sizeof position, "Input file position: %8ld\r\n", c.position);
    EXPECT_EQ(r.exit_code, 3) << c.failing_read;
    EXPECT_EQ(after_banner(r), summary(c.whole) + position + "Could not read input file\r\n")
        << c.failing_read;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old\r\n" + times(c.whole, kWorkedLine))
        << c.failing_read;
  }
}

}  // namespace
}  // namespace ravelog
