// A log that comes through a pipe, as POSIX systems give them: a FIFO named
// as the input, --check over a pipe, standard input that is empty, closed,
// a terminal or another device, a full temporary folder, a stop while it copies, and
// nothing left in the folder afterwards. (The run over "-" as the named
// file's: input_copy_test.cc.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::RunOptions;
using testing::TempDir;

// More than one piece of the copy (256 KiB) and a damaged spot; and one
// without.
const char kLog[] = "generate 2500 11\nrandom 700 5\ngenerate 2500 12\n";
const char kSoundLog[] = "generate 5000 11\n";

// The folder the copy is made in, inside the test's folder, so what it
// leaves behind can be seen.
std::string temp_setting(const TempDir& dir) { return "TMPDIR=" + dir.file("tmp"); }

// A FIFO named as the input, its writer coming only after the run has
// opened it, and --check over a pipe: each reads the whole log.
TEST(InputCopyPosix, AFifoAndCheckAreCopiedToo) {
  TempDir dir;
  testing::make_folder(dir.file("tmp"));
  e2e::make_log(dir.file("IN.LOG"), kSoundLog);
  const std::string bytes = read_file(dir.file("IN.LOG"));
  auto want = e2e::run_in(dir, {"IN.LOG", "WANT.TXT"});
  ASSERT_EQ(want.exit_code, 0);
  ASSERT_EQ(::mkfifo(dir.file("PIPE.LOG").c_str(), 0600), 0);
  std::thread writer([&] {
    // The writer gives up after a while, so a run that never opens the
    // FIFO fails the test instead of hanging it.
    int fd = -1;
    for (int i = 0; i < 2000 && fd < 0; ++i) {
      fd = ::open(dir.file("PIPE.LOG").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the run waits meanwhile
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  auto r = e2e::run_in(dir, {"PIPE.LOG", "OUT.TXT"},
                       {.env = {temp_setting(dir)}, .kill_after_seconds = 20});
  writer.join();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, want.out);
  EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == read_file(dir.file("WANT.TXT")));

  auto check = e2e::run_in(dir, {"--check", "-"},
                           {.env = {temp_setting(dir)}, .in_pipe = true, .in_bytes = bytes});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(e2e::after_banner(check), e2e::summary(5000));
  EXPECT_TRUE(testing::names_in(dir.file("tmp")).empty());
}

// What standard input cannot give: an empty pipe and a closed standard
// input are an empty log; a terminal is refused before the output is
// touched; a file given with `<` that is also the output is refused as the
// input.
TEST(InputCopyPosix, EmptyClosedTerminalAndTheInputAsOutput) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), e2e::rec(110));
  auto empty = e2e::run_in(dir, {"-", "-"}, {.in_pipe = true});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, std::string(testing::kBanner) + e2e::summary(0));
  auto closed = e2e::run_in(dir, {"-", "-"}, {.close_std = {0}});
  EXPECT_EQ(closed.exit_code, 0);
  EXPECT_EQ(closed.out, "");

  for (std::vector<std::string> words :
       {std::vector<std::string>{"-", "OUT.TXT"}, {"--check", "-"}}) {
    auto r = e2e::run_in(dir, words, {.terminal = true, .kill_after_seconds = 20});
    EXPECT_EQ(r.exit_code, 3) << words[0];
    EXPECT_EQ(e2e::after_banner(r), "Could not read input file: standard input is a terminal\r\n")
        << words[0];
    EXPECT_FALSE(testing::file_exists(dir.file("OUT.TXT")));
  }

  const std::string log = read_file(dir.file("IN.LOG"));
  auto same = e2e::run_in(dir, {"-", "IN.LOG"}, {.in_file = dir.file("IN.LOG")});
  EXPECT_EQ(same.exit_code, 2);
  EXPECT_EQ(e2e::after_banner(same), "Could not open/create log file: it is the input file\r\n");
  EXPECT_TRUE(read_file(dir.file("IN.LOG")) == log);
}

// A device as standard input is refused as a named one is, before the
// output is touched and before anything is copied: a null device (which
// was once an empty log), a zero device (once copied without end, until
// the disk was full) and a block device (once read whole). The nodes are
// the test's own, made in its folder; the substitute's small disk only
// keeps a run that copies from filling the real one.
TEST(InputCopyPosix, AStandardInputThatIsADeviceIsRefused) {
  TempDir dir;
  testing::make_folder(dir.file("tmp"));
  const struct {
    const char* name;
    mode_t kind;
    dev_t number;
  } nodes[] = {
      {"NULL", S_IFCHR, makedev(1, 3)},
      {"ZERO", S_IFCHR, makedev(1, 5)},
      {"DISK", S_IFBLK, makedev(7, 0)},  // a loop device, of no size while unused
  };
  for (const auto& node : nodes) {
    if (::mknod(dir.file(node.name).c_str(), node.kind | 0600, node.number) != 0)
      GTEST_SKIP() << "no device nodes can be made here";
  }
  for (const auto& node : nodes) {
    for (std::vector<std::string> words :
         {std::vector<std::string>{"-", "OUT.TXT"}, {"--check", "-"}}) {
      const std::string name = std::string(node.name) + " " + words[0];
      auto r = testing::run_program(
          testing::ravelog_fault_path(), words,
          {.env = {temp_setting(dir), "RAVELOG_FAULTS=disk_bytes=1000000"},
           .cwd = dir.path(),
           .in_file = dir.file(node.name),
           .kill_after_seconds = 20});
      EXPECT_EQ(r.exit_code, 3) << name;
      EXPECT_EQ(e2e::after_banner(r),
                "Could not read input file: standard input is a device\r\n")
          << name;
      EXPECT_FALSE(testing::file_exists(dir.file("OUT.TXT"))) << name;
      EXPECT_TRUE(testing::names_in(dir.file("tmp")).empty()) << name;
    }
  }
}

