// How a run ends when the reader of standard output goes away, on every
// platform: quietly, as `cat` ends (killed by SIGPIPE on POSIX, exit code
// 141 on Windows), with no console line after the banner, the lines the
// reader took the start of a whole run's, and the report telling that end
// and every range --resync skipped before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/json_reader.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(ScanEnd, AReaderThatGoesAwayEndsTheRunQuietly) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate 20000 5\n");  // megabytes of lines, past any pipe's room
  for (const char* format : {"text", "jsonl"}) {
    const std::string form = std::string("--format=") + format;
    testing::write_file(dir.file("FULL"), "");  // made anew, not appended to
    ASSERT_EQ(e2e::run_in(dir, {form, "IN.LOG", "FULL"}).exit_code, 0) << format;
    const std::string full = read_file(dir.file("FULL"));
    auto r = e2e::run_in(dir, {"--report=R.JSON", form, "IN.LOG", "-"},
                         {.out_take = 100, .kill_after_seconds = 60});
    EXPECT_TRUE(testing::ended_as_reader_gone(r))
        << format << ": exit code " << r.exit_code << ", signal " << r.signal;
    EXPECT_EQ(r.err, testing::kBanner) << format;
    ASSERT_GE(r.out.size(), 100u) << format;
    ASSERT_LT(r.out.size(), full.size()) << format;
    EXPECT_EQ(full.substr(0, r.out.size()), r.out) << format;

    testing::JsonValue report;
    std::string error;
    ASSERT_TRUE(testing::json_read(read_file(dir.file("R.JSON")), &report, &error)) << error;
    EXPECT_EQ(report["end"].text, "reader_gone") << format;
    EXPECT_EQ(report["exit_code"].number, 141) << format;
    if (r.signal != 0) {
      EXPECT_EQ(report["signal"].number, r.signal) << format;
    } else {
      EXPECT_TRUE(report["signal"].is_null()) << format;
    }
    // The lines the pipe took whole: at least those the reader read whole,
    // fewer than the log's.
    const std::string end = std::string(format) == "text" ? "\r\n" : "\n";
    long long read_whole = 0;
    for (std::size_t at = 0; (at = r.out.find(end, at)) != std::string::npos; at += end.size())
      ++read_whole;
    EXPECT_GE(report["records_written"].number, read_whole) << format;
    EXPECT_LT(report["records_written"].number, 20000) << format;
  }
}

// Damage near the first lines the run writes (the log's end newest first,
// its start oldest first), then records enough to fill any pipe: the
// reader goes away after both ranges were skipped, and the report lists
// them as a run into a file does; the console still shows nothing.
TEST(ScanEnd, AReaderThatGoesAwayLeavesEveryRangeSkippedInTheReport) {
  const std::string damage = "generate 20 6\njunk 01 02 03\ngenerate 20 7\njunk 01 02 03 04 05\n";
  const struct {
    const char* order;
    std::string log;
  } cases[] = {
      {"--resync", "generate 20000 5\n" + damage + "generate 20 8\n"},
      {"--oldest-first", "generate 20 8\n" + damage + "generate 20000 5\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), c.log);
    std::vector<std::string> words = {"--resync", "--report=FULL.JSON", "IN.LOG", "FULL"};
    if (std::string(c.order) != "--resync") words.insert(words.begin(), c.order);
    ASSERT_EQ(e2e::run_in(dir, words).exit_code, 4) << c.order;
    testing::JsonValue full;
    std::string error;
    ASSERT_TRUE(testing::json_read(read_file(dir.file("FULL.JSON")), &full, &error)) << error;
    ASSERT_EQ(full["skipped"].items.size(), 2u) << c.order;

    words[words.size() - 3] = "--report=R.JSON";
    words.back() = "-";
    auto r = e2e::run_in(dir, words, {.out_take = 100, .kill_after_seconds = 60});
    EXPECT_TRUE(testing::ended_as_reader_gone(r)) << c.order << ": exit code " << r.exit_code;
    EXPECT_EQ(r.err, testing::kBanner) << c.order;
    testing::JsonValue report;
    ASSERT_TRUE(testing::json_read(read_file(dir.file("R.JSON")), &report, &error)) << error;
    EXPECT_EQ(report["end"].text, "reader_gone") << c.order;
    ASSERT_EQ(report["skipped"].items.size(), 2u) << c.order;
    for (std::size_t i = 0; i < 2; ++i)
      for (const char* key : {"start", "end", "bytes"})
        EXPECT_EQ(report["skipped"].items[i][key].number, full["skipped"].items[i][key].number)
            << c.order << " " << i << " " << key;
  }
}

}  // namespace
}  // namespace ravelog
