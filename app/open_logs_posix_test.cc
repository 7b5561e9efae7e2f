// Opening the two files as a user meets it: names looked up without regard
// to case, the output appended to or created, and every way the opening can
// end a run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/files_posix.h"
#include "testing/opening_cases.h"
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

const std::string kNoInput = "Could not locate input file\r\n";

// `ravelog in.log new.txt && wc -l new.txt`: a new output is named as typed.
TEST(OpenLogsPosix, NewOutputGetsTheNameAsTyped) {
  TempDir dir;
  make_log(dir.file("in.log"), rec(110));
  auto r = run_in(dir, {"in.log", "new.txt", "ignored", "words"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(1));
  EXPECT_EQ(read_file(dir.file("new.txt")), kWorkedLine);
  EXPECT_FALSE(file_exists(dir.file("NEW.TXT")));
}

TEST(OpenLogsPosix, PathsWithBlanksAreOneName) {
  TempDir dir;
  make_log(dir.file("MY LOG.BIN"), rec(110));
  auto r = run_in(dir, {"my log.bin", "my out.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("my out.txt")), kWorkedLine);
}

// A run started with the console's descriptors closed: the files of the run
// must not take them, or the console would write into the output.
TEST(OpenLogsPosix, ClosedStandardHandlesAreNeverTakenByTheFiles) {
  const std::string earlier = "EARLIER TEXT\r\n";
  const struct {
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
    if (c.closed.size() > 1 || c.closed[0] == 1) {
      EXPECT_EQ(r.out, "") << where;
    } else {
      EXPECT_EQ(r.out.substr(r.out.size() - summary(1).size()), summary(1)) << where;
    }
  }
}

// Standard output's offset is the shell's too: what the shell writes after
// the run lands after the lines, which went at the file's end, with `1<>`
// (which leaves the offset at the file's start) as with `>`.
TEST(OpenLogsPosix, TheShellWritesToStandardOutputAfterTheLines) {
  const std::string earlier = "EARLIER TEXT\r\n";
  for (bool read_write : {false, true}) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110) + rec(110));
    write_file(dir.file("F.TXT"), earlier);
    auto r = testing::run_program("/bin/sh", {"-c", "\"$0\" IN.LOG -; echo done", testing::ravelog_path()},
                                  {.cwd = dir.path(), .out_file = dir.file("F.TXT"),
                                   .out_read_write = read_write});
    EXPECT_EQ(r.exit_code, 0) << read_write;
    EXPECT_EQ(read_file(dir.file("F.TXT")),
              (read_write ? earlier : "") + kWorkedLine + kWorkedLine + "done\n")
        << read_write;
  }
}

// --- Names that differ only in case, and UTF-8 names ---

// The folder's entries as paths below it, folders ending with '/'.
std::set<std::string> entries_of(const TempDir& dir) {
  std::set<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    std::string path = e.path().string().substr(dir.path().size() + 1);
    entries.insert(e.is_directory() ? path + "/" : path);
  }
  return entries;
}

bool is_log(const std::string& path) {
  std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".log";
}

// What a file of a name case holds at first: a log whose short text is its
// path, or its path as a line of text.
std::string first_text(const std::string& path) { return path + "\r\n"; }

// The line that the log made for path gives.
std::string line_of(const std::string& path) {
  std::string line = kWorkedLine;
  return line.replace(line.find("NODE01"), 6, path);
}

struct NameCase {
  std::vector<std::string> files;  // made in the folder first; a name ending with '/' a folder
  std::string input, output;       // the two words as typed
  std::string used_input;          // the log translated; "" when the input is refused
  std::string used_output;         // the file appended to or created; "" when refused
};

