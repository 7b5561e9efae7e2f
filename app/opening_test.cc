// The opening cases that every platform answers alike, with its own ways to
// make the files (testing/run_process.h): names whatever their case, a word
// that is one name, a read-only input, an output that names the input, a
// console that is the output or the input, standard output closed at
// launch, outputs that hold binary data, inputs and outputs that are
// refused (with each platform's own rows from testing/opening_cases.h), an
// output held by another run, a new output made meanwhile by another run.
// The cases that need one platform's files are app/open_logs_test.cc's
// (POSIX) and host/e2e_win32_test.cc's (Windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/opening_cases.h"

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
const std::string kNoOutput = "Could not open/create log file\r\n";

// Inputs that are no normal file: the rows every platform makes alike, then
// its own (testing/opening_cases.h).
TEST(Opening, InputThatIsNoNormalFileEndsWithThree) {
  std::vector<testing::OpeningCase> cases = {
      {"missing", [](const TempDir&) {}, "in.log", nullptr},
      {"a folder", [](const TempDir& d) { testing::make_folder(d.file("IN.LOG")); }, "in.log",
       nullptr},
      {"the empty word", [](const TempDir&) {}, "", nullptr},
  };
  for (const auto& c : testing::platform_inputs_refused()) cases.push_back(c);
  for (const auto& c : cases) {
    TempDir dir;
    c.make(dir);
    auto r = run_in(dir, {c.word, "out.txt"});
    EXPECT_EQ(r.exit_code, 3) << c.name;
    EXPECT_EQ(after_banner(r), c.console ? c.console : kNoInput) << c.name;
    EXPECT_FALSE(file_exists(dir.file("OUT.TXT"))) << c.name;
  }
}

// Held as another run holds its output (testing/opening_cases.h): the output
// is left untouched under either of its names, and taken again once the
// hold ends (on POSIX, by killing its process: a killed run holds nothing).
TEST(Opening, OutputHeldByAnotherRunIsLeftUntouched) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  const std::string earlier = "EARLIER TEXT\r\n";
  write_file(dir.file("OUT.TXT"), earlier);
  testing::FileHold holder = testing::hold_file(dir.file("OUT.TXT"));
  for (const char* output : {"OUT.TXT", "out.txt"}) {
    auto r = run_in(dir, {"IN.LOG", output});
    EXPECT_EQ(r.exit_code, 2) << output;
    EXPECT_EQ(after_banner(r), "Could not open/create log file: it is in use by another run\r\n")
        << output;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), earlier) << output;
  }
  testing::release_file(&holder);
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(1));
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), earlier + kWorkedLine);
  // The input is only read: a run may translate a log another run holds.
  testing::FileHold input_holder = testing::hold_file(dir.file("IN.LOG"));
  r = run_in(dir, {"IN.LOG", "NEW.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("NEW.TXT")), kWorkedLine);
  testing::release_file(&input_holder);
}

// Outputs that cannot be opened: the rows every platform makes alike, then
// its own. The run leaves the folder as it found it, a file that held
// "kept" too.
TEST(Opening, OutputThatCannotBeOpenedEndsWithTwoUnchanged) {
  std::vector<testing::OpeningCase> cases = {
      {"read-only", [](const TempDir& d) {
         write_file(d.file("OUT.TXT"), "kept");
         testing::make_read_only(d.file("OUT.TXT"));
       }, "out.txt", nullptr},
      {"a folder", [](const TempDir& d) { testing::make_folder(d.file("OUT")); }, "out", nullptr},
      {"the empty word", [](const TempDir&) {}, "", nullptr},
  };
  for (const auto& c : testing::platform_outputs_refused()) cases.push_back(c);
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    c.make(dir);
    const std::vector<std::string> before = testing::names_in(dir.path());
    auto r = run_in(dir, {"in.log", c.word});
    EXPECT_EQ(r.exit_code, 2) << c.name;
    EXPECT_EQ(after_banner(r), c.console ? c.console : kNoOutput) << c.name;
    if (file_exists(dir.file("OUT.TXT"))) {
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), "kept") << c.name;
    }
    EXPECT_EQ(testing::names_in(dir.path()), before) << c.name;
  }
}

