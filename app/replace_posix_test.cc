// An output made anew (--replace) on POSIX files: the permission bits it
// keeps, the new file while the run is under way (beside the output,
// readable by its owner alone, the named output held all the while), a
// real stop and a full disk, which leave the old output as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/files_posix.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using e2e::times;
using testing::link_text;
using testing::read_file;
using testing::stat_of;
using testing::TempDir;
using testing::write_file;

const std::string kOld = "old line\r\n";
const std::string kOldKept =
    "The old log file is kept as it was: no line of this run went into it\r\n";

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The old file's bits, whatever they are; a new output's are those a run
// without --replace gives a new output.
TEST(ReplacePosix, ThePermissionBitsAreKept) {
  for (mode_t mode : {0600, 0640, 0604, 0664, 0755}) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("OUT.TXT"), kOld);
    ASSERT_EQ(::chmod(dir.file("OUT.TXT").c_str(), mode), 0);
    auto r = run_in(dir, {"--replace", "IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 0) << std::oct << mode;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), kWorkedLine) << std::oct << mode;
    EXPECT_EQ(mode_of(dir.file("OUT.TXT")), mode) << std::oct << mode;
  }
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  ASSERT_EQ(run_in(dir, {"IN.LOG", "PLAIN.TXT"}).exit_code, 0);
  ASSERT_EQ(run_in(dir, {"--replace", "IN.LOG", "NEW.TXT"}).exit_code, 0);
  EXPECT_EQ(mode_of(dir.file("NEW.TXT")), mode_of(dir.file("PLAIN.TXT")));
}

// Runs --replace over a FIFO named as the input, OUT.TXT holding kOld: once
// the run's new file is there (the run then waits for the log), during()
// is called with its name and the run's process number; then the log's
// bytes go in and the FIFO is closed, unless during() answers false.
testing::RunResult run_while(const TempDir& dir, const std::string& log,
                             const std::function<bool(const std::string&, pid_t)>& during) {
  write_file(dir.file("OUT.TXT"), kOld);
  EXPECT_EQ(::mkfifo(dir.file("PIPE.LOG").c_str(), 0600), 0);
  std::thread writer([&] {
    // Gives up after a while, so a run that never gets that far fails the
    // test instead of hanging it.
    int fd = -1;
    for (int i = 0; i < 2000 && fd < 0; ++i) {
      fd = ::open(dir.file("PIPE.LOG").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    std::string temp;
    for (int i = 0; i < 2000 && temp.empty(); ++i) {
      for (const std::string& name : testing::names_in(dir.path()))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") temp = name;
      if (temp.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // OUT.TXT.PID@HOST.tmp
    const pid_t pid = temp.empty() ? 0 : std::atoi(temp.c_str() + std::string("OUT.TXT.").size());
    if (!temp.empty() && during(temp, pid)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      for (std::size_t done = 0; done < log.size();) {
        ssize_t n = ::write(fd, log.data() + done, log.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
  });
  auto r = run_in(dir, {"--replace", "PIPE.LOG", "OUT.TXT"},
                  {.env = {"TMPDIR=" + dir.path()}, .kill_after_seconds = 30});
  writer.join();
  return r;
}

// While the run is under way its new file stands beside the output,
// readable and writable by its owner alone, and the named output is held:
// a second run, with --replace or without, is refused and changes nothing.
TEST(ReplacePosix, TheNewFileIsPrivateAndTheOutputHeldUntilTheEnd) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(3, rec(110)));
  const std::string log = read_file(dir.file("IN.LOG"));
  bool seen = false;
  auto r = run_while(dir, log, [&](const std::string& temp, pid_t pid) {
    seen = true;
    EXPECT_EQ(temp, "OUT.TXT." + std::to_string(pid) + "@" + testing::machine_name() + ".tmp");
    EXPECT_EQ(mode_of(dir.file(temp)), 0600u);
    for (bool replace : {false, true}) {
      std::vector<std::string> words = {"IN.LOG", "OUT.TXT"};
      if (replace) words.insert(words.begin(), "--replace");
      auto second = run_in(dir, words);
      EXPECT_EQ(second.exit_code, 2) << replace;
      EXPECT_EQ(after_banner(second),
                "Could not open/create log file: it is in use by another run\r\n")
          << replace;
    }
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld);
    return true;
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(3));
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), times(3, kWorkedLine));
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"IN.LOG", "OUT.TXT", "PIPE.LOG"}));
}

