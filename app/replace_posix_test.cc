// An output made anew (--replace) on POSIX files: the permission bits it
// keeps, the new file while the run is under way (beside the output,
// readable by its owner alone, the named output held all the while), a
// real stop and a full disk, which leave the old output as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"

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
using testing::write_file;

const std::string kOld = "old line\r\n";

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
// stopped, the old output as it was, the new file gone.
TEST(ReplacePosix, AStopLeavesTheOldOutput) {
  for (int stop : testing::stop_signals()) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    auto r = run_while(dir, "", [&](const std::string&, pid_t pid) {
      EXPECT_EQ(::kill(pid, stop), 0);
      return false;
    });
    EXPECT_TRUE(testing::ended_by_stop(r, stop)) << stop;
    EXPECT_EQ(after_banner(r), summary(0) + "Translation interrupted\r\n") << stop;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), kOld) << stop;
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"IN.LOG", "OUT.TXT", "PIPE.LOG"}))
        << stop;
  }
}

// A disk that takes fewer bytes than the lines (the file size limit of the
// process): the write fails and the old output, larger than the limit, is
// as it was.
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
              summary(room / static_cast<long>(kWorkedLine.size())) +
                  "Could not write to log file\r\n")
        << room;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), old) << room;
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT.TXT"}))
        << room;
  }
}

}  // namespace
}  // namespace ravelog
