// --report=FILE: at every end of a run the report is one JSON object, read
// back here with a strict JSON reader, telling the run as its console and
// output do; asking for it changes no console byte, exit code or output
// byte; FILE is replaced whole or left as it was, nothing is left beside
// it, and a name that is the input or the output is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/json_reader.h"

namespace ravelog {
namespace {

using e2e::make_log;
using e2e::rec;
using e2e::times;
using testing::JsonValue;
using testing::read_file;
using testing::TempDir;

constexpr long long kNull = -999999;  // the key's value is null

// The report in path, read as JSON; a test failure when it is none.
JsonValue read_report(const std::string& path) {
  JsonValue v;
  std::string error;
  EXPECT_TRUE(json_read(read_file(path), &v, &error)) << error;
  EXPECT_EQ(v.kind, JsonValue::Kind::kObject);
  return v;
}

void expect_number(const JsonValue& v, const std::string& key, long long expected,
                   const std::string& name) {
  if (expected == kNull) {
    EXPECT_TRUE(v.has(key) && v[key].is_null()) << name << ": " << key;
  } else {
    EXPECT_EQ(v[key].kind, JsonValue::Kind::kNumber) << name << ": " << key;
    EXPECT_EQ(v[key].number, expected) << name << ": " << key;
  }
}

// The count of the summary line "Records (Messages) processed: N".
long long summary_count(const std::string& console) {
  const std::string words = "Records (Messages) processed: ";
  std::size_t at = console.find(words);
  return at == std::string::npos ? -1 : std::stoll(console.substr(at + words.size()));
}

std::string days(int from, int count) {
  std::string d;
  for (int i = 0; i < count; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "1996-03-%02d", from + i);
    d += rec(110, "NODE01", "Disk check", "Backup finished without errors", date);
  }
  return d;
}

struct EndCase {
  const char* name;
  std::string log;                   // the log's description
  long junk;                         // bytes before the first record
  std::vector<std::string> options;  // before the names
  std::string faults;                // run over the substitute host when not empty
  int exit_code;                     // -1: ended by signal 15
  const char* end;
  long long read;     // -1: as many as written
  long long written;  // -1: as the console's summary says
  std::vector<std::array<long long, 3>> skipped;
  long long bad_offset, bad_value, read_failed;
};

TEST(Report, EveryEndToldAsTheRunEnded) {
  const std::string five = times(5, rec(110));
  const std::string bad_third = times(2, rec(110)) + rec(99) + times(2, rec(110));
  // A record is found again below damaged bytes where it and the one
  // before it are plausible.
  const std::string two = times(2, rec(110));
  const std::string damaged = two + "junk 01 02 03\n" + two + "junk 01 02 03 04 05\n" + two;
  const EndCase cases[] = {
      {"log start", five, 0, {}, "", 0, "log_start", 5, 5, {}, kNull, kNull, kNull},
      {"bad version", bad_third, 0, {}, "", 4, "bad_version", 2, 2, {}, 662, 99, kNull},
      {"bytes before the first record", five, 100, {}, "", 4, "bad_version", 5, 5, {}, -231, 0,
       kNull},
      {"interrupt", "generate 10000 1\n", 0, {},
       "interrupt_signal=15,interrupt_at_read=2,processors=1", -1, "interrupted", -1, -1, {},
       kNull, kNull, kNull},
      {"failed read", five, 0, {}, "read_fail_at=1323", 3, "read_failed", 1, 1, {}, kNull, kNull,
       993},
      {"failed read partway", five, 0, {}, "read_bad_at=1000,read_bad_bytes=10", 3, "read_failed",
       1, 1, {}, kNull, kNull, 993},
      {"failed write", "generate 4000 1\n", 0, {}, "write_fail_nth=2,processors=1", 2,
       "write_failed", 4000, 3168, {}, kNull, kNull, kNull},
      {"count reached", five, 0, {"-n", "3"}, "", 0, "count_reached", 5, 3, {}, kNull, kNull,
       kNull},
      {"count reached, --resync", five, 0, {"--resync", "-n", "3"}, "", 0, "count_reached", 3, 3,
       {}, kNull, kNull, kNull},
      {"--check", five, 0, {"--check"}, "", 0, "log_start", 5, 5, {}, kNull, kNull, kNull},
      {"--resync skips", damaged, 0, {"--resync"}, "", 4, "log_start", 6, 6,
       {{662, 664, 3}, {1327, 1331, 5}}, kNull, kNull, kNull},
      {"window, oldest first, jsonl", days(13, 5), 0,
       {"--since=1996-03-15", "--until=1996-03-16T12:00", "--oldest-first", "--format=jsonl"}, "",
       0, "log_start", 5, 2, {}, kNull, kNull, kNull},
  };
  for (const auto& c : cases) {
    const bool check = std::find(c.options.begin(), c.options.end(), "--check") != c.options.end();
    // The same run twice, without a report and with one.
    testing::RunResult runs[2];
    TempDir dirs[2];
    for (int with = 0; with < 2; ++with) {
      make_log(dirs[with].file("IN.LOG"), c.log, c.junk);
      std::vector<std::string> words = c.options;
      if (with) words.insert(words.begin(), "--report=REP.JSON");
      words.push_back("IN.LOG");
      if (!check) words.push_back("OUT.TXT");
      testing::RunOptions o{.cwd = dirs[with].path()};
      if (!c.faults.empty()) o.env = {"RAVELOG_FAULTS=" + c.faults};
      runs[with] = testing::run_program(
          c.faults.empty() ? testing::ravelog_path() : testing::ravelog_fault_path(), words, o);
    }
    const auto& r = runs[1];
    EXPECT_EQ(r.exit_code, runs[0].exit_code) << c.name;
    EXPECT_EQ(r.signal, runs[0].signal) << c.name;
    EXPECT_EQ(r.out, runs[0].out) << c.name;
    EXPECT_EQ(r.err, runs[0].err) << c.name;
    if (c.exit_code >= 0) {
      EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    }
    const std::string output = check ? "" : read_file(dirs[1].file("OUT.TXT"));
    if (!check) {
      EXPECT_EQ(output, read_file(dirs[0].file("OUT.TXT"))) << c.name;
    }
    std::vector<std::string> names = {"IN.LOG", "REP.JSON"};
    if (!check) names.insert(names.begin() + 1, "OUT.TXT");
    EXPECT_EQ(testing::names_in(dirs[1].path()), names) << c.name;

    const JsonValue v = read_report(dirs[1].file("REP.JSON"));
    const long long written = c.written >= 0 ? c.written : summary_count(r.out);
    EXPECT_EQ(summary_count(r.out), written) << c.name;
    if (!check) {
      EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), written) << c.name;
    }
    EXPECT_EQ(v["input"].text, "IN.LOG") << c.name;
    expect_number(v, "input_bytes", static_cast<long long>(read_file(dirs[1].file("IN.LOG")).size()),
                  c.name);
    if (check) {
      EXPECT_TRUE(v.has("output") && v["output"].is_null()) << c.name;
    } else {
      EXPECT_EQ(v["output"].text, "OUT.TXT") << c.name;
    }
    EXPECT_EQ(v["end"].text, c.end) << c.name;
    expect_number(v, "records_written", written, c.name);
    expect_number(v, "records_read", c.read >= 0 ? c.read : written, c.name);
    expect_number(v, "bad_version_offset", c.bad_offset, c.name);
    expect_number(v, "bad_version", c.bad_value, c.name);
    expect_number(v, "read_failed_offset", c.read_failed, c.name);
    if (c.exit_code >= 0) {
      expect_number(v, "exit_code", c.exit_code, c.name);
      expect_number(v, "signal", kNull, c.name);
    } else {
      EXPECT_TRUE(testing::ended_by_stop(r, 15) || r.signal == 15) << c.name;
#ifdef _WIN32
      expect_number(v, "exit_code", 0xC000013ALL, c.name);
#else
      expect_number(v, "exit_code", 128 + 15, c.name);
#endif
      expect_number(v, "signal", 15, c.name);
    }
    ASSERT_EQ(v["skipped"].kind, JsonValue::Kind::kArray) << c.name;
    ASSERT_EQ(v["skipped"].items.size(), c.skipped.size()) << c.name;
    for (std::size_t i = 0; i < c.skipped.size(); ++i) {
      const JsonValue& s = v["skipped"].items[i];
      expect_number(s, "start", c.skipped[i][0], c.name);
      expect_number(s, "end", c.skipped[i][1], c.name);
      expect_number(s, "bytes", c.skipped[i][2], c.name);
    }
  }
}

