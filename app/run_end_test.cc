// The closing sequence of every end, run in the test's own process over the
// substitute host: each end's console lines and file steps in their order
// (the summary, the end's own lines, the files closed, the new file of
// --replace put in place or removed, the lock file removed, the message
// line, the report put in place), the exit it asks for, and what is left in
// the folder: the report telling that end, the old output or the new one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/in_process_test_support.h"
#include "testing/e2e_support.h"
#include "testing/json_reader.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::TempDir;

const std::string kOld = "old line\r\n";
const std::string kOldKept =
    "console: The old log file is kept as it was: no line of this run went into it";

std::string counted(long n) {
  const std::string line = e2e::summary(n);
  return "console: " + line.substr(0, line.size() - 2);
}

// The log of the cases: five good records, newest first, then (below them)
// a record of version 99 when bad, then three more.
std::string log_of(bool bad) {
  return "generate 3 4\n" + (bad ? e2e::rec(99) : std::string()) + "generate 5 5\n";
}

testing::JsonValue report_of(const std::string& text) {
  testing::JsonValue report;
  std::string error;
  EXPECT_TRUE(testing::json_read(text, &report, &error)) << error;
  return report;
}

// What the end leaves of OUT.TXT: the old lines as they were, the old lines
// and this run's after them, or this run's lines alone in its place.
enum class Left { kOld, kAppended, kNew };

struct EndCase {
  const char* name;
  std::vector<std::string> words;  // the names IN.LOG and OUT.TXT among them
  bool bad;                        // the log holds a bad version
  FaultPlan faults;
  long long reader_takes;          // standard output's reader goes after so many bytes (-1: never)
  std::int16_t code;               // the exit code (with no signal)
  int signal;                      // the signal it ends as killed by, or 0
  std::int64_t status;             // the report's exit_code
  const char* end;                 // the report's end, or null for no report
  Left left;                       // what OUT.TXT holds
  std::vector<std::string> steps;  // in this order, among the others
  std::vector<std::string> never;  // steps that must not be there
};

FaultPlan one_worker() {
  FaultPlan p;
  p.processors = 1;
  return p;
}

FaultPlan with(FaultPlan p, void (*set)(FaultPlan&)) {
  set(p);
  return p;
}