// A temporary folder that takes only part of the log (the substitute's
// small disk; a real full tmpfs answers as it does) and one that does not
// exist: exit 3 naming the folder, nothing on the output, nothing left.
TEST(InputCopyPosix, ATemporaryFolderWithoutRoomEndsTheRun) {
  TempDir dir;
  testing::make_folder(dir.file("tmp"));
  e2e::make_log(dir.file("IN.LOG"), kLog);
  const std::string bytes = read_file(dir.file("IN.LOG"));
  auto full = testing::run_program(
      testing::ravelog_fault_path(), {"-", "-"},
      {.env = {temp_setting(dir), "RAVELOG_FAULTS=disk_bytes=300000"},
       .cwd = dir.path(), .in_pipe = true, .in_bytes = bytes});
  EXPECT_EQ(full.exit_code, 3);
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.err, std::string(testing::kBanner) +
                          "Could not copy input file: no room in the temporary folder " +
                          dir.file("tmp") + "\r\n");
  EXPECT_TRUE(testing::names_in(dir.file("tmp")).empty());

  testing::write_file(dir.file("OUT.TXT"), "old\r\n");
  auto missing = e2e::run_in(dir, {"-", "OUT.TXT"},
                             {.env = {"TMPDIR=" + dir.file("none")}, .in_pipe = true,
                              .in_bytes = bytes});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_EQ(e2e::after_banner(missing),
            "Could not copy input file: no file can be made in the temporary folder " +
                dir.file("none") + "\r\n");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old\r\n");
}

// The copy keeps a twentieth (5 %) of the temporary folder's file system
// free (the substitute's file system of a given size, whose free bytes are
// those its files have not taken yet): a log that would leave less ends the
// run as a folder without room does, before the disk is full, also from a
// pipe whose writer never ends it; one that leaves more is translated as
// the named file is.
TEST(InputCopyPosix, TheCopyLeavesAPartOfTheFileSystemFree) {
  TempDir dir;
  testing::make_folder(dir.file("tmp"));
  e2e::make_log(dir.file("IN.LOG"), kLog);
  const std::string bytes = read_file(dir.file("IN.LOG"));
  auto want = e2e::run_in(dir, {"IN.LOG", "-"});
  ASSERT_EQ(want.exit_code, 4);
  const struct {
    const char* name;
    long fs_bytes;
    bool never_ends;
    int exit_code;
  } cases[] = {
      // The log is 1,655,700 bytes.
      {"a copy that would leave 2.6 % free", 1700000, false, 3},
      {"a writer that never ends, past the file system's size", 1700000, true, 3},
      {"a copy that leaves 12.9 % free", 1900000, false, 4},
  };
  for (const auto& c : cases) {
    auto r = testing::run_program(
        testing::ravelog_fault_path(), {"-", "-"},
        {.env = {temp_setting(dir), "RAVELOG_FAULTS=fs_bytes=" + std::to_string(c.fs_bytes)},
         .cwd = dir.path(),
         .in_pipe = true,
         .in_bytes = c.never_ends ? bytes + bytes : bytes,
         .in_open = c.never_ends,
         .kill_after_seconds = 20});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    if (c.exit_code == 3) {
      EXPECT_TRUE(r.out.empty()) << c.name;
      EXPECT_EQ(r.err, std::string(testing::kBanner) +
                           "Could not copy input file: no room in the temporary folder " +
                           dir.file("tmp") + "\r\n")
          << c.name;
    } else {
      EXPECT_EQ(r.err, want.err) << c.name;
      EXPECT_TRUE(r.out == want.out) << c.name;
    }
    EXPECT_TRUE(testing::names_in(dir.file("tmp")).empty()) << c.name;
  }
}

// A pipe whose writer never ends it: a stop while the copy waits for more
// ends the run at once as an interrupted run, with no line written, in the
// output as into standard output.
TEST(InputCopyPosix, AStopWhileCopyingEndsTheRunWithNoLine) {
  TempDir dir;
  testing::make_folder(dir.file("tmp"));
  e2e::make_log(dir.file("IN.LOG"), kLog);
  const std::string half = read_file(dir.file("IN.LOG")).substr(0, 600000);
  testing::write_file(dir.file("OUT.TXT"), "old\r\n");
  for (bool to_standard : {false, true}) {
    for (int stop : testing::stop_signals()) {
      const auto started = std::chrono::steady_clock::now();
      auto r = e2e::run_in(dir, {"-", to_standard ? "-" : "OUT.TXT"},
                           {.env = {temp_setting(dir)},
                            .signal = stop,
                            .watch_bytes = static_cast<long long>(std::strlen(testing::kBanner)),
                            .watch_console = true,
                            .in_pipe = true,
                            .in_bytes = half,
                            .in_open = true,
                            .kill_after_seconds = 20});
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
      EXPECT_EQ(r.signal, stop) << to_standard;
      const std::string console = to_standard ? r.err : r.out;
      EXPECT_EQ(console, std::string(testing::kBanner) + e2e::summary(0) +
                             "Translation interrupted\r\n")
          << to_standard;
      if (to_standard) {
        EXPECT_EQ(r.out, "");
      }
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old\r\n");
    }
  }
  EXPECT_TRUE(testing::names_in(dir.file("tmp")).empty());
}

}  // namespace
}  // namespace ravelog