TEST(Opening, NamesAreFoundWhateverTheirCase) {
  TempDir dir;
  testing::make_folder(dir.file("Logs"));
  make_log(dir.file("Logs/apps.log"), rec(110));
  write_file(dir.file("Logs/Ascii.Txt"), "old\r\n");
  auto r = run_in(dir, {"logs\\APPS.log", "LOGS/ascii.TXT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("Logs/Ascii.Txt")), "old\r\n" + kWorkedLine);
  EXPECT_EQ(testing::names_in(dir.file("Logs")), (std::vector<std::string>{"Ascii.Txt", "apps.log"}));
}

// A word is one name, whatever files its blanks, semicolons or commas would
// name if it were read as a list.
TEST(Opening, AWordIsOneNameWhateverElseExists) {
  const struct {
    const char* name;
    std::vector<std::string> texts;  // made first, each holding its own name
    std::string input, output;
    int exit_code;
    std::string console;  // after the banner
    std::string used_output;  // the file that gets the line; "" for none
  } cases[] = {
      {"the parts of a new output exist", {"my", "out.txt"}, "in.log", "my out.txt", 0,
       summary(1), "my out.txt"},
      {"an existing output and its parts", {"my", "out.txt", "my out.txt"}, "in.log",
       "my out.txt", 0, summary(1), "my out.txt"},
      {"an existing output named in another case", {"my", "out.txt", "MY OUT.TXT"}, "in.log",
       "My Out.txt", 0, summary(1), "MY OUT.TXT"},
      {"names joined by a semicolon", {"A.TXT", "B.TXT"}, "in.log", "a.txt;b.txt", 0,
       summary(1), "a.txt;b.txt"},
      {"names joined by commas", {"A.TXT", "B.TXT"}, "in.log", "a.txt,,b.txt", 0, summary(1),
       "a.txt,,b.txt"},
      {"the parts of a missing input exist", {"my", "log.bin"}, "my log.bin", "out.txt", 3,
       kNoInput, ""},
      {"an input that is a list of existing names", {"A.LOG", "B.LOG"}, "a.log;b.log",
       "out.txt", 3, kNoInput, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    for (const auto& t : c.texts) write_file(dir.file(t), t + "\r\n");
    auto r = run_in(dir, {c.input, c.output});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(after_banner(r), c.console) << c.name;
    for (const auto& t : c.texts) {
      if (t == c.used_output) continue;
      EXPECT_EQ(read_file(dir.file(t)), t + "\r\n") << c.name << ": " << t;
    }
    if (c.used_output.empty()) {
      EXPECT_FALSE(file_exists(dir.file("out.txt"))) << c.name;
    } else {
      bool existed = false;
      for (const auto& t : c.texts) existed = existed || t == c.used_output;
      EXPECT_EQ(read_file(dir.file(c.used_output)),
                (existed ? c.used_output + "\r\n" : "") + kWorkedLine)
          << c.name;
    }
    // Nothing else is made.
    std::vector<std::string> names = {"IN.LOG"};
    for (const auto& t : c.texts) names.push_back(t);
    if (!c.used_output.empty()) names.push_back(c.used_output);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(testing::names_in(dir.path()), names) << c.name;
  }
}

TEST(Opening, ReadOnlyInputIsTranslatedAndNeverWritten) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110) + rec(110));
  testing::make_read_only(dir.file("IN.LOG"));
  const std::string before = read_file(dir.file("IN.LOG"));
  auto r = run_in(dir, {"in.log", "out.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(2));
  EXPECT_EQ(read_file(dir.file("IN.LOG")), before);
}

TEST(Opening, OutputNamingTheInputIsRefused) {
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
TEST(Opening, ConsoleThatIsTheOutputNeverWritesIntoIt) {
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

// A console that is the input itself, as after `ravelog in.log out.txt >>
// in.log`: the input is only read, through the console too, so from the
// first text on (a setting's refusal at start-up included) what would go
// there is dropped. The log stays as it was and is translated whole, and
// the run ends as it does with its console elsewhere. The file is told by
// what it is, not by its name or its bytes.
TEST(Opening, ConsoleThatIsTheInputNeverWritesIntoIt) {
  const std::string good = rec(110, "A") + rec(111, "B");
  const struct {
    const char* name;
    std::string log;
    std::vector<std::string> words;
    const char* console;  // the file standard output or error goes to
    bool out, err;        // `>> console`, `2>> console` (both: `>> console 2>&1`)
    std::vector<std::string> env;
    int exit_code;
  } cases[] = {
      {">> in.log", good, {"IN.LOG", "OUT.TXT"}, "IN.LOG", true, false, {}, 0},
      {">> in.log 2>&1", good, {"IN.LOG", "OUT.TXT"}, "IN.LOG", true, true, {}, 0},
      {"the name in another case", good, {"in.log", "OUT.TXT"}, "IN.LOG", true, false, {}, 0},
      {"a hard link to the input", good, {"IN.LOG", "OUT.TXT"}, "ALIAS.LOG", true, false, {}, 0},
      {"- 2>> in.log", good, {"IN.LOG", "-"}, "IN.LOG", false, true, {}, 0},
      {"a bad version", rec(7) + good, {"IN.LOG", "OUT.TXT"}, "IN.LOG", true, false, {}, 4},
      {"--resync", good + "tear 100\n" + rec(112, "C"), {"--resync", "IN.LOG", "OUT.TXT"},
       "IN.LOG", true, true, {}, 4},
      {"--check", good, {"--check", "IN.LOG"}, "IN.LOG", true, false, {}, 0},
      {"a setting refused", good, {"IN.LOG", "OUT.TXT"}, "IN.LOG", true, true,
       {"RAVELOG_SCRAMBLE_KEY=short"}, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.log);
    const std::string log = read_file(dir.file("IN.LOG"));
    auto alone = run_in(dir, c.words, {.env = c.env});
    ASSERT_EQ(alone.exit_code, c.exit_code) << c.name;
    const std::string lines = read_file(dir.file("OUT.TXT"));
    std::filesystem::remove(dir.file("OUT.TXT"));
    if (std::string(c.console) == "ALIAS.LOG")
      testing::make_hard_link(dir.file("IN.LOG"), dir.file("ALIAS.LOG"));
    const std::string console = dir.file(c.console);
    testing::RunOptions options = {.env = c.env};
    if (c.out) {
      options.out_file = console;
      options.out_append = true;
      options.err_to_out = c.err;
    } else {
      options.err_file = console;
    }
    auto r = run_in(dir, c.words, options);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(read_file(dir.file("IN.LOG")), log) << c.name;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), lines) << c.name;
    if (!c.out) {
      EXPECT_EQ(r.out, alone.out) << c.name;  // the lines of "-"
    }
  }
  // A console that is another file with the same bytes keeps every byte.
  TempDir dir;
  make_log(dir.file("IN.LOG"), good);
  const std::string log = read_file(dir.file("IN.LOG"));
  write_file(dir.file("COPY.LOG"), log);
  auto r = run_in(dir, {"IN.LOG", "OUT.TXT"}, {.out_file = dir.file("COPY.LOG"), .out_append = true});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("COPY.LOG")), log + testing::kBanner + summary(2));
}

