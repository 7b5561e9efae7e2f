/*
 * Supplies the POSIX rows of refused names and holds a file from a forked child. The child opens
 * and locks the file, reports y or n through one pipe, then waits on another. The parent returns
 * after that report, so the hold is settled before the test goes on.
 */
#include "testing/opening_cases.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/host.h"
#include "testing/e2e_support.h"

namespace ravelog::testing {

std::vector<OpeningCase> platform_inputs_refused() {
  return {
      {"hidden", [](const TempDir& d) { e2e::make_log(d.file(".IN.LOG"), e2e::rec(110)); },
       ".in.log", nullptr},
  };
}

// Hidden names are app/open_logs_test.cc's, with their own cases.
std::vector<OpeningCase> platform_outputs_refused() { return {}; }

FileHold hold_file(const std::string& path) {
  int ready[2], stay[2];
  if (pipe(ready) != 0 || pipe(stay) != 0) {
    ADD_FAILURE() << "no pipe to hold " << path;
    return {-1, -1};
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    // Without this the child would hold a write end of its own pipe and never see it close.
    close(stay[1]);
    FileHandle handle = -1;
    const Host& h = host_native();
    char held = h.open(path.c_str(), 0x42, &handle) == 0 && h.lock(handle) == 0 ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    char ignored;
    while (read(stay[0], &ignored, 1) != 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(stay[0]);
  char held = 'n';
  if (read(ready[0], &held, 1) != 1) held = 'n';
  close(ready[0]);
  EXPECT_EQ(held, 'y') << "the holder could not hold " << path;
  return {pid, stay[1]};
}

void release_file(FileHold* hold) {
  // Must come first: kill with -1 would signal every process this one may signal.
  if (hold->holder <= 0) return;
  auto pid = static_cast<pid_t>(hold->holder);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  close(hold->stay);
  hold->holder = -1;
}

}  // namespace ravelog::testing
