// Lock files as runs meet them on a file system that keeps no locks (the
// substitute answers every hold so): one lock for every name of a file,
// a stale lock taken over by exactly one of the runs that find it, a lock
// never found empty while it is being made, an empty one left long ago
// taken over, and another's text shown as printable characters only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

// A run over the substitute without locks in dir, with more faults.
testing::RunResult run_without_locks(const TempDir& dir, const std::vector<std::string>& words,
                                     const std::string& faults = "") {
  return testing::run_program(testing::ravelog_fault_path(), words,
                              {.env = {"RAVELOG_FAULTS=no_locks=1" + faults},
                               .cwd = dir.path(),
                               .kill_after_seconds = 60});
}

// The refusal a run gets from the lock file named lock holding text.
std::string refusal(const std::string& lock, const std::string& text) {
  return "Could not open/create log file: it is in use by another run (lock file " + lock + ": " +
         text + ")\r\n";
}

// While a slow run holds OUT.TXT, a run on another name of the same file (a
// hard link, a symbolic link) is refused by the same lock file and writes
// nothing; the first run's lines are all there, once.
TEST(LockFilePosix, EveryNameOfAFileIsOneLock) {
  for (const bool hard : {true, false}) {
    const char* name = hard ? "a hard link" : "a symbolic link";
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), "generate 40 4\n");
    ASSERT_EQ(e2e::run_in(dir, {"IN.LOG", "PLAIN.TXT"}).exit_code, 0);
    testing::write_file(dir.file("OUT.TXT"), "");
    if (hard) {
      testing::make_hard_link(dir.file("OUT.TXT"), dir.file("OTHER.TXT"));
    } else {
      ASSERT_EQ(::symlink("OUT.TXT", dir.file("OTHER.TXT").c_str()), 0);
    }
    const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
    testing::RunResult first;
    std::thread slow([&] {
      first = run_without_locks(dir, {"IN.LOG", "OUT.TXT"}, ",read_delay_ms=300");
    });
    std::string held;
    for (int n = 0; n < 5000 && held.empty(); ++n) {
      if (testing::file_exists(dir.file(lock))) held = read_file(dir.file(lock));
      if (held.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto second = run_without_locks(dir, {"IN.LOG", "OTHER.TXT"});
    slow.join();
    ASSERT_FALSE(held.empty()) << name;
    EXPECT_EQ(second.exit_code, 2) << name;
    EXPECT_EQ(e2e::after_banner(second), refusal(lock, held.substr(0, held.size() - 1))) << name;
    EXPECT_EQ(first.exit_code, 0) << name;
    EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == read_file(dir.file("PLAIN.TXT"))) << name;
    EXPECT_FALSE(testing::file_exists(dir.file(lock))) << name;
  }
}

