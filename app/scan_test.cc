// The backward scan as a user meets it: logs made by the fixture writer,
// translated by the built program, exit code, console and output compared.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/e2e_support.h"
#include "app/log_record.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using e2e::times;
using testing::read_file;
using testing::TempDir;

std::string report(long count, long position, int version, const char* shown = nullptr) {
  char number[16];
  std::snprintf(number, sizeof number, "%4d", version);
  char text[200];
  std::snprintf(text, sizeof text,
                "Input file position: %8ld\r\nReported version #: %s\r\n"
                "Wrong version of MORVEN for this logfile\r\n",
                position, shown ? shown : number);
  return summary(count) + text;
}

struct ScanCase {
  const char* name;
  std::string description;
  long junk;
  std::string output;
  std::string console;
  int exit_code;
};

TEST(Scan, TranslatesFromTheLastRecordToTheFirst) {
  const std::string five = times(5, rec(110));
  const ScanCase cases[] = {
      {"worked example", five, 0, times(5, kWorkedLine), summary(5), 0},
      {"empty log", "", 0, "", summary(0), 0},
      {"one record", rec(110), 0, kWorkedLine, summary(1), 0},
      {"newest first",
       rec(110, "A", "m1", "l1") + rec(111, "B", "m2", "l2", "2001-12-31", "23:59:59"), 0,
       "20011231 23:59:59 B m2 l2\r\n19960314 09:05:07 A m1 l1\r\n", summary(2), 0},
      {"bad version 7 after two valid records",
       rec(110) + rec(110) + rec(7) + rec(110) + rec(110), 0, times(2, kWorkedLine),
       report(2, 664, 7), 4},
      {"bad first record", rec(99) + rec(110) + rec(110), 0, times(2, kWorkedLine),
       report(2, 2, 99), 4},
      {"bad last record", rec(110) + rec(110) + rec(-1), 0, "", report(0, 664, -1), 4},
      {"versions 100 and 120 pass", rec(100) + rec(120), 0, times(2, kWorkedLine), summary(2), 0},
      {"version 121 stops", rec(121), 0, "", report(0, 2, 121), 4},
      {"1,000 bytes: three records after 7 junk bytes", times(3, rec(110)), 7,
       times(3, kWorkedLine), report(3, -324, 0), 4},
      {"shorter than a record", "", 100, "", report(0, -231, 0), 4},
      {"a version too wide for its field is shown whole", "raw 10 27\n", 0, "",
       report(0, 2, 10000, "10000"), 4},
      {"so is a negative one", "raw 18 FC\n", 0, "", report(0, 2, -1000, "-1000"), 4},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.description, c.junk);
    auto r = run_in(dir, {"IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(after_banner(r), c.console) << c.name;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), c.output) << c.name;
  }
}

TEST(Scan, WritesEachFieldAsTheLineLayoutSays) {
  const std::string s13(13, 's'), m48(48, 'm'), l256(256, 'l');
  const struct {
    const char* name;
    std::string record;
    std::string line;
  } cases[] = {
      {"empty texts keep their blanks", rec(110, "", "", ""), "19960314 09:05:07   \r\n"},
      {"full-width texts", rec(110, s13, m48, l256),
       "19960314 09:05:07 " + s13 + " " + m48 + " " + l256 + "\r\n"},
      {"short text cut at its first NUL", rec(110, "ab\\0cd"), "19960314 09:05:07 ab Disk check Backup finished without errors\r\n"},
      {"restored NUL ends the text", rec(110, "N", "ab\\0cd", "x\\0y"), "19960314 09:05:07 N ab x\r\n"},
      {"control and high bytes pass", rec(110, "\\x01\\r\\n\\xff", "\\t\\x80\\x9a", "\\xe9\\x7f"),
       "19960314 09:05:07 \x01\r\n\xff \t\x80\x9a \xe9\x7f\r\n"},
      {"time edges", rec(110, "A", "B", "C", "1996-03-14", "23:59:59"), "19960314 23:59:59 A B C\r\n"},
      {"minute 5 and hour 100", rec(110, "A", "B", "C", "1996-03-14", "100:05:00"),
       "19960314 **:05:00 A B C\r\n"},
      {"negative time", rec(110, "A", "B", "C", "1996-03-14", "-1:-10:7"),
       "19960314 -1:**:07 A B C\r\n"},
      {"odd dates pass unchecked", rec(110, "A", "B", "C", "65535-13-300", "00:00:00"),
       ">3351344 00:00:00 A B C\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.record);
    auto r = run_in(dir, {"IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), c.line) << c.name;
  }
}

TEST(Scan, AppendsAfterTextTheOutputAlreadyHolds) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  testing::write_file(dir.file("OUT.TXT"), "old text\r\nno line end");
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old text\r\nno line end" + kWorkedLine);
}

TEST(Scan, AnotherKeyRestoresTextsScrambledWithIt) {
  TempDir dir;
  const std::string key = "ZYXWVUTSRQPONMLKJIHGFEDCBA!";
  testing::write_file(dir.file("d.txt"), rec(110));
  ASSERT_EQ(testing::run_program(testing::tool_path("mklog"),
                                 {"--key", key, dir.file("d.txt"), dir.file("IN.LOG")})
                .exit_code,
            0);
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"}, {.env = {"RAVELOG_SCRAMBLE_KEY=" + key}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), kWorkedLine);
  auto wrong = run_in(dir, {"IN.LOG", "OTHER.TXT"});
  EXPECT_EQ(wrong.exit_code, 0);
  EXPECT_NE(read_file(dir.file("OTHER.TXT")), kWorkedLine);
}

// Another program writes the output while a slow run is under way (each
// read of the log takes a while): the run's later lines go after what the
// other one wrote, at the file's end as it is then, so its text survives
// whole, also when the disk then fills up and the run cuts its last line
// back; and an output emptied meanwhile (a log rotation) takes the rest of
// the lines from its start, with no gap of zeros before them.
TEST(Scan, WritesGoToTheOutputsEndAsOthersLeaveIt) {
  // Lines of 339 bytes: the first 1 MiB of them goes out during the first
  // block of 3,168 records, the rest at least one slow read later.
  const std::string line = "19960314 09:05:07 " + std::string(13, 's') + " " +
                           std::string(48, 'm') + " " + std::string(256, 'l') + "\r\n";
  const int kRecords = 4 * kBlockRecords;
  const std::string other = "another program's line\r\n";
  const struct {
    const char* name;
    bool empty_it;  // else append to it
    std::string faults;
  } cases[] = {
      {"another writer", false, ""},
      {"a rotation", true, ""},
      {"another writer, then a full disk", false, ",disk_bytes=" + std::to_string(3 << 19)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"),
             times(kRecords, rec(110, std::string(13, 's'), std::string(48, 'm'),
                                 std::string(256, 'l'))));
    const std::string out = dir.file("OUT.TXT");
    testing::RunResult r;
    std::string got;
    // On a loaded machine the other writer may get its turn only after the
    // run's last write, which shows nothing either way: then the run is made
    // again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      testing::write_file(out, "");
      std::thread writer([&] {
        for (int n = 0; n < 20000 && std::filesystem::file_size(out) == 0; ++n)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (c.empty_it) {
          std::filesystem::resize_file(out, 0);
        } else {
          std::ofstream(out, std::ios::binary | std::ios::app) << other;
        }
      });
      r = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                               {.env = {"RAVELOG_FAULTS=read_delay_ms=300" + c.faults},
                                .cwd = dir.path()});
      writer.join();
      got = read_file(out);
      bool late = c.empty_it ? got.empty()
                             : got.size() >= other.size() &&
                                   got.compare(got.size() - other.size(), other.size(), other) == 0;
      if (!late) break;
    }
    const std::size_t at = c.empty_it ? 0 : got.find(other);
    EXPECT_NE(at, std::string::npos) << c.name;
    if (at == std::string::npos) continue;
    const std::size_t before = at / line.size();
    const std::size_t after = (got.size() - at - (c.empty_it ? 0 : other.size())) / line.size();
    EXPECT_GT(after, 0u) << c.name;
    if (c.empty_it) {
      EXPECT_LT(after, static_cast<std::size_t>(kRecords)) << c.name;
      EXPECT_TRUE(got == times(static_cast<int>(after), line)) << c.name;
    } else {
      EXPECT_GT(before, 0u) << c.name;
      EXPECT_TRUE(got == times(static_cast<int>(before), line) + other +
                             times(static_cast<int>(after), line))
          << c.name;
    }
    if (c.faults.empty()) {
      EXPECT_EQ(r.exit_code, 0) << c.name;
      EXPECT_EQ(after_banner(r), summary(kRecords)) << c.name;
      if (!c.empty_it) {
        EXPECT_EQ(before + after, static_cast<std::size_t>(kRecords)) << c.name;
      }
    } else {
      EXPECT_EQ(r.exit_code, 2) << c.name;
      EXPECT_EQ(after_banner(r), summary(static_cast<long>(before + after)) +
                                     "Could not write to log file\r\n")
          << c.name;
    }
  }
}

// A log over 4 GiB, sparse: valid records at its end, a hole of zeros
// before them, so the scan stops at a version 0 whose position needs ten
// digits, shown whole.
TEST(Scan, LogOver4GiB) {
  TempDir dir;
  const int kRecords = 40;
  make_log(dir.file("TAIL.LOG"), "generate 40 7\n");
  const std::string tail = read_file(dir.file("TAIL.LOG"));
  ASSERT_EQ(tail.size(), 331u * kRecords);
  auto small = run_in(dir, {"TAIL.LOG", "TAIL.TXT"});
  ASSERT_EQ(small.exit_code, 0);

  const long long size = 4608LL << 20;  // 4.5 GiB
  testing::write_file(dir.file("IN.LOG"), "");
  std::filesystem::resize_file(dir.file("IN.LOG"), static_cast<std::uintmax_t>(size));
  {
    std::fstream log(dir.file("IN.LOG"), std::ios::in | std::ios::out | std::ios::binary);
    log.seekp(size - static_cast<long long>(tail.size()));
    log.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(log.good());
  }
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == read_file(dir.file("TAIL.TXT")));
  const long long bad = size - 331LL * (kRecords + 1) + 2;
  EXPECT_EQ(after_banner(r), summary(kRecords) + "Input file position: " + std::to_string(bad) +
                                 "\r\nReported version #:    0\r\n"
                                 "Wrong version of MORVEN for this logfile\r\n");
}

}  // namespace
}  // namespace ravelog
