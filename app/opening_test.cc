// The opening cases that every platform answers alike, with its own ways to
// make the files (testing/run_process.h): a read-only input, an output that
// names the input, a console that is the output. The cases that need one
// platform's files are app/open_logs_test.cc's (POSIX) and
// host/e2e_win32_test.cc's (Windows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(OpenLogs, ReadOnlyInputIsTranslatedAndNeverWritten) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110) + rec(110));
  testing::make_read_only(dir.file("IN.LOG"));
  const std::string before = read_file(dir.file("IN.LOG"));
  auto r = run_in(dir, {"in.log", "out.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(2));
  EXPECT_EQ(read_file(dir.file("IN.LOG")), before);
}

TEST(OpenLogs, OutputNamingTheInputIsRefused) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  testing::make_hard_link(dir.file("IN.LOG"), dir.file("ALIAS.LOG"));
  const std::string before = read_file(dir.file("IN.LOG"));
  for (const std::string& output :
       {std::string("IN.LOG"), std::string("in.log"), std::string("./In.Log"),
        std::string(".\\In.Log"), std::string("./in.log"), std::string("alias.log"),
        dir.path() + "\\IN.LOG"}) {
    auto r = run_in(dir, {"in.log", output});
    EXPECT_EQ(r.exit_code, 2) << output;
    EXPECT_EQ(after_banner(r), "Could not open/create log file: it is the input file\r\n") << output;
    EXPECT_EQ(read_file(dir.file("IN.LOG")), before) << output;
  }
}

// A console that is the output file itself, as after `ravelog in.log
// self.txt > SELF.TXT`: the shell made the file, the name finds it, and the
// console's own place in it lies inside the lines. From the opening on the
// console's text is dropped there, as on a closed handle: the file holds
// what it held, the banner written before the opening, and the lines, whole;
// the exit code stays what the run's end makes it.
TEST(OpenLogs, ConsoleThatIsTheOutputNeverWritesIntoIt) {
  const std::string good = rec(110, "A") + rec(111, "B");
  const std::string banner = testing::kBanner;
  const struct {
    const char* name;
    std::string log;
    std::vector<std::string> words;
    std::string before;  // the file before the run; none when empty
    bool append;         // `>>` rather than `>`
    bool err_too;        // `2>&1` as well
    int exit_code;
  } cases[] = {
      {"> self.txt", good, {"IN.LOG", "self.txt"}, "", false, false, 0},
      {">> self.txt", good, {"IN.LOG", "self.txt"}, "old text\r\n", true, false, 0},
      {"> self.txt 2>&1", good, {"IN.LOG", "self.txt"}, "", false, true, 0},
      {">> self.txt 2>&1", good, {"IN.LOG", "self.txt"}, "old text\r\n", true, true, 0},
      {"a bad version", rec(7) + good, {"IN.LOG", "SELF.TXT"}, "", false, false, 4},
      {"--resync past damage", good + "tear 100\n" + rec(112, "C"), {"--resync", "IN.LOG", "SELF.TXT"}, "",
       false, false, 4},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.log);
    std::vector<std::string> elsewhere = c.words;
    elsewhere.back() = "LINES.TXT";
    auto alone = run_in(dir, elsewhere);
    ASSERT_EQ(alone.exit_code, c.exit_code) << c.name;
    const std::string lines = read_file(dir.file("LINES.TXT"));
    ASSERT_FALSE(lines.empty()) << c.name;
    if (!c.before.empty()) write_file(dir.file("SELF.TXT"), c.before);
    auto r = run_in(dir, c.words,
                    {.out_file = dir.file("SELF.TXT"), .out_append = c.append,
                     .err_to_out = c.err_too});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(read_file(dir.file("SELF.TXT")), c.before + banner + lines) << c.name;
  }
  // A console that is another file keeps every byte.
  TempDir dir;
  make_log(dir.file("IN.LOG"), good);
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"}, {.out_file = dir.file("CONSOLE.TXT")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("CONSOLE.TXT")), banner + summary(2));
}

}  // namespace
}  // namespace ravelog