// A stale lock (a killed run's of this machine) found by two runs started
// together, again and again: exactly one takes it over and translates the
// log, the other is refused naming the winner, and nothing of the taking
// over is left. Also where no file can be put in place whole (no second
// names), so each lock is made where it stands.
TEST(LockFilePosix, OfTwoRunsThatFindAStaleLockExactlyOneTakesItOver) {
  const std::string here = testing::machine_name();
  TempDir plain;
  e2e::make_log(plain.file("IN.LOG"), "generate 40 4\n");
  ASSERT_EQ(e2e::run_in(plain, {"IN.LOG", "PLAIN.TXT"}).exit_code, 0);
  const std::string lines = read_file(plain.file("PLAIN.TXT"));
  for (const char* more : {"", ",no_links=1"}) {
    for (int round = 0; round < 8; ++round) {
      const std::string name = std::string(more) + " round " + std::to_string(round);
      TempDir dir;
      e2e::make_log(dir.file("IN.LOG"), "generate 40 4\n");
      testing::write_file(dir.file("OUT.TXT"), "");
      const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
      testing::write_file(dir.file(lock), "999999999 " + here + "\n");
      const std::string faults = std::string(more) + ",read_delay_ms=50";
      testing::RunResult runs[2];
      std::thread other([&] { runs[1] = run_without_locks(dir, {"IN.LOG", "OUT.TXT"}, faults); });
      runs[0] = run_without_locks(dir, {"IN.LOG", "OUT.TXT"}, faults);
      other.join();
      const int winners = (runs[0].exit_code == 0) + (runs[1].exit_code == 0);
      ASSERT_EQ(winners, 1) << name << ": " << runs[0].out << runs[1].out;
      const testing::RunResult& lost = runs[0].exit_code == 0 ? runs[1] : runs[0];
      EXPECT_EQ(lost.exit_code, 2) << name;
      // Refused by the winner's lock: "PID HOST" of a live run of this machine.
      const std::string said = e2e::after_banner(lost);
      const std::string start = refusal(lock, "").substr(0, refusal(lock, "").size() - 3);
      const std::string end = " " + here + ")\r\n";
      EXPECT_EQ(said.substr(0, start.size()), start) << name;
      EXPECT_TRUE(said.size() > start.size() + end.size() &&
                  said.substr(said.size() - end.size()) == end)
          << name << ": " << said;
      EXPECT_EQ(said.find("999999999"), std::string::npos) << name << ": " << said;
      EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == lines) << name;
      EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
          << name;
    }
  }
}

// A lock file found empty: one older than a minute (a run killed between
// making it and writing it, under the scheme of earlier versions or
// another program's) is taken over; a younger one may be a run writing it
// now, and refuses the run. A lock file's text of control characters
// reaches the console as question marks.
TEST(LockFilePosix, AnEmptyLockAndOneOfControlCharacters) {
  const struct {
    const char* name;
    std::string text;
    int minutes_old;
    int exit_code;
    std::string shown;  // the text in the refusal
  } cases[] = {
      {"empty, two minutes old", "", 2, 0, ""},
      {"empty, new", "", 0, 2, ""},
      {"escape sequences", "\x1b[2J\x1b]0;pwned\x07 4242 elsewhere\r\x1b[1A\n", 0, 2,
       "?[2J?]0;pwned? 4242 elsewhere"},
      {"bytes past ASCII", "4242 caf\xc3\xa9\x9b\n", 0, 2, "4242 caf???"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), "generate 40 1\n");
    testing::write_file(dir.file("OUT.TXT"), "");
    const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
    testing::write_file(dir.file(lock), c.text);
    if (c.minutes_old > 0) {
      const std::time_t then = std::time(nullptr) - 60 * c.minutes_old;
      struct utimbuf times = {then, then};
      ASSERT_EQ(::utime(dir.file(lock).c_str(), &times), 0);
    }
    auto r = run_without_locks(dir, {"IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    if (c.exit_code == 0) {
      EXPECT_FALSE(testing::file_exists(dir.file(lock))) << c.name;
    } else {
      EXPECT_EQ(e2e::after_banner(r), refusal(lock, c.shown)) << c.name;
      EXPECT_EQ(read_file(dir.file(lock)), c.text) << c.name;
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), "") << c.name;
    }
  }
}

// A run killed while it makes its lock file (the substitute kills it at
// the lock's write, its first) leaves no lock file, empty or not, to keep
// the next run out: only its own new file, which the next run removes.
TEST(LockFilePosix, ARunKilledWhileItTakesItsLockLeavesNoLock) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate 40 1\n");
  testing::write_file(dir.file("OUT.TXT"), "");
  const std::string lock = testing::lock_file_of(dir.file("OUT.TXT"));
  auto killed = run_without_locks(dir, {"IN.LOG", "OUT.TXT"}, ",kill_at_write=1");
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_FALSE(testing::file_exists(dir.file(lock)));
  auto next = run_without_locks(dir, {"IN.LOG", "OUT.TXT"});
  EXPECT_EQ(next.exit_code, 0) << next.out;
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}));
}

}  // namespace
}  // namespace ravelog
