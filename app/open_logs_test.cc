// The run's state holds one input at a time: a run given the next input
// over the same output writes its lines after the first one's (the form's
// header once), keeps each input's counts apart and adds them to the run's.
// In the test's own process, over the substitute host.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/in_process_test_support.h"
#include "app/open_logs.h"
#include "app/options.h"
#include "app/run_state.h"
#include "app/scan.h"
#include "app/scan_block.h"
#include "testing/e2e_support.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(OpenLogs, TheNextInputIsReadOverTheSameOutput) {
  for (const char* form : {"text", "csv"}) {
    SCOPED_TRACE(form);
    TempDir dir;
    e2e::make_log(dir.file("ONE.LOG"), "generate 3 4\n");
    e2e::make_log(dir.file("TWO.LOG"), "generate 2 5\n");
    // Each alone, as the program translates it into a new output.
    ASSERT_EQ(e2e::run_in(dir, {"--format", form, "ONE.LOG", "ONE.TXT"}).exit_code, 0);
    ASSERT_EQ(e2e::run_in(dir, {"--format", form, "TWO.LOG", "TWO.TXT"}).exit_code, 0);
    const std::string one = read_file(dir.file("ONE.TXT"));
    std::string two = read_file(dir.file("TWO.TXT"));
    if (std::string(form) == "csv") two.erase(0, two.find("\r\n") + 2);  // its header

    auto state = std::make_unique<RunState>();
    testing::InProcessRun seen;
    testing::in_process_begin(seen, dir.path(), {"--format", form, "ONE.LOG", "BOTH.TXT"});
    state->run = run_of_options(options_read());
    const bool opened = !run_ended(open_log_files(*state));
    output_start(state->output, state->run, state->opening.lead, false);
    const ScanEnd first = opened ? scan_backwards(*state) : ScanEnd{};
    const Input first_input = state->input;
    const bool next = opened && !run_ended(open_next_input(*state, "TWO.LOG"));
    const ScanEnd second = next ? scan_backwards(*state) : ScanEnd{};
    const RunExit exit = run_close(*state, run_scan_ended(second));
    testing::in_process_end();

    ASSERT_TRUE(opened);
    ASSERT_TRUE(next);
    EXPECT_EQ(first.kind, ScanEndKind::kLogStart);
    EXPECT_EQ(second.kind, ScanEndKind::kLogStart);
    EXPECT_EQ(first_input.size, 3 * 331);
    EXPECT_EQ(first_input.written, 3);
    EXPECT_EQ(first_input.read, 3);
    EXPECT_EQ(std::string(state->input.name), "TWO.LOG");
    EXPECT_EQ(state->input.size, 2 * 331);
    EXPECT_EQ(state->input.written, 2);
    EXPECT_EQ(state->lines_written, 5);
    EXPECT_EQ(state->records_read, 5);
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(read_file(dir.file("BOTH.TXT")), one + two);
  }
}

}  // namespace
}  // namespace ravelog
