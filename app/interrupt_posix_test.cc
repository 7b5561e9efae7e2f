// A stop signal that came before the scan could start, and one that comes
// while the lines wait for a reader of standard output that reads nothing;
// the other stops that come during a scan are app/stop_test.cc's, on every
// platform.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

// A signal that came before the scan could start (shown through the
// substitute host, since a real one cannot be timed there).
TEST(InterruptPosix, BeforeTheScanNoLineIsWritten) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), e2e::rec(110));
  testing::write_file(dir.file("OUT.TXT"), "old\r\n");
  auto r = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                                {.env = {"RAVELOG_FAULTS=interrupt_signal=" +
                                         std::to_string(SIGTERM)},
                                 .cwd = dir.path()});
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(e2e::after_banner(r), e2e::summary(0) + "Translation interrupted\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old\r\n");
}

// The lines of a `-` run go to a pipe that nobody reads: once it is full the
// run waits for a reader, but a stop ends it all the same, at once, as an
// interrupted run, in every form and plain or with --resync: what the pipe
// holds is whole lines, the first of the run's, and the count says how many.
TEST(InterruptPosix, EndsWhileTheLinesWaitForAReader) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate 40000 8\n");
  for (const char* form : {"--format=text", "--format=jsonl", "--format=csv"}) {
    for (bool resync : {false, true}) {
      std::vector<std::string> words = {form, "IN.LOG", "FULL.TXT"};
      if (resync) words.insert(words.begin(), "--resync");
      ASSERT_EQ(e2e::run_in(dir, words).exit_code, 0);
      const std::string all = read_file(dir.file("FULL.TXT"));
      std::remove(dir.file("FULL.TXT").c_str());
      words.back() = "-";
      const std::string name = std::string(form) + (resync ? " --resync" : "");
      const auto started = std::chrono::steady_clock::now();
      auto r = e2e::run_in(dir, words,
                           {.signal = SIGTERM, .out_unread = true, .kill_after_seconds = 20});
      const auto took = std::chrono::steady_clock::now() - started;
      EXPECT_EQ(r.signal, SIGTERM) << name;
      EXPECT_LT(took, std::chrono::seconds(5)) << name;
      ASSERT_FALSE(r.out.empty()) << name;
      ASSERT_LT(r.out.size(), all.size()) << name;
      EXPECT_TRUE(all.compare(0, r.out.size(), r.out) == 0) << name;
      EXPECT_EQ(r.out.back(), '\n') << name;
      long lines = 0;
      for (char c : r.out) lines += c == '\n';
      if (std::string(form) == "--format=csv") --lines;  // the header
      EXPECT_EQ(r.err, std::string(testing::kBanner) + e2e::summary(lines) +
                           "Translation interrupted\r\n")
          << name;
    }
  }
}

}  // namespace
}  // namespace ravelog