void check_names(const NameCase& c) {
  TempDir dir;
  for (const auto& path : c.files) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(path)).parent_path());
    if (path.back() == '/') continue;
    if (is_log(path)) {
      make_log(dir.file(path), rec(110, path));
    } else {
      write_file(dir.file(path), first_text(path));
    }
  }
  const std::set<std::string> before = entries_of(dir);
  const std::string where = c.input + " " + c.output;
  auto r = run_in(dir, {c.input, c.output});
  std::set<std::string> after = before;
  if (c.used_input.empty()) {
    EXPECT_EQ(r.exit_code, 3) << where;
    EXPECT_EQ(after_banner(r),
              "Could not locate input file: the name matches more than one file\r\n")
        << where;
  } else if (c.used_output.empty()) {
    EXPECT_EQ(r.exit_code, 2) << where;
    EXPECT_EQ(after_banner(r),
              "Could not open/create log file: the name matches more than one file\r\n")
        << where;
  } else {
    EXPECT_EQ(r.exit_code, 0) << where;
    EXPECT_EQ(after_banner(r), summary(1)) << where;
    after.insert(c.used_output);
    bool existed = before.count(c.used_output) != 0;
    EXPECT_EQ(read_file(dir.file(c.used_output)),
              (existed ? first_text(c.used_output) : "") + line_of(c.used_input))
        << where;
  }
  EXPECT_EQ(entries_of(dir), after) << where;
  for (const auto& path : c.files) {
    if (path.back() == '/' || is_log(path) || path == c.used_output) continue;
    EXPECT_EQ(read_file(dir.file(path)), first_text(path)) << where << ": " << path;
  }
}

TEST(OpenLogsPosix, NamesThatDifferOnlyInCase) {
  const NameCase cases[] = {
      // The input: as typed when that exists, else the one entry that folds to it.
      {{"sample.log", "Sample.Log"}, "sample.log", "OUT.TXT", "sample.log", "OUT.TXT"},
      {{"sample.log", "Sample.Log"}, "Sample.Log", "OUT.TXT", "Sample.Log", "OUT.TXT"},
      {{"sample.log", "Sample.Log"}, "SAMPLE.LOG", "OUT.TXT", "", ""},
      {{"sample.log", "Sample.Log"}, "sample.LOG", "new.txt", "", ""},
      {{"Sample.Log"}, "SAMPLE.log", "OUT.TXT", "Sample.Log", "OUT.TXT"},
      {{"sample.log", "SAMPLE.LOG"}, "SAMPLE.LOG", "OUT.TXT", "SAMPLE.LOG", "OUT.TXT"},
      {{"in.log", "IN.LOG/"}, "In.Log", "OUT.TXT", "", ""},  // a folder is an entry too
      // Every part of a path.
      {{"Logs/a.log", "logs/a.log"}, "Logs/a.log", "OUT.TXT", "Logs/a.log", "OUT.TXT"},
      {{"Logs/a.log", "logs/A.log"}, "logs\\a.LOG", "OUT.TXT", "logs/A.log", "OUT.TXT"},
      {{"Logs/a.log", "logs/a.log"}, "LOGS/a.log", "OUT.TXT", "", ""},
      // The output, existing or new.
      {{"IN.LOG", "out.txt", "Out.Txt"}, "in.log", "out.txt", "IN.LOG", "out.txt"},
      {{"IN.LOG", "out.txt", "Out.Txt"}, "in.log", "Out.Txt", "IN.LOG", "Out.Txt"},
      {{"IN.LOG", "out.txt", "Out.Txt"}, "in.log", "OUT.TXT", "IN.LOG", ""},
      {{"IN.LOG", "Out.Txt"}, "in.log", "out.txt", "IN.LOG", "Out.Txt"},
      {{"IN.LOG", "out.txt", "OUT.TXT/"}, "in.log", "Out.txt", "IN.LOG", ""},
      {{"IN.LOG"}, "in.log", "new.txt", "IN.LOG", "new.txt"},
      {{"IN.LOG"}, "in.log", "New.Txt", "IN.LOG", "New.Txt"},
      {{"IN.LOG", "Logs/x", "logs/x"}, "in.log", "Logs/new.txt", "IN.LOG", "Logs/new.txt"},
      {{"IN.LOG", "Logs/x", "logs/x"}, "in.log", "logs/X", "IN.LOG", "logs/x"},
      {{"IN.LOG", "Logs/x", "logs/x"}, "in.log", "LOGS\\new.txt", "IN.LOG", ""},
  };
  for (const auto& c : cases) check_names(c);
}

