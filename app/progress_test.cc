// The progress line as a user meets it: a long run over a slow disk shows it
// on a terminal and erases it before the summary; with standard error on a
// pipe nothing of it is written anywhere, and standard output is the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "app/log_record.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

// Five blocks of records, each read taking 300 ms: a run of about 1.5 s.
testing::RunResult slow_run(const TempDir& dir, bool err_on_terminal,
                            std::vector<std::string> words = {"IN.LOG", "OUT.TXT"}) {
  return testing::run_program(testing::ravelog_fault_path(), words,
                              {.env = {"RAVELOG_FAULTS=read_delay_ms=300"},
                               .cwd = dir.path(),
                               .terminal = true,
                               .err_on_terminal = err_on_terminal});
}

TEST(Progress, ShownOnATerminalAndErasedBeforeTheSummary) {
  const int kRecords = 4 * kBlockRecords + 100;
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate " + std::to_string(kRecords) + " 3\n");
  auto shown = slow_run(dir, true);
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(e2e::after_banner(shown), e2e::summary(kRecords));
  const std::string output = read_file(dir.file("OUT.TXT"));
  // The line: rewritten in place with CR, its share, its count and its rate,
  // then blanked out and the cursor back at the start of the line.
  EXPECT_NE(shown.tty.find("% of the log, "), std::string::npos) << shown.tty;
  EXPECT_NE(shown.tty.find(" records/s"), std::string::npos) << shown.tty;
  EXPECT_EQ(shown.tty[0], '\r') << shown.tty;
  EXPECT_EQ(shown.tty.back(), '\r') << shown.tty;
  EXPECT_EQ(shown.tty.find('\n'), std::string::npos) << shown.tty;
  EXPECT_EQ(shown.err, "");

  std::remove(dir.file("OUT.TXT").c_str());
  auto piped = slow_run(dir, false);
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.out, shown.out);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.tty, "");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), output);
}

// A quiet run shows no progress line either, and nothing else on its way to
// exit code 0.
TEST(Progress, NoneInAQuietRun) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate " + std::to_string(4 * kBlockRecords + 100) + " 3\n");
  auto r = slow_run(dir, true, {"-q", "IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.tty, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// A short run shows nothing, even on a terminal.
TEST(Progress, NothingInTheFirstSecond) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate 5000 3\n");
  auto r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT"}, {.terminal = true, .err_on_terminal = true});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.tty, "");
}

}  // namespace
}  // namespace ravelog