// Standard output closed at launch (`>&-`; on Windows a program started
// without one) is an output that cannot be opened: `-` ends the run with
// exit code 2 after the input is opened and before anything is written,
// its message on standard error, which shows the console. A named output
// is written as ever.
TEST(Opening, StandardOutputClosedAtLaunchCannotBeTheOutput) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  for (const char* format : {"text", "csv"}) {
    auto r = run_in(dir, {std::string("--format=") + format, "IN.LOG", "-"}, {.close_std = {1}});
    EXPECT_EQ(r.exit_code, 2) << format;
    EXPECT_EQ(r.out, "") << format;
    EXPECT_EQ(r.err, testing::kBanner + kNoOutput) << format;
  }
  auto r = run_in(dir, {"IN.LOG", "-"}, {.close_std = {1, 2}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "");
  // The input is looked for first.
  r = run_in(dir, {"MISSING.LOG", "-"}, {.close_std = {1}});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, testing::kBanner + kNoInput);
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"IN.LOG"});
  r = run_in(dir, {"IN.LOG", "OUT.TXT"}, {.close_std = {1}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), kWorkedLine);
}

// Two runs started together on an output that does not exist yet: the one
// that finds the name made by the other between its existence test and its
// create (the substitute host makes it first, as the other run would) takes
// it as an existing output, with every check one gets, and appends to it,
// or says that the other run holds it. The create asks for a new file only,
// so what the other run wrote is never emptied.
TEST(Opening, ANewOutputMadeMeanwhileByAnotherRunIsAnExistingOne) {
  const std::string other = "ANOTHER RUN\r\n";
  const struct {
    int race;
    int exit_code;
    std::string console;
    std::string output;
  } cases[] = {
      {1, 0, summary(1), other + kWorkedLine},
      {2, 2, "Could not open/create log file: it is in use by another run\r\n", other},
      {3, 2, "Could not open/create log file: it holds binary data, not text\r\n",
       std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    auto r = testing::run_program(testing::ravelog_fault_path(), {"in.log", "new.txt"},
                                  {.env = {"RAVELOG_FAULTS=create_race=" + std::to_string(c.race)},
                                   .cwd = dir.path()});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.race;
    EXPECT_EQ(after_banner(r), c.console) << c.race;
    EXPECT_EQ(read_file(dir.file("new.txt")), c.output) << c.race;
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "new.txt"}))
        << c.race;
  }
}