// What was asked, told back: the form, the order, the window and the count.
TEST(Report, TellsWhatTheRunWasAsked) {
  const struct {
    std::vector<std::string> options;
    const char* format;
    const char* order;
    bool resync;
    const char* since;  // null: none
    const char* until;
    long long newest;
  } cases[] = {
      {{}, "text", "newest_first", false, nullptr, nullptr, kNull},
      {{"--format=csv", "--oldest-first", "-n", "0"}, "csv", "oldest_first", false, nullptr,
       nullptr, 0},
      {{"--resync", "--since", "1996-03-14T09:05"}, "text", "newest_first", true,
       "1996-03-14T09:05:00", nullptr, kNull},
      {{"--until=2001-12-31T23:59:58", "--newest=7", "--format", "jsonl"}, "jsonl",
       "newest_first", false, nullptr, "2001-12-31T23:59:58", 7},
      {{"--format=utf8", "--oldest-first"}, "utf8", "oldest_first", false, nullptr, nullptr, kNull},
      {{"--since=0000-01-01", "--until=9999-12-31T23:59:59"}, "text", "newest_first", false,
       "0000-01-01T00:00:00", "9999-12-31T23:59:59", kNull},
      {{"--since=2000-02-29 23:59:59", "--until=2000-03-01"}, "text", "newest_first", false,
       "2000-02-29T23:59:59", "2000-03-01T00:00:00", kNull},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(3, rec(110)));
    std::vector<std::string> words = c.options;
    words.insert(words.begin(), "--report");
    words.insert(words.begin() + 1, "REP.JSON");
    words.push_back("IN.LOG");
    words.push_back("OUT.TXT");
    auto r = e2e::run_in(dir, words);
    EXPECT_EQ(r.exit_code, 0) << c.format;
    const JsonValue v = read_report(dir.file("REP.JSON"));
    EXPECT_EQ(v["format"].text, c.format);
    EXPECT_EQ(v["order"].text, c.order);
    EXPECT_EQ(v["resync"].boolean, c.resync);
    EXPECT_EQ(v["check"].kind, JsonValue::Kind::kBool);
    EXPECT_FALSE(v["check"].boolean);
    for (auto [key, value] : {std::pair{"since", c.since}, std::pair{"until", c.until}}) {
      if (value == nullptr) {
        EXPECT_TRUE(v.has(key) && v[key].is_null()) << key;
      } else {
        EXPECT_EQ(v[key].text, value) << key;
      }
    }
    expect_number(v, "newest", c.newest, c.format);
  }
}

