// Every end of a run holds for the JSON Lines and CSV forms too, and for
// standard output as the output: a full disk, a failed write and an
// interrupt leave whole records only, and a reader that goes away ends the
// run quietly. Needs a POSIX system (file-size limits, signals, a shell's
// pipes).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/format_model.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Five records of different lengths, the newest first in the output.
std::string five_records() {
  return rec(110, "A", "one", "first, of five") + rec(111, "BB", "two \\\"2\\\"", "second") +
         rec(112, "CCC", "three", "third\\r\\nline") + rec(113, "D", "", "") +
         rec(114, "E", "five", "last");
}

// The lines of a format one by one, with the header (if any) first.
std::vector<std::string> split_lines(const std::string& bytes, const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t next = bytes.find(end, at);
    // A CSV row ends at a CR LF outside quotes: count the quotes before it.
    while (end == "\r\n" && next != std::string::npos) {
      std::size_t quotes = 0;
      for (std::size_t i = at; i < next; ++i) quotes += bytes[i] == '"';
      if (quotes % 2 == 0) break;
      next = bytes.find(end, next + 2);
    }
    lines.push_back(bytes.substr(at, next + end.size() - at));
    at = next + end.size();
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += lines[i];
  return s;
}

TEST(FormatEndsPosix, FullDiskLeavesWholeRecordsInEveryFormat) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), five_records());
  const std::string log = read_file(dir.file("IN.LOG"));
  for (const char* format : {"jsonl", "csv"}) {
    const bool csv = std::string(format) == "csv";
    const std::string lines = testing::log_model_formatted(log, format).output;
    const auto each = split_lines(lines, csv ? "\r\n" : "\n");
    ASSERT_EQ(each.size(), 5u);
    // An output of the form held before, and one whose last line lacks its
    // line end: that goes with the first record, and away with it.
    const std::string old =
        csv ? std::string(testing::kModelCsvHeader) + "1,old text" : "{\"old\":1}";
    const std::string line_end = csv ? "\r\n" : "\n";
    for (int start : {0, 1, 2}) {
      // The header comes first into an empty output, and goes with the
      // records when not one of them fits.
      const bool empty_at_start = start == 0;
      const std::string before = empty_at_start ? "" : start == 1 ? old + line_end : old;
      const std::string header = csv && empty_at_start ? testing::kModelCsvHeader
                                 : start == 2          ? line_end
                                                       : "";
      for (std::size_t whole = 0; whole < 5; ++whole) {
        for (long extra : {0L, 1L, static_cast<long>(each[whole].size()) - 1}) {
          const long long room = static_cast<long long>(before.size() + header.size() +
                                                        join(each, whole).size()) + extra;
          // The header alone fits (a line end alone never goes).
          if (whole == 0 && extra == 0 && csv && empty_at_start) continue;
#if defined(__SANITIZE_THREAD__)
          // The thread checker's own start-up dies of a limit of no bytes.
          if (room == 0) continue;
#endif
          write_file(dir.file("OUT"), before);
          auto r = run_in(dir, {std::string("--format=") + format, "IN.LOG", "OUT"},
                          {.file_size_limit = room});
          const std::string what = std::string(format) + " room " + std::to_string(room);
          EXPECT_EQ(r.exit_code, 2) << what;
          EXPECT_EQ(after_banner(r), summary(static_cast<long>(whole)) +
                                         "Could not write to log file\r\n")
              << what;
          EXPECT_EQ(read_file(dir.file("OUT")),
                    before + (whole == 0 ? "" : header + join(each, whole)))
              << what;
        }
      }
    }
  }
}

// Standard output that is a file on a full disk is cut back the same way.
TEST(FormatEndsPosix, FullDiskThroughStandardOutput) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), five_records());
  const std::string lines = testing::log_model_formatted(read_file(dir.file("IN.LOG")), "jsonl").output;
  const auto each = split_lines(lines, "\n");
  write_file(dir.file("OUT"), "old\n");
  auto r = testing::run_program(
      "/bin/sh", {"-c", "\"$0\" --format=jsonl IN.LOG - >>OUT", testing::ravelog_path()},
      {.cwd = dir.path(), .file_size_limit = static_cast<long long>(4 + join(each, 2).size() + 9)});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, testing::kBanner + summary(2) + "Could not write to log file\r\n");
  EXPECT_EQ(read_file(dir.file("OUT")), "old\n" + join(each, 2));
}