// UTF-8 names: their bytes from 80h up are never folded, so only the ASCII
// letters may be typed in another case, and a new name keeps them all.
TEST(OpenLogsPosix, Utf8NamesAreTakenAsTheirBytes) {
  const struct {
    std::string name, upper;  // as typed, and with its ASCII letters upper-cased
  } names[] = {
      {"x\xC4\x85.txt", "X\xC4\x85.TXT"},             // xą
      {"z\xC5\x82oty.txt", "Z\xC5\x82OTY.TXT"},        // złoty
      {"\xD1\x81.txt", "\xD1\x81.TXT"},                // с (Cyrillic)
      {"\xC4\x81.txt", "\xC4\x81.TXT"},                // ā
      {"\xE6\x97\xA5.txt", "\xE6\x97\xA5.TXT"},        // 日
  };
  for (const auto& n : names) {
    const std::string log = n.name.substr(0, n.name.size() - 3) + "log";
    const std::string upper_log = n.upper.substr(0, n.upper.size() - 3) + "LOG";
    check_names({{log}, log, "OUT.TXT", log, "OUT.TXT"});
    check_names({{log}, upper_log, "OUT.TXT", log, "OUT.TXT"});
    check_names({{"IN.LOG", n.name}, "in.log", n.name, "IN.LOG", n.name});
    check_names({{"IN.LOG", n.name}, "in.log", n.upper, "IN.LOG", n.name});
    check_names({{"IN.LOG"}, "in.log", n.name, "IN.LOG", n.name});
    check_names({{"IN.LOG"}, "in.log", n.upper, "IN.LOG", n.upper});
  }
  // xă is another name than xą, as the input and as the output.
  check_names({{"IN.LOG", "x\xC4\x83.txt"}, "in.log", "x\xC4\x85.txt", "IN.LOG", "x\xC4\x85.txt"});
  TempDir dir;
  make_log(dir.file("x\xC4\x83.log"), rec(110));
  auto r = run_in(dir, {"x\xC4\x85.log", "out.txt"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(after_banner(r), kNoInput);
  EXPECT_FALSE(file_exists(dir.file("out.txt")));
}

// --- Hidden names ---

// A name whose last part starts with a full stop is a hidden file on this
// host: never an output, whether it exists or not, and nothing is made.
TEST(OpenLogsPosix, HiddenOutputNamesAreRefusedBeforeAnythingIsMade) {
  const std::string refused = "Could not open/create log file: the name is a hidden file\r\n";
  const struct {
    std::vector<std::string> texts;  // made first, each holding "kept"
    std::string output;
  } cases[] = {
      {{}, ".newhidden"},
      {{".OUT"}, ".out"},
      {{".OUT"}, ".OUT"},
      {{"Logs/x"}, "logs/.new.txt"},
      {{"Logs/.Old"}, "LOGS/.old"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    for (const auto& t : c.texts) {
      std::filesystem::create_directories(std::filesystem::path(dir.file(t)).parent_path());
      write_file(dir.file(t), "kept");
    }
    const std::set<std::string> before = entries_of(dir);
    // The same again: a refused run leaves nothing that would change the next.
    for (int run = 1; run <= 2; ++run) {
      auto r = run_in(dir, {"in.log", c.output});
      EXPECT_EQ(r.exit_code, 2) << c.output << " run " << run;
      EXPECT_EQ(after_banner(r), refused) << c.output << " run " << run;
      EXPECT_EQ(entries_of(dir), before) << c.output << " run " << run;
      for (const auto& t : c.texts) EXPECT_EQ(read_file(dir.file(t)), "kept") << c.output;
    }
  }
  // A full stop that starts an earlier part, or stands alone as one, hides nothing.
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  std::filesystem::create_directories(dir.file(".cache"));
  for (const char* output : {"./new.txt", ".cache/new.txt", "./.cache/../new.txt"}) {
    auto r = run_in(dir, {"in.log", output});
    EXPECT_EQ(r.exit_code, 0) << output;
    EXPECT_EQ(after_banner(r), summary(1)) << output;
  }
  EXPECT_EQ(read_file(dir.file("new.txt")), kWorkedLine + kWorkedLine);
  EXPECT_EQ(read_file(dir.file(".cache/new.txt")), kWorkedLine);
}

// --- Outputs that hold binary data ---

// An output whose last bytes cannot be read tells nothing of what it holds:
// it is taken as before, and the lines follow its text.
TEST(OpenLogsPosix, OutputWhoseEndCannotBeReadIsTakenAsBefore) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  write_file(dir.file("OUT.TXT"), "old\r\n");
  // The first read of the run is the one of the output's end.
  auto r = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                                {.env = {"RAVELOG_FAULTS=read_fail_nth=1"}, .cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(1));
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "old\r\n" + kWorkedLine);
}

// The refusals of an existing output come in this order: a name that
// matches more than one file, another run's hold, the input itself, binary data.
TEST(OpenLogsPosix, AHeldOrInputOutputIsRefusedForThatFirst) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  make_log(dir.file("OTHER.LOG"), rec(110));
  const std::string before = read_file(dir.file("OTHER.LOG"));
  testing::FileHold holder = testing::hold_file(dir.file("OTHER.LOG"));
  auto r = run_in(dir, {"IN.LOG", "other.log"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r), "Could not open/create log file: it is in use by another run\r\n");
  testing::release_file(&holder);
  r = run_in(dir, {"IN.LOG", "in.log"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r), "Could not open/create log file: it is the input file\r\n");
  make_log(dir.file("other.LOG"), rec(110));
  r = run_in(dir, {"IN.LOG", "Other.log"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r),
            "Could not open/create log file: the name matches more than one file\r\n");
  EXPECT_EQ(read_file(dir.file("OTHER.LOG")), before);
}

