// A stop signal that came before the scan could start; the stops that come
// during it are app/stop_test.cc's, on every platform.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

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
