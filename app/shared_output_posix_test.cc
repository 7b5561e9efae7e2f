// An output shared with other writers, as a user meets it: another program
// appending lines while a run writes, and two runs on one output at once.
// Whatever the others write stays in the file, whole, and so does every line
// of every run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"
#include "app/log_record.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

// The lines of text, each with its end: CR LF for a run's, LF for the
// other writer's.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(from, end + 1 - from));
    from = end + 1;
  }
  return lines;
}

// How often each line stands in text.
std::map<std::string, int> tally(const std::string& text) {
  std::map<std::string, int> counts;
  for (const auto& line : lines_of(text)) ++counts[line];
  return counts;
}

// A program that appends "WRITER n" lines to a file, one write each, as
// fast as it can until told to stop; it counts what it wrote.
struct Writer {
  std::atomic<bool> stop{false};
  int written = 0;
  std::thread thread;

  explicit Writer(const std::string& path) {
    thread = std::thread([this, path] {
      int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
      if (fd < 0) return;
      while (!stop.load()) {
        char line[32];
        int n = std::snprintf(line, sizeof line, "WRITER %09d\n", written);
        if (::write(fd, line, static_cast<std::size_t>(n)) != n) break;
        ++written;
      }
      ::close(fd);
    });
  }
  void finish() {
    stop = true;
    thread.join();
  }
};

// Another program appends lines during runs of every length, to a named
// output and to a `-` output appended to: none of its lines is lost or torn,
// and every line of the run is there, whole. (The space reserved for the
// run's writes was once given back by a cut at the size looked at a moment
// before, which cut off what the other program had appended meanwhile.)
TEST(SharedOutputPosix, AnotherProgramsLinesAreNeverCut) {
  for (std::int64_t records : {std::int64_t{50}, 3 * kBlockRecords + 7, std::int64_t{40000}}) {
    for (bool standard : {false, true}) {
      const std::string name = std::to_string(records) + (standard ? " to -" : " named");
      TempDir dir;
      e2e::make_log(dir.file("IN.LOG"), "generate " + std::to_string(records) + " 3\n");
      auto plain = e2e::run_in(dir, {"IN.LOG", "PLAIN.TXT"});
      ASSERT_EQ(plain.exit_code, 0);
      const std::string out = dir.file("OUT.TXT");
      testing::write_file(out, "");
      Writer writer(out);
      testing::RunOptions options;
      if (standard) {
        options.out_file = out;
        options.out_append = true;
      }
      auto r = e2e::run_in(dir, {"IN.LOG", standard ? "-" : "OUT.TXT"}, options);
      writer.finish();
      EXPECT_EQ(r.exit_code, 0) << name;
      std::map<std::string, int> want = tally(read_file(dir.file("PLAIN.TXT")));
      for (int n = 0; n < writer.written; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "WRITER %09d\n", n);
        ++want[line];
      }
      const std::string got = read_file(out);
      EXPECT_EQ(got.find('\0'), std::string::npos) << name;
      EXPECT_TRUE(tally(got) == want) << name << ": " << writer.written << " lines of the writer";
    }
  }
}

// Two runs on one output at once, on a disk that keeps locks: a named run
// with a `-` run appending to the same file, and two `-` runs. Both end as
// they would alone, and every line of both is in the file, whole.
TEST(SharedOutputPosix, TwoRunsAtOnceKeepEveryLine) {
  const int kRecords = 40000;
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate " + std::to_string(kRecords) + " 9\n");
  auto plain = e2e::run_in(dir, {"IN.LOG", "PLAIN.TXT"});
  ASSERT_EQ(plain.exit_code, 0);
  std::map<std::string, int> want = tally(read_file(dir.file("PLAIN.TXT")));
  for (auto& entry : want) entry.second *= 2;
  for (bool both_standard : {false, true}) {
    const std::string out = dir.file("O.TXT");
    testing::write_file(out, "");
    testing::RunOptions appending;
    appending.out_file = out;
    appending.out_append = true;
    testing::RunResult first, second;
    std::thread other([&] {
      first = e2e::run_in(dir, {"IN.LOG", both_standard ? "-" : "O.TXT"},
                          both_standard ? appending : testing::RunOptions{});
    });
    second = e2e::run_in(dir, {"IN.LOG", "-"}, appending);
    other.join();
    const char* name = both_standard ? "two - runs" : "a named run and a - run";
    EXPECT_EQ(first.exit_code, 0) << name;
    EXPECT_EQ(second.exit_code, 0) << name;
    const std::string got = read_file(out);
    EXPECT_EQ(got.find('\0'), std::string::npos) << name;
    EXPECT_TRUE(tally(got) == want) << name;
  }
}

