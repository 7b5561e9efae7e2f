// An output made anew (--replace), through the built program on real files:
// every end at which the scan has done its work puts the new lines in the
// old output's place, every other end leaves the old output as it was and
// no new file behind, and every check an output gets is made of the named
// one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/opening_cases.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using e2e::times;
using testing::file_exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kOld = "old line one\r\nold line two\r\n";

// What a run that keeps the old output says right after its count.
const std::string kOldKept =
    "The old log file is kept as it was: no line of this run went into it\r\n";

// The console of a run without --replace, with kOldKept after its count.
std::string old_kept(const std::string& console) {
  const std::size_t count_end = console.find("\r\n") + 2;
  return console.substr(0, count_end) + kOldKept + console.substr(count_end);
}

std::vector<std::string> with_output(std::vector<std::string> names) {
  names.push_back("OUT.TXT");
  return names;
}

// The same run without --replace, into a new output: its exit code, its
// console after the banner and its output.
struct Plain {
  int exit_code;
  int signal;
  std::string console;
  std::string output;
};

Plain plain_run(const TempDir& dir, const std::string& program, std::vector<std::string> words,
                const std::string& faults = "") {
  words.push_back("PLAIN.TXT");
  auto r = testing::run_program(program, words,
                                {.env = {"RAVELOG_FAULTS=" + faults}, .cwd = dir.path()});
  Plain p{r.exit_code, r.signal, after_banner(r),
          file_exists(dir.file("PLAIN.TXT")) ? read_file(dir.file("PLAIN.TXT")) : ""};
  std::remove(dir.file("PLAIN.TXT").c_str());
  return p;
}

// The ends at which the scan has done its work, over an output that held
// text and over none: the output holds this run's lines alone, as a run
// without --replace writes them into a new output, the console shows what
// that run shows, and the folder holds nothing else.
TEST(Replace, EveryEndOfADoneScanPutsTheLinesInPlace) {
  const struct {
    const char* name;
    std::string log;
    long junk;
    std::vector<std::string> options;
    int exit_code;
  } cases[] = {
      {"the log's start", times(3, rec(110)), 0, {}, 0},
      {"a bad version", rec(110) + rec(99) + times(2, rec(110)), 0, {}, 4},
      {"a bad version as the newest record", times(2, rec(110)) + rec(121), 0, {}, 4},
      {"-n reached", times(5, rec(110)), 0, {"-n", "2"}, 0},
      {"-n 0", times(5, rec(110)), 0, {"-n", "0"}, 0},
      {"no record at all", "", 0, {}, 0},
      {"oldest first", "generate 4000 3\n", 0, {"--oldest-first"}, 0},
      {"CSV", times(2, rec(110)), 0, {"--format=csv"}, 0},
      {"--resync over skipped bytes", times(2, rec(110)), 5, {"--resync"}, 4},
      {"--resync, -n reached", times(4, rec(110)), 5, {"--resync", "-n", "3"}, 0},
  };
  for (const auto& c : cases) {
    for (bool existed : {true, false}) {
      TempDir dir;
      make_log(dir.file("IN.LOG"), c.log, c.junk);
      std::vector<std::string> words = c.options;
      words.push_back("IN.LOG");
      const Plain plain = plain_run(dir, testing::ravelog_path(), words);
      if (existed) write_file(dir.file("OUT.TXT"), kOld);
      words.insert(words.begin(), "--replace");
      words.push_back("out.txt");  // found whatever its case, and keeps its name
      auto r = run_in(dir, words);
      const std::string what = std::string(c.name) + (existed ? "" : ", a new output");
      EXPECT_EQ(plain.exit_code, c.exit_code) << what;
      EXPECT_EQ(r.exit_code, c.exit_code) << what;
      EXPECT_EQ(after_banner(r), plain.console) << what;
      const std::string name = existed ? "OUT.TXT" : "out.txt";
      EXPECT_EQ(read_file(dir.file(name)), plain.output) << what;
      EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", name}))
          << what;
    }
  }
}