// A log damaged all through: more ranges than the report holds in memory,
// all of them told, lowest first, in either order of the run, and nothing
// left beside the report.
TEST(Report, ManyRangesAllToldInOrder) {
  const int n = 9000;
  for (bool oldest : {false, true}) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(n, "junk 01\n" + times(2, rec(110))));
    std::vector<std::string> words = {"--resync", "--report=REP.JSON", "IN.LOG", "OUT.TXT"};
    if (oldest) words.insert(words.begin(), "--oldest-first");
    auto r = e2e::run_in(dir, words);
    EXPECT_EQ(r.exit_code, 4);
    const JsonValue v = read_report(dir.file("REP.JSON"));
    const auto& skipped = v["skipped"].items;
    ASSERT_EQ(skipped.size(), static_cast<std::size_t>(n)) << oldest;
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(skipped[i]["start"].number, 663LL * i) << i << " " << oldest;
      ASSERT_EQ(skipped[i]["bytes"].number, 1) << i;
    }
    expect_number(v, "records_written", 2 * n, "many");
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"IN.LOG", "OUT.TXT", "REP.JSON"}));
  }
}

// A report that cannot be written whole (the disk is full once the lines are
// in) leaves FILE as it was and nothing beside it; the run ends as it would.
TEST(Report, NotWrittenWholeLeavesTheOldOne) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(5, rec(110)));
  testing::write_file(dir.file("REP.JSON"), "old report");
  const long long lines = 5 * static_cast<long long>(e2e::kWorkedLine.size());
  auto r = testing::run_program(testing::ravelog_fault_path(), {"--report=REP.JSON", "IN.LOG", "OUT.TXT"},
                                {.env = {"RAVELOG_FAULTS=disk_bytes=" + std::to_string(lines + 100)},
                                 .cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(e2e::after_banner(r), e2e::summary(5) + "Could not write report file\r\n");
  EXPECT_EQ(read_file(dir.file("REP.JSON")), "old report");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), times(5, e2e::kWorkedLine));
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT", "REP.JSON"}));
}

// A report named as the input or the output, however spelled, is refused
// before anything is read or written, as a report that cannot be made.
TEST(Report, NameOfTheInputOrOutputRefused) {
  const struct {
    const char* report;
    bool check;
    const char* message;
  } cases[] = {
      {"IN.LOG", false, "Could not open/create report file: it is the input file"},
      {"in.log", false, "Could not open/create report file: it is the input file"},
      {"LINK.LOG", false, "Could not open/create report file: it is the input file"},
      {"IN.LOG", true, "Could not open/create report file: it is the input file"},
      {"OUT.TXT", false, "Could not open/create report file: it is the output file"},
      {"./out.txt", false, "Could not open/create report file: it is the output file"},
      {"NOWHERE/REP.JSON", false, "Could not open/create report file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(2, rec(110)));
    testing::make_hard_link(dir.file("IN.LOG"), dir.file("LINK.LOG"));
    testing::write_file(dir.file("OUT.TXT"), "old\r\n");
    const std::string log = read_file(dir.file("IN.LOG"));
    std::vector<std::string> words = {std::string("--report=") + c.report, "IN.LOG"};
    if (c.check) words.insert(words.begin(), "--check"); else words.push_back("OUT.TXT");
    auto r = e2e::run_in(dir, words);
    EXPECT_EQ(r.exit_code, 2) << c.report;
    EXPECT_EQ(e2e::after_banner(r), std::string(c.message) + "\r\n") << c.report;
    EXPECT_EQ(read_file(dir.file("IN.LOG")), log) << c.report;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old\r\n") << c.report;
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"IN.LOG", "LINK.LOG", "OUT.TXT"})) << c.report;
  }
}

}  // namespace
}  // namespace ravelog