// On a file system that keeps no locks (the substitute host answers every
// hold so), a run holds its output by a lock file in its folder while it
// runs:
// a second run started meanwhile is refused, naming the first run's lock
// file and process, and writes nothing; the first run's lines are all
// there and its lock file is gone once it ends.
TEST(SharedOutputPosix, WithoutLocksALockFileKeepsASecondRunOut) {
  const int kRecords = 3 * kBlockRecords;
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate " + std::to_string(kRecords) + " 4\n");
  auto plain = e2e::run_in(dir, {"IN.LOG", "PLAIN.TXT"});
  ASSERT_EQ(plain.exit_code, 0);
  testing::write_file(dir.file("OUT.TXT"), "");
  const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
  testing::RunResult first;
  std::thread slow([&] {
    first = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                                 {.env = {"RAVELOG_FAULTS=no_locks=1,read_delay_ms=150"},
                                  .cwd = dir.path()});
  });
  std::string held;
  for (int n = 0; n < 5000 && held.empty(); ++n) {
    if (testing::file_exists(dir.file(lock))) held = read_file(dir.file(lock));
    if (held.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto second = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "out.txt"},
                                     {.env = {"RAVELOG_FAULTS=no_locks=1"}, .cwd = dir.path()});
  slow.join();
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held.substr(held.find(' ')), " " + testing::machine_name() + "\n");
  EXPECT_EQ(second.exit_code, 2);
  EXPECT_EQ(e2e::after_banner(second),
            "Could not open/create log file: it is in use by another run (lock file " + lock +
                ": " + held.substr(0, held.size() - 1) + ")\r\n");
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == read_file(dir.file("PLAIN.TXT")));
  EXPECT_FALSE(testing::file_exists(dir.file(lock)));
}

// A lock file found at the start: one a killed run of this machine left is
// taken over, and the run ends as ever, its lock file removed at every end;
// a live run's, or another machine's, refuses the run and stays.
TEST(SharedOutputPosix, WithoutLocksALockFileFoundAtTheStart) {
  const std::string here = testing::machine_name();
  const struct {
    const char* name;
    std::string lock;     // the lock file's text at the start; empty: none
    std::string log;
    std::string faults;
    int exit_code;
    bool refused;
  } cases[] = {
      {"none, the log's start", "", "generate 40 1\n", "", 0, false},
      {"none, a bad version", "", "generate 5 1\n" + e2e::rec(7) + "generate 5 2\n", "", 4, false},
      {"none, a failed read", "", "generate 4000 1\n", ",read_fail_at=1000000", 3, false},
      {"none, a full disk", "", "generate 4000 1\n", ",disk_bytes=5000", 2, false},
      {"none, a stop", "", "generate 4000 1\n", ",interrupt_signal=15", -1, false},
      {"a killed run's of this machine", "999999999 " + here + "\n", "generate 40 1\n", "", 0,
       false},
      {"a live run's of this machine", std::to_string(::getpid()) + " " + here + "\n",
       "generate 40 1\n", "", 2, true},
      {"another machine's", "4242 elsewhere.example\n", "generate 40 1\n", "", 2, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), c.log);
    testing::write_file(dir.file("OUT.TXT"), "");
    const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
    if (!c.lock.empty()) testing::write_file(dir.file(lock), c.lock);
    auto r = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                                  {.env = {"RAVELOG_FAULTS=no_locks=1" + c.faults},
                                   .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.err;
    if (c.refused) {
      std::string text = c.lock.substr(0, c.lock.size() - 1);
      EXPECT_EQ(e2e::after_banner(r),
                "Could not open/create log file: it is in use by another run (lock file " +
                    lock + ": " + text + ")\r\n")
          << c.name;
      EXPECT_EQ(read_file(dir.file(lock)), c.lock) << c.name;
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), "") << c.name;
    } else {
      EXPECT_FALSE(testing::file_exists(dir.file(lock))) << c.name;
    }
  }
}

// Where a write may not be one step, a block that another program's bytes
// got among ends the run as a failed write, its lines not counted.
TEST(SharedOutputPosix, WithoutLocksABlockThatDidNotLandAsWrittenFails) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate " + std::to_string(3 * kBlockRecords) + " 5\n");
  // The first write is the lock file's.
  for (int nth : {2, 3}) {
    testing::write_file(dir.file("OUT.TXT"), "");
    auto r = testing::run_program(
        testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
        {.env = {"RAVELOG_FAULTS=no_locks=1,processors=1,foreign_write_nth=" + std::to_string(nth)},
         .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 2) << nth;
    EXPECT_EQ(e2e::after_banner(r), e2e::summary((nth - 2) * kBlockRecords) +
                                        "Could not write to log file: another program wrote "
                                        "into it\r\n")
        << nth;
    EXPECT_FALSE(testing::file_exists(dir.file(testing::lock_file_of(dir.file("OUT.TXT"))))) << nth;
  }
}

}  // namespace
}  // namespace ravelog
