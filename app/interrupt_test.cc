// An interrupted translation: it stops at a record boundary, keeps every
// whole line written so far and nothing else, and ends as killed by the
// signal, so scripts see an interrupted run.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(Interrupt, StopsAtARecordBoundaryAndEndsAsSignalled) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate 150000 7\n");  // about 50 MB
  auto full = e2e::run_in(dir, {"IN.LOG", "FULL.TXT"});
  ASSERT_EQ(full.exit_code, 0);
  const std::string all = read_file(dir.file("FULL.TXT"));
  const std::string old = "kept from before\r\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // On a loaded machine the run may end before the signal can be sent;
    // that proves nothing either way, so it is tried again.
    testing::RunResult r;
    for (int attempt = 0; attempt < 5 && r.signal == 0; ++attempt) {
      testing::write_file(dir.file("OUT.TXT"), old);
      r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT"},
                      {.signal = sig, .watch_file = dir.file("OUT.TXT"),
                       .watch_bytes = 512 << 10});
      if (r.signal == 0) {
        ASSERT_EQ(r.exit_code, 0) << r.out;
      }
    }
    EXPECT_EQ(r.signal, sig);
    const std::string out = read_file(dir.file("OUT.TXT"));
    ASSERT_EQ(out.substr(0, old.size()), old);
    const std::string got = out.substr(old.size());
    ASSERT_LT(got.size(), all.size()) << "the run ended before the signal came";
    EXPECT_EQ(all.substr(0, got.size()), got);
    long lines = 0;
    for (std::size_t at = 0; (at = got.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_TRUE(got.empty() || got.substr(got.size() - 2) == "\r\n");
    EXPECT_EQ(e2e::after_banner(r), e2e::summary(lines) + "Translation interrupted\r\n");
  }
}

// A console nobody reads (standard output a pipe left full) does not keep a
// stop signal waiting: the console write that waits gives up, its text is
// lost as on a closed pipe, and the run ends as an interrupted run does. The
// log's damage gives far more skipped-range lines than a pipe holds.
TEST(Interrupt, EndsWhileTheConsoleWaitsForAReader) {
  TempDir dir;
  std::string description;
  // Two records, then a byte that is none of theirs: one range a pair.
  for (int i = 0; i < 3000; ++i)
    description += e2e::rec(110, "N" + std::to_string(i)) + e2e::rec(111) + "junk 41\n";
  e2e::make_log(dir.file("IN.LOG"), description);
  auto full = e2e::run_in(dir, {"--resync", "IN.LOG", "FULL.TXT"});
  ASSERT_EQ(full.exit_code, 4);
  ASSERT_GT(full.out.size(), std::size_t{128} << 10);
  const std::string all = read_file(dir.file("FULL.TXT"));
  const std::string old = "kept from before\r\n";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    testing::write_file(dir.file("OUT.TXT"), old);
    // The time limit only keeps a run that hangs from hanging the test.
    auto r = e2e::run_in(dir, {"--resync", "IN.LOG", "OUT.TXT"},
                         {.signal = sig, .out_unread = true, .kill_after_seconds = 30});
    EXPECT_EQ(r.signal, sig) << "the run did not end on the signal";
    const std::string out = read_file(dir.file("OUT.TXT"));
    ASSERT_EQ(out.substr(0, old.size()), old);
    const std::string got = out.substr(old.size());
    // The lines made before the console filled up are all there, whole.
    ASSERT_FALSE(got.empty());
    ASSERT_LT(got.size(), all.size());
    EXPECT_EQ(all.substr(0, got.size()), got);
    EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
    EXPECT_EQ(r.err, "");
  }
}

// A signal that came before the scan could start (shown through the
// substitute host, since a real one cannot be timed there).
TEST(Interrupt, BeforeTheScanNoLineIsWritten) {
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

}  // namespace
}  // namespace ravelog