TEST(RunEnd, EachEndClosesTheRunInItsOrder) {
  const std::vector<std::string> replace = {"--replace", "--report=R.JSON", "IN.LOG", "OUT.TXT"};
  const int stop = 2;  // SIGINT on every host
  const EndCase cases[] = {
      {"the log's start", replace, false, one_worker(), -1, 0, 0, 0, "log_start", Left::kNew,
       {counted(8), "close IN.LOG", "replace OUT.TXT.tmp OUT.TXT",
        "replace R.JSON.tmp R.JSON"},
       {kOldKept}},
      {"-n reached", {"-n", "2", "--replace", "--report=R.JSON", "IN.LOG", "OUT.TXT"}, false,
       one_worker(), -1, 0, 0, 0, "count_reached", Left::kNew,
       {counted(2), "close IN.LOG", "replace OUT.TXT.tmp OUT.TXT", "replace R.JSON.tmp R.JSON"},
       {kOldKept}},
      // The scan has done its work: the new output takes the old one's
      // place before the input is closed and the message line comes.
      {"a bad version", replace, true, one_worker(), -1, 4, 0, 4, "bad_version", Left::kNew,
       {counted(5), "console: Input file position:      995",
        "console: Reported version #:   99", "replace OUT.TXT.tmp OUT.TXT", "close IN.LOG",
        "console: Wrong version of MORVEN for this logfile", "replace R.JSON.tmp R.JSON"},
       {kOldKept}},
      {"a stop", replace, false,
       with(one_worker(),
            [](FaultPlan& p) {
              p.interrupt_signal = 2;
              p.interrupt_at_read = 1;
            }),
       -1, 0, stop, host_signal_exit_status(stop), "interrupted", Left::kOld,
       {counted(0), kOldKept, "console: Translation interrupted", "remove OUT.TXT.tmp",
        "close IN.LOG", "replace R.JSON.tmp R.JSON"},
       {"replace OUT.TXT.tmp OUT.TXT"}},
      {"a failed read", replace, false,
       with(one_worker(), [](FaultPlan& p) { p.read_fail_at = 331 * 6 + 10; }), -1, 3, 0, 3,
       "read_failed", Left::kOld,
       {counted(1), kOldKept, "console: Input file position:     1986", "remove OUT.TXT.tmp",
        "close IN.LOG", "console: Could not read input file", "replace R.JSON.tmp R.JSON"},
       {"replace OUT.TXT.tmp OUT.TXT"}},
      {"a failed write", replace, false,
       with(one_worker(), [](FaultPlan& p) { p.write_fail_nth = 1; }), -1, 2, 0, 2,
       "write_failed", Left::kOld,
       {counted(0), kOldKept, "close OUT.TXT.tmp", "remove OUT.TXT.tmp", "close IN.LOG",
        "console: Could not write to log file", "replace R.JSON.tmp R.JSON"},
       {"replace OUT.TXT.tmp OUT.TXT"}},
      // A close that tells of lost bytes, after a bad version too, is a
      // failed write: the report says so, and the message is the write's.
      // (The report goes to standard output: a file of it would lose its
      // bytes too.)
      {"a close that loses bytes", {"--report=-", "IN.LOG", "OUT.TXT"}, true,
       with(one_worker(), [](FaultPlan& p) { p.close_lost = 1; }), -1, 2, 0, 2, "write_failed",
       Left::kAppended,
       {counted(5), "console: Reported version #:   99", "close OUT.TXT", "close IN.LOG",
        "console: Could not write to log file"},
       {"console: Wrong version of MORVEN for this logfile"}},
      // No summary and no message: the files are closed and the report
      // tells the end.
      {"the reader gone", {"--report=R.JSON", "IN.LOG", "-"}, false, one_worker(), 0,
       static_cast<std::int16_t>(kReaderGoneExitCode), host_reader_gone_signal(),
       kReaderGoneExitCode, "reader_gone", Left::kOld,
       {"close IN.LOG", "replace R.JSON.tmp R.JSON"},
       {counted(0)}},
      // An end in the opening, once the new file is begun: it goes, and
      // nothing of the report is made.
      {"the report refused", {"--replace", "--report=IN.LOG", "IN.LOG", "OUT.TXT"}, false,
       one_worker(), -1, 2, 0, 0, nullptr, Left::kOld,
       {"close IN.LOG", "remove OUT.TXT.tmp", "close IN.LOG",
        "console: Could not open/create report file: it is the input file"},
       {counted(0), "replace OUT.TXT.tmp OUT.TXT"}},
      {"the words refused", {"--no-such-option", "IN.LOG", "OUT.TXT"}, false, one_worker(), -1,
       1, 0, 0, nullptr, Left::kOld, {"bell", "console: Unknown option: --no-such-option"},
       {"close IN.LOG"}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), log_of(c.bad));
    testing::write_file(dir.file("OUT.TXT"), kOld);
    const testing::InProcessRun r =
        testing::run_in_process(dir.path(), c.words, {c.faults, c.reader_takes});
    EXPECT_EQ(r.exit.signal, c.signal);
    if (c.signal == 0) {
      EXPECT_EQ(r.exit.code, c.code);
    }
    EXPECT_EQ(testing::steps_missing(r, c.steps), "");
    for (const std::string& s : c.never) EXPECT_NE(testing::steps_missing(r, {s}), "") << s;
    const bool report_out = c.words[0] == "--report=-";
    if (c.end != nullptr) {
      const testing::JsonValue report =
          report_of(report_out ? r.out : read_file(dir.file("R.JSON")));
      EXPECT_EQ(report["end"].text, c.end);
      EXPECT_EQ(report["exit_code"].number, c.status);
    } else {
      EXPECT_FALSE(file_exists(dir.file("R.JSON")));
    }
    const std::string output = read_file(dir.file("OUT.TXT"));
    switch (c.left) {
      case Left::kOld:
        EXPECT_EQ(output, kOld);
        break;
      case Left::kAppended:
        EXPECT_EQ(output.substr(0, kOld.size()), kOld);
        EXPECT_GT(output.size(), kOld.size());
        break;
      case Left::kNew:
        EXPECT_FALSE(output.empty());
        EXPECT_EQ(output.find(kOld), std::string::npos);
        break;
    }
    // Nothing of the run's own is left: no new file, no report on its way.
    std::vector<std::string> names = {"IN.LOG", "OUT.TXT"};
    if (c.end != nullptr && !report_out) names.push_back("R.JSON");
    EXPECT_EQ(testing::names_in(dir.path()), names);
  }
}

// Where the file system keeps no locks the output's lock file is removed
// at every end, after the files are closed and before the message line.
TEST(RunEnd, TheLockFileGoesBeforeTheMessage) {
  for (const bool bad : {false, true}) {
    SCOPED_TRACE(bad ? "a bad version" : "the log's start");
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), log_of(bad));
    testing::write_file(dir.file("OUT.TXT"), kOld);
    const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
    FaultPlan plan = one_worker();
    plan.no_locks = true;
    const testing::InProcessRun r =
        testing::run_in_process(dir.path(), {"IN.LOG", "OUT.TXT"}, {plan, -1});
    // At the log's start the input is closed first, at a bad version the
    // output is (its close is checked before the run's message).
    std::vector<std::string> want = {"close IN.LOG", "close OUT.TXT", "remove " + lock};
    if (bad) {
      want = {"close OUT.TXT", "close IN.LOG", "remove " + lock,
              "console: Wrong version of MORVEN for this logfile"};
    }
    EXPECT_EQ(r.exit.code, bad ? 4 : 0);
    EXPECT_EQ(testing::steps_missing(r, want), "");
    EXPECT_FALSE(file_exists(dir.file(lock)));
  }
}

}  // namespace
}  // namespace ravelog
