// Opening the two files as a user meets it: names looked up without regard
// to case, the output appended to or created, and every way the opening can
// end a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/e2e_support.h"
#include "host/host.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using testing::file_exists;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Each test fills a fresh folder, runs the program there with two names as its words, and checks
// the exit code and, as the case needs, the console text after the banner and the files left
// behind. A refused input gives 3 and a refused output 2. For the test of two runs, hold forks a
// process that locks a file, and kill_holder ends it.
const std::string kNoInput = "Could not locate input file\r\n";
// The refusals that give a reason go on after a colon, so comparing the whole text keeps this bare
// one apart from them.
const std::string kNoOutput = "Could not open/create log file\r\n";

TEST(OpenLogs, InputThatIsNoNormalFileEndsWithThree) {
  const struct {
    const char* name;
    void (*make)(const TempDir&);
  } cases[] = {
      {"missing", [](const TempDir&) {}},
      {"a directory", [](const TempDir& d) { mkdir(d.file("IN.LOG").c_str(), 0755); }},
      {"hidden", [](const TempDir& d) { make_log(d.file(".IN.LOG"), rec(110)); }},
      {"a FIFO", [](const TempDir& d) { mkfifo(d.file("IN.LOG").c_str(), 0644); }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.make(dir);
    std::string input = std::string(c.name) == "hidden" ? ".in.log" : "in.log";
    // A name that is not located ends the run in input_open, before the output is opened or made.
    auto r = run_in(dir, {input, "out.txt"});
    EXPECT_EQ(r.exit_code, 3) << c.name;
    EXPECT_EQ(after_banner(r), kNoInput) << c.name;
    EXPECT_FALSE(file_exists(dir.file("OUT.TXT"))) << c.name;
  }
}

TEST(OpenLogs, OutputThatCannotBeOpenedEndsWithTwoUnchanged) {
  const struct {
    const char* name;
    void (*make)(const TempDir&);
    const char* output;
    const char* path;  // the file that must stay as it was
  } cases[] = {
      {"read-only", [](const TempDir& d) {
         // The text goes in before the mode drops the write bits, as an ordinary user could not
         // write it afterwards.
         write_file(d.file("OUT.TXT"), "kept");
         chmod(d.file("OUT.TXT").c_str(), 0444);
       }, "out.txt", "OUT.TXT"},
      {"hidden", [](const TempDir& d) { write_file(d.file(".OUT"), "kept"); }, ".out", ".OUT"},
      {"a directory", [](const TempDir& d) { mkdir(d.file("OUT").c_str(), 0755); }, "out", nullptr},
      {"empty word", [](const TempDir&) {}, "", nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    c.make(dir);
    auto r = run_in(dir, {"in.log", c.output});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(after_banner(r), kNoOutput) << c.name;
    if (c.path) {
      EXPECT_EQ(read_file(dir.file(c.path)), "kept") << c.name;
    }
  }
}

TEST(OpenLogs, EmptyInputWordIsNotFound) {
  TempDir dir;
  auto r = run_in(dir, {"", "out.txt"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(after_banner(r), kNoInput);
}

TEST(OpenLogs, NamesAreFoundWhateverTheirCase) {
  TempDir dir;
  mkdir(dir.file("Logs").c_str(), 0755);
  make_log(dir.file("Logs/apps.log"), rec(110));
  write_file(dir.file("Logs/Ascii.Txt"), "old\r\n");
  // Each word differs in case in both its folder and its file name, and the two kinds of separator
  // are mixed. The output word leads to the existing Ascii.Txt, so the new line follows its old
  // text and no second entry appears.
  auto r = run_in(dir, {"logs\\APPS.log", "LOGS/ascii.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("Logs/Ascii.Txt")), "old\r\n" + kWorkedLine);
  EXPECT_FALSE(file_exists(dir.file("Logs/ASCII.TXT")));
}

TEST(OpenLogs, NewOutputGetsItsUpperCaseName) {
  TempDir dir;
  make_log(dir.file("in.log"), rec(110));
  auto r = run_in(dir, {"in.log", "new.txt", "ignored", "words"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(1));
  EXPECT_EQ(read_file(dir.file("NEW.TXT")), kWorkedLine);
  EXPECT_FALSE(file_exists(dir.file("new.txt")));
}

TEST(OpenLogs, PathsWithBlanksAreOneName) {
  TempDir dir;
  make_log(dir.file("MY LOG.BIN"), rec(110));
  auto r = run_in(dir, {"my log.bin", "my out.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("MY OUT.TXT")), kWorkedLine);
}

TEST(OpenLogs, NameListsNeedEveryName) {
  TempDir dir;
  make_log(dir.file("A.LOG"), rec(110));
  // Both names exist, but the open takes the whole text as one name.
  make_log(dir.file("B.LOG"), rec(110));
  auto r = run_in(dir, {"a.log;b.log", "out.txt"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(after_banner(r), "Could not open input file\r\n");
  EXPECT_FALSE(file_exists(dir.file("OUT.TXT")));
  auto missing = run_in(dir, {"a.log;c.log", "out.txt"});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_EQ(after_banner(missing), kNoInput);
}

TEST(OpenLogs, ReadOnlyInputIsTranslatedAndNeverWritten) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110) + rec(110));
  chmod(dir.file("IN.LOG").c_str(), 0444);
  const std::string before = read_file(dir.file("IN.LOG"));
  auto r = run_in(dir, {"in.log", "out.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(2));
  EXPECT_EQ(read_file(dir.file("IN.LOG")), before);
}

TEST(OpenLogs, OutputNamingTheInputIsRefused) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  // A hard link gives one file two unlike names, so no comparison of names can find that alias.log
  // is the input; file_same is given the open handles instead.
  ASSERT_EQ(link(dir.file("IN.LOG").c_str(), dir.file("ALIAS.LOG").c_str()), 0);
  const std::string before = read_file(dir.file("IN.LOG"));
  for (const char* output : {"IN.LOG", "in.log", "./In.Log", "alias.log"}) {
    auto r = run_in(dir, {"in.log", output});
    EXPECT_EQ(r.exit_code, 2) << output;
    // file_same is asked before output_holds_binary, so a log with NUL bytes in its last record is
    // still refused as the input.
    EXPECT_EQ(after_banner(r), "Could not open/create log file: it is the input file\r\n");
    EXPECT_EQ(read_file(dir.file("IN.LOG")), before) << output;
  }
}

// A run started with the console's descriptors closed: the files of the run
// must not take them, or the console would write into the output.
TEST(OpenLogs, ClosedStandardHandlesAreNeverTakenByTheFiles) {
  const std::string earlier = "EARLIER TEXT\r\n";
  const struct {
    // Descriptors closed before the program starts. POSIX gives an open the lowest free number, so
    // with 0 and 1 closed, files opened plainly would take the console's places.
    std::vector<int> closed;
    bool output_exists;
    std::string log;
    int exit_code;
    std::string lines;
  } cases[] = {
      {{0, 1}, true, rec(110) + rec(110), 0, kWorkedLine + kWorkedLine},
      {{0, 1, 2}, true, rec(110), 0, kWorkedLine},
      {{0, 1}, false, rec(110), 0, kWorkedLine},
      {{0, 1}, true, rec(7) + rec(110), 4, kWorkedLine},  // the report goes nowhere
      {{1}, true, rec(110), 0, kWorkedLine},
      {{0}, true, rec(110), 0, kWorkedLine},
      {{2}, true, rec(110), 0, kWorkedLine},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("SAMPLE.LOG"), c.log);
    if (c.output_exists) write_file(dir.file("FD4.TXT"), earlier);
    std::string where = "closed:";
    for (int fd : c.closed) where += " " + std::to_string(fd);
    auto r = run_in(dir, {"SAMPLE.LOG", "FD4.TXT"}, {.close_std = c.closed});
    EXPECT_EQ(r.exit_code, c.exit_code) << where;
    EXPECT_EQ(read_file(dir.file("FD4.TXT")), (c.output_exists ? earlier : "") + c.lines) << where;
    // True for the rows that close 1, where no console text can come back. A new row with two or
    // more numbers must therefore include 1.
    if (c.closed.size() > 1 || c.closed[0] == 1) {
      EXPECT_EQ(r.out, "") << where;
    } else {
      EXPECT_EQ(r.out.substr(r.out.size() - summary(1).size()), summary(1)) << where;
    }
  }
}

// --- Two runs on one output ---

// A process that holds a file as a run holds its output, until it is killed
// or the test ends.
struct Holder {
  pid_t pid = -1;
  int stay = -1;  // the child ends when this closes
};

// The child opens and locks path, sends y or n on ready and then waits on stay, so the caller goes
// on only once the lock is decided. The write end of stay passes to the Holder, and kill_holder
// closes it.
Holder hold(const std::string& path) {
  int ready[2], stay[2];
  if (pipe(ready) != 0 || pipe(stay) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    // If the child kept its own copy of the write end, it would never see stay end when the test
    // does.
    close(stay[1]);
    FileHandle handle = -1;
    const Host& h = host_native();
    // These host calls give 0 on success, and the lock is tried only after a good open. The mode
    // is the same as kOutputMode in the program.
    char held = h.open(path.c_str(), 0x42, &handle) == 0 && h.lock(handle) == 0 ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    char ignored;
    // Nothing is written to stay, so read gives 0 only once the write end is closed; an
    // interrupted read gives -1 and goes round again.
    while (read(stay[0], &ignored, 1) != 0) {
    }
    // _exit skips the exit handlers and the buffered output that the child copied from the test
    // process.
    _exit(0);
  }
  // With this end closed, a child that dies without reporting makes the read below give 0, which
  // counts as n, instead of blocking for good.
  close(ready[1]);
  close(stay[0]);
  char held = 'n';
  if (read(ready[0], &held, 1) != 1) held = 'n';
  close(ready[0]);
  EXPECT_EQ(held, 'y') << "the holder could not hold " << path;
  return {pid, stay[1]};
}

void kill_holder(Holder* holder) {
  // A failed pipe or fork leaves pid at -1, and kill with -1 would signal every process this user
  // may signal.
  if (holder->pid <= 0) return;
  kill(holder->pid, SIGKILL);
  int status = 0;
  // Waiting makes sure the holder is gone, and its lock with it, before the next run starts. The
  // check below also fails if the child had already ended by itself.
  waitpid(holder->pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  close(holder->stay);
  holder->pid = -1;
}

TEST(OpenLogs, OutputHeldByAnotherRunIsLeftUntouched) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  const std::string earlier = "EARLIER TEXT\r\n";
  write_file(dir.file("OUT.TXT"), earlier);
  Holder holder = hold(dir.file("OUT.TXT"));
  for (const char* output : {"OUT.TXT", "out.txt"}) {
    auto r = run_in(dir, {"IN.LOG", output});
    EXPECT_EQ(r.exit_code, 2) << output;
    EXPECT_EQ(after_banner(r), "Could not open/create log file: it is in use by another run\r\n")
        << output;
    // output_hold tries the lock before anything is written, so a refused run adds nothing.
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), earlier) << output;
  }
  // A holder that is killed holds nothing: the next run appends.
  kill_holder(&holder);
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(1));
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), earlier + kWorkedLine);
  // The input is only read: a run may translate a log another run holds.
  Holder input_holder = hold(dir.file("IN.LOG"));
  r = run_in(dir, {"IN.LOG", "NEW.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("NEW.TXT")), kWorkedLine);
  kill_holder(&input_holder);
}

}  // namespace
}  // namespace ravelog