// Stopped by a real signal while its new file is made: the run ends as
// stopped, the old output as it was (which it says), the new file gone.
TEST(ReplacePosix, AStopLeavesTheOldOutput) {
  for (int stop : testing::stop_signals()) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    auto r = run_while(dir, "", [&](const std::string&, pid_t pid) {
      EXPECT_EQ(::kill(pid, stop), 0);
      return false;
    });
    EXPECT_TRUE(testing::ended_by_stop(r, stop)) << stop;
    EXPECT_EQ(after_banner(r), summary(0) + kOldKept + "Translation interrupted\r\n") << stop;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld) << stop;
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"IN.LOG", "OUT.TXT", "PIPE.LOG"}))
        << stop;
  }
}

// A disk that takes fewer bytes than the lines (the file size limit of the
// process): the write fails and the old output, larger than the limit, is
// as it was, and the run says so.
TEST(ReplacePosix, AFullDiskLeavesTheOldOutput) {
  const std::string old = times(20, kOld);
  for (long room : {0L, 1L, static_cast<long>(2 * kWorkedLine.size()) + 3}) {
#if defined(__SANITIZE_THREAD__)
    // The thread checker's own start-up dies of a limit of no bytes.
    if (room == 0) continue;
#endif
    TempDir dir;
    make_log(dir.file("IN.LOG"), times(5, rec(110)));
    write_file(dir.file("OUT.TXT"), old);
    auto r = run_in(dir, {"--replace", "IN.LOG", "OUT.TXT"}, {.file_size_limit = room});
    EXPECT_EQ(r.exit_code, 2) << room;
    EXPECT_EQ(after_banner(r),
              summary(room / static_cast<long>(kWorkedLine.size())) + kOldKept +
                  "Could not write to log file\r\n")
        << room;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), old) << room;
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
        << room;
  }
}

// An output named by a link, in its forms: the new file goes beside the
// file it leads to and takes that one's place; the link stays as it was,
// and nothing is left beside either.
TEST(ReplacePosix, ALinkIsFollowedAndStays) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, text
    std::string target;
  } cases[] = {
      {"beside it", {{"OUT.TXT", "REAL.TXT"}}, "REAL.TXT"},
      {"into a folder", {{"OUT.TXT", "SUB/REAL.TXT"}}, "SUB/REAL.TXT"},
      {"out of a folder", {{"SUB/OUT.TXT", "../REAL.TXT"}}, "REAL.TXT"},
      {"a link to a link", {{"OUT.TXT", "SUB/MID.TXT"}, {"SUB/MID.TXT", "REAL.TXT"}},
       "SUB/REAL.TXT"},
      {"a whole path", {{"OUT.TXT", ""}}, "SUB/REAL.TXT"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::make_folder(dir.file("SUB"));
    make_log(dir.file("IN.LOG"), times(2, rec(110)));
    write_file(dir.file(c.target), kOld);
    for (const auto& [name, text] : c.links) {
      const std::string to = text.empty() ? dir.file(c.target) : text;
      ASSERT_EQ(::symlink(to.c_str(), dir.file(name).c_str()), 0) << c.name;
    }
    const std::vector<std::string> top = testing::names_in(dir.path());
    const std::vector<std::string> sub = testing::names_in(dir.file("SUB"));
    auto r = run_in(dir, {"--replace", "IN.LOG", c.links[0].first});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(after_banner(r), summary(2)) << c.name;
    EXPECT_EQ(read_file(dir.file(c.target)), times(2, kWorkedLine)) << c.name;
    for (const auto& [name, text] : c.links) {
      EXPECT_TRUE(S_ISLNK(stat_of(dir.file(name)).st_mode)) << c.name << ": " << name;
      EXPECT_EQ(link_text(dir.file(name)), text.empty() ? dir.file(c.target) : text) << c.name;
    }
    EXPECT_EQ(testing::names_in(dir.path()), top) << c.name;
    EXPECT_EQ(testing::names_in(dir.file("SUB")), sub) << c.name;
  }
}

