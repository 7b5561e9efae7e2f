// --report=FILE on POSIX names: a link is followed and stays, a stream (a
// FIFO, a socket, a device, standard output) is written into and never
// replaced, FILE keeps its owner, group and mode, and the new files of a
// run reach the disk before they take another's place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/files_posix.h"
#include "testing/json_reader.h"

namespace ravelog {
namespace {

using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::times;
using testing::JsonValue;
using testing::link_text;
using testing::read_file;
using testing::stat_of;
using testing::TempDir;
using testing::write_file;

// True when text is one report of a run that ended with 0.
bool is_report(const std::string& text) {
  JsonValue v;
  std::string error;
  return testing::json_read(text, &v, &error) && v.kind == JsonValue::Kind::kObject &&
         v["end"].text == "log_start" && v["exit_code"].number == 0;
}

// A report named by a link goes in the place of the file it leads to, and
// the link stays; a link that leads nowhere yet leads to the report.
TEST(ReportPosix, ALinkIsFollowedAndStays) {
  for (bool dangling : {false, true}) {
    TempDir dir;
    testing::make_folder(dir.file("SUB"));
    make_log(dir.file("IN.LOG"), times(2, rec(110)));
    if (!dangling) write_file(dir.file("SUB/REAL.JSON"), "old report");
    ASSERT_EQ(::symlink("SUB/REAL.JSON", dir.file("REP.JSON").c_str()), 0);
    auto r = run_in(dir, {"--report=REP.JSON", "IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 0) << dangling;
    EXPECT_TRUE(is_report(read_file(dir.file("SUB/REAL.JSON")))) << dangling;
    EXPECT_TRUE(S_ISLNK(stat_of(dir.file("REP.JSON")).st_mode)) << dangling;
    EXPECT_EQ(link_text(dir.file("REP.JSON")), "SUB/REAL.JSON") << dangling;
    EXPECT_EQ(testing::names_in(dir.file("SUB")), std::vector<std::string>{"REAL.JSON"});
    EXPECT_EQ(testing::names_in(dir.path()),
              (std::vector<std::string>{"IN.LOG", "OUT.TXT", "REP.JSON", "SUB"}));
  }
}

// A report named as a stream is written into it whole, and the stream
// stays: a FIFO, a socket, a character device; "-" and a name of standard
// output's stream are standard output. The console and the output are
// those of a run without a report; nothing is left beside the stream.
TEST(ReportPosix, AStreamIsWrittenIntoAndStays) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(3, rec(110)));
  const auto plain = run_in(dir, {"-q", "IN.LOG", "PLAIN.TXT"});
  ASSERT_EQ(plain.exit_code, 0);
  for (bool socket : {false, true}) {
    const std::string name = socket ? "REP.SOCK" : "REP.FIFO";
    testing::StreamReader reader(dir.file(name), socket);
    auto r = run_in(dir, {"-q", "--report=" + name, "IN.LOG", "OUT.TXT"},
                    {.kill_after_seconds = 30});
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(r.out, plain.out) << name;
    EXPECT_TRUE(is_report(reader.got())) << name << ": " << reader.got();
    const struct stat st = stat_of(dir.file(name));
    EXPECT_TRUE(socket ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode)) << name;
    ::unlink(dir.file(name).c_str());
    std::remove(dir.file("OUT.TXT").c_str());
  }
  ASSERT_EQ(::mknod(dir.file("NUL").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  auto r = run_in(dir, {"-q", "--report=NUL", "IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(S_ISCHR(stat_of(dir.file("NUL")).st_mode));
  std::remove(dir.file("OUT.TXT").c_str());
  ASSERT_EQ(::symlink("/proc/self/fd/1", dir.file("STDOUT").c_str()), 0);
  for (const char* name : {"-", "STDOUT"}) {
    r = run_in(dir, {"-q", std::string("--report=") + name, "IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_TRUE(is_report(r.out)) << name << ": " << r.out;
    std::remove(dir.file("OUT.TXT").c_str());
  }
  // A process's descriptor by its name (/dev/fd/2, a process
  // substitution's /dev/fd/63): a link whose text names no file.
  ASSERT_EQ(::symlink("/proc/self/fd/2", dir.file("STDERR").c_str()), 0);
  r = run_in(dir, {"-q", "--report=STDERR", "IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(is_report(r.err)) << r.err;
  std::remove(dir.file("OUT.TXT").c_str());
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"IN.LOG", "NUL", "PLAIN.TXT", "STDERR", "STDOUT"}));
}

// The report keeps the owner, group and mode of the file whose place it
// takes; a run that may not give it to that owner leaves FILE as it was.
TEST(ReportPosix, TheOwnerGroupAndModeAreKept) {
  const struct {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {{0, 0, 0600}, {65534, 65534, 0640}, {0, 65534, 0604}};
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("REP.JSON"), "old report");
    ASSERT_EQ(::chown(dir.file("REP.JSON").c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(dir.file("REP.JSON").c_str(), c.mode), 0);
    auto r = run_in(dir, {"--report=REP.JSON", "IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(is_report(read_file(dir.file("REP.JSON"))));
    const struct stat st = stat_of(dir.file("REP.JSON"));
    EXPECT_EQ(st.st_uid, c.uid) << std::oct << c.mode;
    EXPECT_EQ(st.st_gid, c.gid) << std::oct << c.mode;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
  }
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  make_log(dir.file("IN.LOG"), rec(110));
  write_file(dir.file("REP.JSON"), "old report");
  ASSERT_EQ(::chmod(dir.file("REP.JSON").c_str(), 0666), 0);
  auto r = run_in(dir, {"--report=REP.JSON", "IN.LOG", "OUT.TXT"}, {.uid = 65534, .gid = 65534});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(e2e::after_banner(r),
            "Could not open/create report file: its owner and group cannot be kept\r\n");
  EXPECT_EQ(read_file(dir.file("REP.JSON")), "old report");
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"IN.LOG", "OUT.TXT", "REP.JSON"}));
}

// The system calls of a run, as strace shows them (one per line), or
// nothing where there is no strace.
std::string traced(const TempDir& dir, const std::vector<std::string>& words) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) return "";
  std::vector<std::string> args = {"-f", "-e", "trace=openat,fsync,rename", "-o",
                                   dir.file("TRACE"), testing::ravelog_path()};
  args.insert(args.end(), words.begin(), words.end());
  auto r = testing::run_program(strace, args, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string trace = read_file(dir.file("TRACE"));
  std::remove(dir.file("TRACE").c_str());
  return trace;
}

// The descriptor that the trace's first openat of the new file beside
// name (NAME.PID.tmp) gave, as text ("5"); "" when there is none.
std::string new_file_descriptor(const std::string& trace, const std::string& name) {
  const std::size_t at = trace.find("openat(AT_FDCWD, \"" + name + ".");
  if (at == std::string::npos) return "";
  const std::string line = trace.substr(at, trace.find('\n', at) - at);
  if (line.find(".tmp\"") == std::string::npos) return "";
  return line.substr(line.rfind("= ") + 2);
}

// Both new files of a run, --replace's and the report's, reach the disk
// before they take the old one's place, and the folder's entry after:
// after a power cut there is the old file or the new one, whole.
TEST(ReportPosix, NewFilesReachTheDiskBeforeTheirRename) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  write_file(dir.file("OUT.TXT"), "old\r\n");
  write_file(dir.file("REP.JSON"), "old report");
  const std::string trace = traced(dir, {"--replace", "--report=REP.JSON", "IN.LOG", "OUT.TXT"});
  if (trace.empty()) GTEST_SKIP() << "no strace here";
  for (const std::string name : {"OUT.TXT", "REP.JSON"}) {
    const std::size_t rename = trace.find("rename(\"" + name + ".");
    ASSERT_NE(rename, std::string::npos) << name << "\n" << trace;
    const std::string fd = new_file_descriptor(trace, name);
    ASSERT_FALSE(fd.empty()) << name;
    const std::size_t synced = trace.rfind("fsync(" + fd + ")", rename);
    EXPECT_NE(synced, std::string::npos) << name << ": not synced before its rename\n" << trace;
    const std::size_t folder = trace.find("openat(AT_FDCWD, \".\", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = ", rename);
    ASSERT_NE(folder, std::string::npos) << name << ": the folder not opened after\n" << trace;
    const std::size_t line_end = trace.find('\n', folder);
    const std::string folder_fd =
        trace.substr(trace.rfind("= ", line_end) + 2, line_end - trace.rfind("= ", line_end) - 2);
    EXPECT_NE(trace.find("fsync(" + folder_fd + ")", folder), std::string::npos)
        << name << ": the folder not synced after\n" << trace;
  }
}

}  // namespace
}  // namespace ravelog