// An output named as a stream (a FIFO, a socket, a character device) is
// written as standard output is: the lines, and nothing else, whole, the
// console as it is with a named output; the stream is left as it was.
// --replace cannot make one anew.
TEST(OpenLogsPosix, AStreamAsTheOutputIsWrittenAsStandardOutputIs) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), e2e::times(3, rec(110)));
  for (bool csv : {false, true}) {
    std::vector<std::string> words = {"IN.LOG", "-"};
    if (csv) words.insert(words.begin(), "--format=csv");
    const auto dash = run_in(dir, words);
    ASSERT_EQ(dash.exit_code, 0);
    for (bool socket : {false, true}) {
      const std::string name = socket ? "OUT.SOCK" : "OUT.FIFO";
      testing::StreamReader reader(dir.file(name), socket);
      words.back() = name;
      auto r = run_in(dir, words, {.kill_after_seconds = 30});
      EXPECT_EQ(r.exit_code, 0) << name;
      EXPECT_EQ(after_banner(r), summary(3)) << name;
      EXPECT_EQ(reader.got(), dash.out) << name;
      const struct stat st = testing::stat_of(dir.file(name));
      EXPECT_TRUE(socket ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode)) << name;
      ::unlink(dir.file(name).c_str());
    }
  }
  ASSERT_EQ(::mknod(dir.file("NUL").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  auto r = run_in(dir, {"IN.LOG", "NUL"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(3));
  EXPECT_TRUE(S_ISCHR(testing::stat_of(dir.file("NUL")).st_mode));
  r = run_in(dir, {"--replace", "IN.LOG", "NUL"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r),
            "Could not open/create log file: it is a stream, which --replace cannot make "
            "anew\r\n");
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "NUL"}));
}

// A name of standard output's own stream (/dev/stdout, /dev/fd/1: here a
// link to the process's descriptor 1 in the test's own folder) is "-": the
// lines on standard output, the console on standard error, --replace
// refused; the same name of a disk file is an output of its own, as ever.
TEST(OpenLogsPosix, ANameOfStandardOutputIsDash) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), e2e::times(2, rec(110)));
  ASSERT_EQ(::symlink("/proc/self/fd/1", dir.file("STDOUT").c_str()), 0);
  const auto dash = run_in(dir, {"IN.LOG", "-"});
  ASSERT_EQ(dash.exit_code, 0);
  for (const char* name : {"STDOUT", "/proc/self/fd/1"}) {
    auto r = run_in(dir, {"IN.LOG", name});
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out, dash.out) << name;
    EXPECT_EQ(r.err, dash.err) << name;
  }
  auto r = run_in(dir, {"--replace", "IN.LOG", "STDOUT"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  std::string as_named[2];
  for (int by_link = 0; by_link < 2; ++by_link) {
    write_file(dir.file("OUT.TXT"), "old\r\n");
    r = run_in(dir, {"IN.LOG", by_link ? "STDOUT" : "OUT.TXT"},
               {.out_file = dir.file("OUT.TXT"), .out_append = true});
    EXPECT_EQ(r.exit_code, 0) << by_link;
    EXPECT_EQ(r.err, "") << by_link;
    as_named[by_link] = read_file(dir.file("OUT.TXT"));
  }
  EXPECT_EQ(as_named[1], as_named[0]);
}

}  // namespace
}  // namespace ravelog