// A CSV or JSON Lines output made anew takes no notice of the old one's
// text: no line goes after it, and the CSV header comes first.
TEST(Replace, TheOldTextIsNoMatterToTheForm) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  for (const char* format : {"csv", "jsonl"}) {
    write_file(dir.file("OUT.TXT"), "text of another form, no line end");
    auto r = run_in(dir, {"--replace", std::string("--format=") + format, "IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 0) << format;
    const std::string out = read_file(dir.file("OUT.TXT"));
    const bool csv = std::string(format) == "csv";
    const std::string first = csv ? "offset,version," : "{\"offset\":0,";
    EXPECT_EQ(out.substr(0, first.size()), first) << format;
    EXPECT_EQ(e2e::lines_of(out).size(), csv ? 2u : 1u) << format;
  }
}

// The ends before the scan has done its work: a failed read, a failed
// write, a stop, each also after a block of lines went to the new file.
// The old output stays byte for byte, no new output is left behind, the
// folder holds nothing new, and the console shows what a run without
// --replace shows, and after the count that the old output is kept.
TEST(Replace, EveryOtherEndLeavesTheOldOutputAsItWas) {
  const long line = static_cast<long>(kWorkedLine.size());
  const std::string big = "generate 7000 5\n";  // more than two blocks of records
  const struct {
    const char* name;
    std::string log;
    std::string faults;
    int exit_code;  // -1: ended by the stop
  } cases[] = {
      {"a failed read", times(5, rec(110)), "read_fail_at=1324", 3},
      {"a failed read after lines", times(5, rec(110)), "read_fail_at=700", 3},
      {"a failed read after a block", big, "read_fail_at=1000", 3},
      {"a failed write", times(5, rec(110)), "write_fail_nth=1", 2},
      {"a full disk", times(5, rec(110)), "disk_bytes=" + std::to_string(3 * line - 1), 2},
      {"a full disk after a block", big, "disk_bytes=600000", 2},
      {"a stop", times(5, rec(110)), "processors=1,interrupt_signal=15", -1},
      {"a stop after a block", big, "processors=1,interrupt_signal=15,interrupt_at_read=2", -1},
  };
  for (const auto& c : cases) {
    for (bool existed : {true, false}) {
      TempDir dir;
      make_log(dir.file("IN.LOG"), c.log);
      const Plain plain = plain_run(dir, testing::ravelog_fault_path(), {"IN.LOG"}, c.faults);
      if (existed) write_file(dir.file("OUT.TXT"), kOld);
      auto r = testing::run_program(testing::ravelog_fault_path(),
                                    {"--replace", "IN.LOG", "OUT.TXT"},
                                    {.env = {"RAVELOG_FAULTS=" + c.faults}, .cwd = dir.path()});
      const std::string what = std::string(c.name) + (existed ? "" : ", a new output");
      if (std::string(c.name).find("after") != std::string::npos) {
        EXPECT_NE(plain.output, "") << what << ": no line was written before the end";
      }
      if (c.exit_code < 0) {
        EXPECT_TRUE(testing::ended_by_stop(r, 15)) << what;
      } else {
        EXPECT_EQ(r.exit_code, c.exit_code) << what;
      }
      EXPECT_EQ(r.exit_code, plain.exit_code) << what;
      EXPECT_EQ(r.signal, plain.signal) << what;
      EXPECT_EQ(after_banner(r), old_kept(plain.console)) << what;
      if (existed) {
        const std::string out = read_file(dir.file("OUT.TXT"));
        EXPECT_TRUE(out == kOld) << what << ": " << out.size() << " bytes";
        EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
            << what;
      } else {
        EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"IN.LOG"}) << what;
      }
    }
  }
}

// Every check of an output is made of the named one, before anything is
// made: held by another run, binary data, the input itself, read-only.
TEST(Replace, TheNamedOutputIsCheckedAsAnyOutput) {
  const struct {
    const char* name;
    std::string bytes;  // what OUT.TXT holds
    const char* word;
    std::string console;
  } cases[] = {
      {"binary data", std::string("ab\0cd\r\n", 7), "OUT.TXT",
       "Could not open/create log file: it holds binary data, not text\r\n"},
      {"the input", "", "in.log", "Could not open/create log file: it is the input file\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("OUT.TXT"), c.bytes);
    const std::string log = read_file(dir.file("IN.LOG"));
    auto r = run_in(dir, {"--replace", "IN.LOG", c.word});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(after_banner(r), c.console) << c.name;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), c.bytes) << c.name;
    EXPECT_EQ(read_file(dir.file("IN.LOG")), log) << c.name;
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
        << c.name;
  }
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  write_file(dir.file("OUT.TXT"), kOld);
  testing::FileHold holder = testing::hold_file(dir.file("OUT.TXT"));
  auto r = run_in(dir, with_output({"--replace", "IN.LOG"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r), "Could not open/create log file: it is in use by another run\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld);
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}));
  testing::release_file(&holder);
  testing::make_read_only(dir.file("OUT.TXT"));
  r = run_in(dir, with_output({"--replace", "IN.LOG"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r), "Could not open/create log file\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld);
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}));
}

// Where the file system keeps no locks, the lock file of the named output
// holds it, through the new file's taking its place, and is gone at the
// end; another run's lock file keeps a run that makes anew out.
TEST(Replace, WithoutLocksTheLockFileHoldsTheNamedOutput) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(3, rec(110)));
  write_file(dir.file("OUT.TXT"), kOld);
  for (const char* faults : {"processors=1", "no_locks=1"}) {
    auto r = testing::run_program(testing::ravelog_fault_path(), {"--replace", "IN.LOG", "OUT.TXT"},
                                  {.env = {std::string("RAVELOG_FAULTS=") + faults},
                                   .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << faults;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), times(3, kWorkedLine)) << faults;
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
        << faults;
  }
  const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
  write_file(dir.file(lock), "1 another-machine\n");
  auto r = testing::run_program(testing::ravelog_fault_path(), {"--replace", "IN.LOG", "OUT.TXT"},
                                {.env = {"RAVELOG_FAULTS=no_locks=1"}, .cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r),
            "Could not open/create log file: it is in use by another run (lock file " + lock +
                ": 1 another-machine)\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), times(3, kWorkedLine));
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT", lock}));
}

}  // namespace
}  // namespace ravelog