// Where the file system keeps no locks, the lock file of an output named by
// a link is the lock file of the file it leads to, with --replace and
// without: another run's lock file there keeps this one out.
TEST(ReplacePosix, WithoutLocksALinksLockFileIsItsTargets) {
  for (bool replace : {false, true}) {
    TempDir dir;
    testing::make_folder(dir.file("SUB"));
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("SUB/REAL.TXT"), kOld);
    ASSERT_EQ(::symlink("SUB/REAL.TXT", dir.file("OUT.TXT").c_str()), 0);
    const std::string lock_name = testing::lock_file_of(dir.file("SUB/REAL.TXT"));
    write_file(dir.file("SUB/" + lock_name), "1 another-machine\n");
    std::vector<std::string> words = {"IN.LOG", "OUT.TXT"};
    if (replace) words.insert(words.begin(), "--replace");
    auto r = testing::run_program(testing::ravelog_fault_path(), words,
                                  {.env = {"RAVELOG_FAULTS=no_locks=1"}, .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 2) << replace;
    EXPECT_EQ(after_banner(r),
              "Could not open/create log file: it is in use by another run (lock file SUB/" +
                  lock_name + ": 1 another-machine)\r\n")
        << replace;
    EXPECT_EQ(read_file(dir.file("SUB/REAL.TXT")), kOld) << replace;
    std::vector<std::string> left = {"REAL.TXT", lock_name};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(testing::names_in(dir.file("SUB")), left) << replace;
  }
}

// The new file is the old one's owner's and group's, with its bits, as a
// plain run's lines would have been.
TEST(ReplacePosix, TheOwnerGroupAndModeAreKept) {
  const struct {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {{65534, 65534, 0640}, {0, 65534, 0600}, {65534, 0, 0604}, {65534, 65534, 02664}};
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("OUT.TXT"), kOld);
    ASSERT_EQ(::chown(dir.file("OUT.TXT").c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(dir.file("OUT.TXT").c_str(), c.mode), 0);
    auto r = run_in(dir, {"--replace", "IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 0) << std::oct << c.mode;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), kWorkedLine);
    const struct stat st = stat_of(dir.file("OUT.TXT"));
    EXPECT_EQ(st.st_uid, c.uid) << std::oct << c.mode;
    EXPECT_EQ(st.st_gid, c.gid) << std::oct << c.mode;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
  }
}

// A run that may not give a file to the old one's owner (a user other than
// the administrator, in a folder anyone may write) makes nothing and
// leaves the old output as it was; one that may, makes it anew.
TEST(ReplacePosix, WhereTheOwnerCannotBeKeptNothingIsWritten) {
  const uid_t nobody = 65534;
  for (bool theirs : {false, true}) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("OUT.TXT"), kOld);
    ASSERT_EQ(::chmod(dir.file("OUT.TXT").c_str(), 0666), 0);
    if (theirs) {
      ASSERT_EQ(::chown(dir.file("OUT.TXT").c_str(), nobody, nobody), 0);
    }
    auto r = run_in(dir, {"--replace", "IN.LOG", "OUT.TXT"}, {.uid = 65534, .gid = 65534});
    if (theirs) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), kWorkedLine);
      EXPECT_EQ(stat_of(dir.file("OUT.TXT")).st_uid, nobody);
    } else {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(after_banner(r),
                "Could not open/create log file: its owner and group cannot be kept\r\n");
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld);
      EXPECT_EQ(stat_of(dir.file("OUT.TXT")).st_uid, 0u);
    }
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
        << theirs;
  }
}

// Appends a line to path as a shell's `>>` does: opened, written, closed.
void append_line(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(fd);
}

std::string numbered(int i) { return "another program's line " + std::to_string(i) + "\r\n"; }

// Lines another program appends to the old output while the run is under
// way are carried into the new file, after the run's own: those that came
// before the end, and those that keep coming while the new file takes its
// place (each open of the old file then held back, and carried from it
// after the rename if it got there). Not one is lost, torn or written twice.
TEST(ReplacePosix, AnotherProgramsLinesAreCarried) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(3, rec(110)));
  const std::string log = read_file(dir.file("IN.LOG"));
  std::atomic<bool> ended{false};
  std::atomic<int> lines{0};
  std::thread appender;
  auto r = run_while(dir, log, [&](const std::string&, pid_t) {
    for (int i = 0; i < 100; ++i) append_line(dir.file("OUT.TXT"), numbered(lines++));
    appender = std::thread([&] {
      while (!ended) append_line(dir.file("OUT.TXT"), numbered(lines++));
    });
    return true;
  });
  ended = true;
  appender.join();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(3));
  const std::string out = read_file(dir.file("OUT.TXT"));
  ASSERT_EQ(out.substr(0, 3 * kWorkedLine.size()), times(3, kWorkedLine));
  // One held back at the replacement lands in the old file and is carried
  // from it after lines that came later went into the new one.
  std::vector<std::string> carried = e2e::lines_of(out.substr(3 * kWorkedLine.size()));
  ASSERT_EQ(carried.size(), static_cast<std::size_t>(lines.load()));
  std::vector<bool> seen(carried.size(), false);
  for (const std::string& line : carried) {
    const std::string head = "another program's line ";
    ASSERT_EQ(line.substr(0, head.size()), head) << line;
    const std::size_t i = std::stoul(line.substr(head.size()));
    ASSERT_LT(i, seen.size()) << line;
    ASSERT_EQ(line, numbered(static_cast<int>(i)));
    EXPECT_FALSE(seen[i]) << line;
    seen[i] = true;
  }
  EXPECT_EQ(carried.front(), numbered(0));
}