// A reader that goes away (`| head -c 100`) ends the run as it ends `cat`:
// the shell sees 141, death by SIGPIPE, and standard error holds the banner
// alone, in every form and order, with --resync too; what the reader took
// is the start of the lines a whole run writes.
TEST(FormatEndsPosix, ReaderThatGoesAwayEndsQuietly) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), "generate 20000 3\n");  // megabytes of lines, past any pipe's room
  for (const char* format : {"text", "jsonl", "csv"}) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--resync"}, {"--oldest-first"},
          {"--resync", "--oldest-first"}}) {
      std::vector<std::string> words = options;
      words.push_back(std::string("--format=") + format);
      std::string what = format;
      for (const auto& o : options) what += " " + o;
      words.insert(words.end(), {"IN.LOG", "FULL"});
      write_file(dir.file("FULL"), "");  // made anew, not appended to
      ASSERT_EQ(run_in(dir, words).exit_code, 0) << what;
      words.back() = "-";
      std::vector<std::string> args = {
          "-c", "{ \"$0\" \"$@\" 2>ERR; echo $? >RC; } | head -c 100 >HEAD",
          testing::ravelog_path()};
      args.insert(args.end(), words.begin(), words.end());
      auto r = testing::run_program("/bin/sh", args, {.cwd = dir.path()});
      EXPECT_EQ(r.exit_code, 0) << what;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_EQ(read_file(dir.file("RC")), "141\n") << what;
      EXPECT_EQ(read_file(dir.file("ERR")), testing::kBanner) << what;
      EXPECT_EQ(read_file(dir.file("HEAD")), read_file(dir.file("FULL")).substr(0, 100)) << what;
    }
  }
}

// Only standard output's reader ends a run so: a failed write to standard
// output of any other kind (a full device) ends as ever, exit status 2.
TEST(FormatEndsPosix, StandardOutputThatFailsOtherwiseEndsAsAFailedWrite) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), five_records());
  auto r = testing::run_program("/bin/sh", {"-c", "\"$0\" IN.LOG - >/dev/full", testing::ravelog_path()},
                                {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, testing::kBanner + summary(0) + "Could not write to log file\r\n");
}

// Appending to standard output: the header only when it is empty at the
// start; and an output that is the input is refused.
TEST(FormatEndsPosix, StandardOutputAppendedAndNeverTheInput) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), five_records());
  const std::string lines = testing::log_model_formatted(read_file(dir.file("IN.LOG")), "csv").output;
  for (int n = 0; n < 2; ++n) {
    auto r = testing::run_program(
        "/bin/sh", {"-c", "\"$0\" --format=csv IN.LOG - >>OUT.CSV", testing::ravelog_path()},
        {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0);
  }
  EXPECT_EQ(read_file(dir.file("OUT.CSV")), testing::kModelCsvHeader + lines + lines);
  const std::string log = read_file(dir.file("IN.LOG"));
  auto r = testing::run_program("/bin/sh", {"-c", "\"$0\" IN.LOG - >>IN.LOG", testing::ravelog_path()},
                                {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, testing::kBanner + std::string("Could not open/create log file: it is the input file\r\n"));
  EXPECT_EQ(read_file(dir.file("IN.LOG")), log);
}

TEST(FormatEndsPosix, InterruptLeavesWholeRecords) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), "generate 150000 7\n");
  for (const char* format : {"jsonl", "csv"}) {
    const bool csv = std::string(format) == "csv";
    std::remove(dir.file("FULL").c_str());
    auto full = run_in(dir, {std::string("--format=") + format, "IN.LOG", "FULL"});
    ASSERT_EQ(full.exit_code, 0);
    const std::string all = read_file(dir.file("FULL"));
    testing::RunResult r;
    for (int attempt = 0; attempt < 5 && r.signal == 0; ++attempt) {
      std::remove(dir.file("OUT").c_str());
      r = run_in(dir, {std::string("--format=") + format, "IN.LOG", "OUT"},
                 {.signal = SIGTERM, .watch_file = dir.file("OUT"), .watch_bytes = 512 << 10});
    }
    ASSERT_EQ(r.signal, SIGTERM) << format;
    const std::string got = read_file(dir.file("OUT"));
    ASSERT_LT(got.size(), all.size()) << format;
    EXPECT_TRUE(all.compare(0, got.size(), got) == 0) << format << ": not what a whole run writes";
    const auto each = split_lines(got, csv ? "\r\n" : "\n");
    const std::string last = each.back();
    EXPECT_EQ(last.substr(last.size() - (csv ? 2 : 1)), csv ? "\r\n" : "\n") << format;
    EXPECT_EQ(after_banner(r), summary(static_cast<long>(each.size()) - (csv ? 1 : 0)) +
                                   "Translation interrupted\r\n")
        << format;
  }
}

}  // namespace
}  // namespace ravelog
