// What a run does when the disk fills up or the input cannot be read: it
// stops, says how many lines were written whole, leaves only whole lines in
// the output, and never touches what the output held before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/format_model.h"
#include "app/log_record.h"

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

// A bad spot in the log: the records after it (read first) are translated,
// the one over it cannot be, and the run ends there with its position.
TEST(Failure, FailedReadStopsAtTheRecordThatCannotBeRead) {
  const struct {
    std::string faults;
    long position;  // the start of the record that cannot be read
    int whole;
  } cases[] = {
      {"read_fail_at=1424", 1324, 0},  // inside the last record
      {"read_fail_at=1324", 1324, 0},  // its first byte
      {"read_fail_at=1323", 993, 1},   // the last byte of the one before
      {"read_fail_at=0", 0, 4},        // the first record
      {"read_limit=1000", 1324, 0},    // the log shrank after its size was taken
      {"read_limit=1324", 1324, 0},
      // A read that fails partway, reported or coming back short.
      {"read_bad_at=1000,read_bad_bytes=10", 993, 1},
      {"read_bad_at=1000,read_bad_bytes=10,read_bad_short=1", 993, 1},
      {"read_bad_at=1320,read_bad_bytes=4", 993, 1},  // the last bytes of the one before
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(5, rec(110)));
    write_file(dir.file("OUT.TXT"), "old\r\n");
    auto r = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                                  {.env = {"RAVELOG_FAULTS=" + c.faults}, .cwd = dir.path()});
    char position[64];
    std::snprintf(position, sizeof position, "Input file position: %8ld\r\n", c.position);
    EXPECT_EQ(r.exit_code, 3) << c.faults;
    EXPECT_EQ(after_banner(r), summary(c.whole) + position + "Could not read input file\r\n")
        << c.faults;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old\r\n" + times(c.whole, kWorkedLine)) << c.faults;
  }
}

// A log of more than one block: a bad spot in the older block leaves every
// line of the newer one and of the records after the spot in the output.
TEST(Failure, FailedReadInAnOlderBlock) {
  const int kRecords = kBlockRecords + 40;
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(kRecords, rec(110)));
  const long bad = 331L * 10;
  auto r = testing::run_program(
      testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
      {.env = {"RAVELOG_FAULTS=read_fail_at=" + std::to_string(bad + 7)}, .cwd = dir.path()});
  char position[64];
  std::snprintf(position, sizeof position, "Input file position: %8ld\r\n", bad);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(after_banner(r), summary(kRecords - 11) + position + "Could not read input file\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), times(kRecords - 11, kWorkedLine));
}

// A close of the output that reports written bytes lost (as a network file
// system may answer at the close) ends the run as a failed write, after the
// lines of its end: at the log's start and at a bad version alike, and with
// --replace, where the old output then stays as it was.
TEST(Failure, CloseThatLosesBytesIsAFailedWrite) {
  const std::string old = "old\r\n";
  const std::string bad_version = "Input file position:      664\r\nReported version #:   99\r\n";
  const struct {
    const char* name;
    std::string log;
    std::vector<std::string> options;
    std::string console;  // before the failed write's line
    std::string output;
  } cases[] = {
      {"the log's start", times(3, rec(110)), {}, summary(3), old + times(3, kWorkedLine)},
      {"a bad version", times(2, rec(110)) + rec(99) + rec(110), {}, summary(1) + bad_version,
       old + kWorkedLine},
      {"a bad version, --replace", times(2, rec(110)) + rec(99) + rec(110), {"--replace"},
       summary(1) + bad_version +
           "The old log file is kept as it was: no line of this run went into it\r\n",
       old},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.log);
    write_file(dir.file("OUT.TXT"), old);
    std::vector<std::string> words = c.options;
    words.push_back("IN.LOG");
    words.push_back("OUT.TXT");
    auto r = testing::run_program(testing::ravelog_fault_path(), words,
                                  {.env = {"RAVELOG_FAULTS=close_lost=1"}, .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(after_banner(r), c.console + "Could not write to log file\r\n") << c.name;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), c.output) << c.name;
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
        << c.name;
  }
}

// A write that fails part of the way through the lines: the output is cut
// back to its last whole line and the count says how many made it.
TEST(Failure, FailedWriteCutsBackToTheLastWholeLine) {
  const long line = static_cast<long>(kWorkedLine.size());
  const std::string old = "old\r\n";
  const struct {
    std::string faults;
    int whole;
  } cases[] = {
      {"write_fail_nth=1", 0},
      {"disk_bytes=" + std::to_string(3 * line - 1), 2},
      {"disk_bytes=" + std::to_string(3 * line), 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(5, rec(110)));
    write_file(dir.file("OUT.TXT"), old);
    auto r = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                                  {.env = {"RAVELOG_FAULTS=" + c.faults}, .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 2) << c.faults;
    EXPECT_EQ(after_banner(r), summary(c.whole) + "Could not write to log file\r\n") << c.faults;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), old + times(c.whole, kWorkedLine)) << c.faults;
  }
}

// The same ends in the JSON Lines and CSV forms: a write that fails, or a
// disk that takes part of a record, leaves whole records; a failed read ends
// after the records read before it.
TEST(Failure, EveryFormatKeepsWholeRecords) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110, "A", "a", "first, the oldest") + rec(111, "B", "b", "second") +
                                   rec(112, "C", "c", "third \\\"quoted\\\"") + rec(113, "D", "d", "last"));
  const std::string log = read_file(dir.file("IN.LOG"));
  for (const char* format : {"jsonl", "csv"}) {
    const bool csv = std::string(format) == "csv";
    const std::string header = csv ? testing::kModelCsvHeader : "";
    const std::string lines = testing::log_model_formatted(log, format).output;
    const std::string end = csv ? "\r\n" : "\n";
    const std::size_t one = lines.find(end) + end.size();
    const std::size_t two = lines.find(end, one) + end.size();
    const struct {
      std::string faults;
      int exit_code;
      std::string output;
      std::string console;
    } cases[] = {
        {"write_fail_nth=1", 2, "", summary(0) + "Could not write to log file\r\n"},
        {"disk_bytes=" + std::to_string(header.size() + two - 1), 2, header + lines.substr(0, one),
         summary(1) + "Could not write to log file\r\n"},
        {"disk_bytes=" + std::to_string(header.size() + two), 2, header + lines.substr(0, two),
         summary(2) + "Could not write to log file\r\n"},
        {"read_fail_at=400", 3, header + lines.substr(0, two),
         summary(2) + "Input file position:      331\r\nCould not read input file\r\n"},
    };
    for (const auto& c : cases) {
      std::remove(dir.file("OUT").c_str());
      auto r = testing::run_program(testing::ravelog_fault_path(),
                                    {std::string("--format=") + format, "IN.LOG", "OUT"},
                                    {.env = {"RAVELOG_FAULTS=" + c.faults}, .cwd = dir.path()});
      EXPECT_EQ(r.exit_code, c.exit_code) << format << " " << c.faults;
      EXPECT_EQ(after_banner(r), c.console) << format << " " << c.faults;
      EXPECT_EQ(read_file(dir.file("OUT")), c.output) << format << " " << c.faults;
    }
  }
}

}  // namespace
}  // namespace ravelog