// Another program that has the output open for writing, when the run
// begins or while the new file is to take its place, keeps it: the run
// ends with 2, the old output holds what it held and what that program
// wrote, and nothing is left beside it.
TEST(ReplacePosix, AnotherProgramThatHasTheOutputOpenKeepsIt) {
  {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("OUT.TXT"), kOld);
    const int fd = ::open(dir.file("OUT.TXT").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    auto r = run_in(dir, {"--replace", "IN.LOG", "OUT.TXT"});
    ::close(fd);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(after_banner(r), "Could not open/create log file: another program has it open\r\n");
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld);
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}));
  }
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(2, rec(110)));
  int fd = -1;
  auto r = run_while(dir, read_file(dir.file("IN.LOG")), [&](const std::string&, pid_t) {
    fd = ::open(dir.file("OUT.TXT").c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(::write(fd, "theirs\r\n", 8), 8);
    return true;
  });
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r), summary(2) + kOldKept +
                                 "Could not write to log file: another program has it open\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld + "theirs\r\n");
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"IN.LOG", "OUT.TXT", "PIPE.LOG"}));
}

// Once the new file stands in the output's place, the output stays held
// until the run has ended: here while the run's report waits for room in a
// FIFO whose reader has not read yet, a second run is refused.
TEST(ReplacePosix, TheOutputStaysHeldUntilTheRunHasEnded) {
  TempDir dir;
  // Thousands of skipped ranges: a report larger than a FIFO holds.
  make_log(dir.file("IN.LOG"), times(2000, "junk 01\n" + times(2, rec(110))));
  write_file(dir.file("OUT.TXT"), kOld);
  ASSERT_EQ(::mkfifo(dir.file("REP.FIFO").c_str(), 0644), 0);
  const int reader = ::open(dir.file("REP.FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  testing::RunResult first;
  std::thread run([&] {
    first = run_in(dir, {"--resync", "--replace", "--report=REP.FIFO", "IN.LOG", "OUT.TXT"},
                   {.kill_after_seconds = 60});
  });
  int waiting = 0;
  for (int i = 0; i < 3000 && waiting == 0; ++i) {
    if (::ioctl(reader, FIONREAD, &waiting) != 0) waiting = 0;
    if (waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(waiting, 0) << "the report never came";
  EXPECT_EQ(read_file(dir.file("OUT.TXT")).substr(0, kWorkedLine.size()), kWorkedLine);
  auto second = run_in(dir, {"IN.LOG", "OUT.TXT"});
  EXPECT_EQ(second.exit_code, 2);
  EXPECT_EQ(after_banner(second), "Could not open/create log file: it is in use by another run\r\n");
  ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
  std::string report;
  char buf[65536];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(reader);
  run.join();
  EXPECT_EQ(first.exit_code, 4);
  EXPECT_NE(report.find("\"end\": \"log_start\""), std::string::npos);
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), times(4000, kWorkedLine));
}

// Where the system cannot tell whether another program has the output open
// (no leases there), --replace makes nothing.
TEST(ReplacePosix, WhereOthersCannotBeHeldBackNothingIsWritten) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  write_file(dir.file("OUT.TXT"), kOld);
  auto r = testing::run_program(testing::ravelog_fault_path(), {"--replace", "IN.LOG", "OUT.TXT"},
                                {.env = {"RAVELOG_FAULTS=no_leases=1"}, .cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r),
            "Could not open/create log file: another program's writes to it cannot be held "
            "back here\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld);
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}));
}

}  // namespace
}  // namespace ravelog
