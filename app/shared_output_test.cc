// An output shared with other writers, as a user meets it: another program
// appending lines while a run writes, and two runs on one output at once.
// Whatever the others write stays in the file, whole, and so does every line
// of every run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/e2e_support.h"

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
TEST(SharedOutput, AnotherProgramsLinesAreNeverCut) {
  for (int records : {50, 3 * 3168 + 7, 40000}) {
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
TEST(SharedOutput, TwoRunsAtOnceKeepEveryLine) {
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

}  // namespace
}  // namespace ravelog