// --- Outputs that hold binary data ---

// Ravelog's lines and text files hold no NUL byte; one in the last 331
// bytes marks a log or another binary file named as the output by mistake.
TEST(Opening, OutputThatHoldsBinaryDataIsLeftUntouched) {
  const std::string refused =
      "Could not open/create log file: it holds binary data, not text\r\n";
  const std::string text_330 = std::string(329, 'x') + "\n";
  const struct {
    const char* name;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"empty", "", true},
      {"text", "EARLIER TEXT\r\n", true},
      {"a NUL as its only byte", std::string(1, '\0'), false},
      {"a NUL in short text", std::string("ab\0cd\r\n", 7), false},
      {"a NUL as its last byte", "x" + text_330 + std::string(1, '\0'), false},
      {"a NUL 331 bytes from the end", "x" + std::string(1, '\0') + text_330, false},
      {"a NUL 332 bytes from the end", std::string(1, '\0') + "x" + text_330, true},
      {"bytes from 80h up", "\xff\xfe\x80 z\xc5\x82oty\r\n", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("OUT.TXT"), c.bytes);
    // An mtime no run could give, so a refused output shows it was not opened for writing.
    const std::filesystem::path out = dir.file("OUT.TXT");
    std::filesystem::last_write_time(out, std::filesystem::last_write_time(out) -
                                              std::chrono::hours(24 * 365 * 10));
    const auto old_time = std::filesystem::last_write_time(out);
    auto r = run_in(dir, {"in.log", "out.txt"});
    if (c.taken) {
      EXPECT_EQ(r.exit_code, 0) << c.name;
      EXPECT_EQ(after_banner(r), summary(1)) << c.name;
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), c.bytes + kWorkedLine) << c.name;
    } else {
      EXPECT_EQ(r.exit_code, 2) << c.name;
      EXPECT_EQ(after_banner(r), refused) << c.name;
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), c.bytes) << c.name;
      EXPECT_EQ(std::filesystem::last_write_time(out), old_time) << c.name;
    }
  }
}

// A shell's `*.log` before the output name: the second log is the output.
TEST(Opening, ASecondLogAsTheOutputIsRefused) {
  TempDir dir;
  make_log(dir.file("a.log"), rec(110));
  make_log(dir.file("b.log"), rec(110) + rec(111));
  const std::string before = read_file(dir.file("b.log"));
  auto r = run_in(dir, {"a.log", "b.log", "out.txt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r), "Could not open/create log file: it holds binary data, not text\r\n");
  EXPECT_EQ(read_file(dir.file("b.log")), before);
  EXPECT_FALSE(file_exists(dir.file("OUT.TXT")));
}

}  // namespace
}  // namespace ravelog
