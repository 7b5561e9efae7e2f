// The usage run, --help and --version, and the start-up's refusals, as a user
// meets them: the built program run as a process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using testing::kBanner;
using testing::ravelog_path;
using testing::run_program;
using testing::TempDir;

const std::string kUsageTexts =
    "Usage: ravelog <InputLog> <OutputLog>\r\n\r\n"
    "\twhere <InputLog> is the log file created by BRISKEL\r\n"
    "\t      <Output File> is the text file to create\r\n"
    "\r\nexample: RAVELOG f:\\logs\\apps.log ascii.log\r\n";
const std::string kUsage = kUsageTexts + "Incorrect Number of Parameters\r\n";
// First the name and number, as tools that read versions expect, then the
// copyright, the licence and the warranty there is none of; LF line ends.
const std::string kVersion =
    "ravelog 1.00\n"
    "Copyright (c) The Ravelog developers.\n"
    "Licence: MIT\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
// --help's first lines: a usage line for every form, one name for the output.
const std::string kHelpUsage =
    "Usage: ravelog [options] <InputLog> <OutputLog>\n"
    "       ravelog [options] <InputLog> -\n"
    "       ravelog --check [options] <InputLog>\n"
    "       ravelog --help\n"
    "       ravelog --version\n";

bool folder_is_empty(const std::string& path) {
  return std::filesystem::is_empty(path);
}

TEST(Driver, TooFewWordsShowTheUsage) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"only.log"}}) {
    TempDir dir;
    auto r = run_program(ravelog_path(), args, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, std::string(kBanner) + kUsage);
    EXPECT_EQ(r.out.find('\a'), std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(folder_is_empty(dir.path()));
  }
}

TEST(Driver, BellGoesToTheTerminalNotStandardOutput) {
  TempDir dir;
  auto r = run_program(ravelog_path(), {}, {.cwd = dir.path(), .terminal = true});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.tty, "\a");
  EXPECT_EQ(r.out, std::string(kBanner) + kUsage);
}

// On a terminal, so a bell would show.
TEST(Driver, HelpOrVersionAloneAnswersWithoutABellAndSucceeds) {
  for (const char* word : {"--help", "--version", "-h", "-V"}) {
    TempDir dir;
    auto r = run_program(ravelog_path(), {word}, {.cwd = dir.path(), .terminal = true});
    EXPECT_EQ(r.exit_code, 0) << word;
    EXPECT_NE(r.out, "") << word;
    EXPECT_EQ(r.tty, "") << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_TRUE(folder_is_empty(dir.path())) << word;
  }
}

TEST(Driver, HelpIsItsUsageThenEveryOptionSettingAndExitCode) {
  TempDir dir;
  auto r = run_program(ravelog_path(), {"--help"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(folder_is_empty(dir.path()));
  // No banner and no usage run's text: its own usage lines first.
  ASSERT_EQ(r.out.substr(0, kHelpUsage.size()), kHelpUsage);
  EXPECT_EQ(r.out.find("Ravelog  Version"), std::string::npos);
  EXPECT_EQ(r.out.find("<Output File>"), std::string::npos);
  for (const char* shown : {"\n  --resync ", "\n  --format=FORMAT ", "\n  --format FORMAT ",
                            " text (the default), utf8, jsonl or csv", "\n  --check ",
                            "\n  -n N ", "\n  -q, --quiet ", "\n  --replace ",
                            "\n  -- ", "\n  - ", "\n  -h, --help ", "\n  -V, --version ",
                            "\n  RAVELOG_SCRAMBLE_KEY ", "\n  RAVELOG_DEFAULT_KEY ",
                            "\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ",
                            "man ravelog"}) {
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
  }
  // LF line ends, as --version's, and lines that fit 80 columns.
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  std::size_t start = 0;
  for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
  EXPECT_EQ(start, r.out.size());
}

TEST(Driver, VersionIsTheNumberFirstThenCopyrightLicenceAndNoWarranty) {
  TempDir dir;
  auto r = run_program(ravelog_path(), {"--version"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kVersion);
  EXPECT_EQ(r.err, "");
  // The banner every run shows keeps its own lines.
  EXPECT_NE(std::string(kBanner).find("\r\nRavelog  Version 1.00\r\n"
                                      "Copyright (c) The Ravelog developers.  All rights reserved.\r\n"),
            std::string::npos);
}

TEST(Driver, OtherSingleWordsAreTheUsageRun) {
  // A name alone, "-" too; a word of one dash is otherwise options (see
  // app/options_test.cc).
  for (const char* word : {"help", "-"}) {
    TempDir dir;
    auto r = run_program(ravelog_path(), {word}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << word;
    EXPECT_EQ(r.out, std::string(kBanner) + kUsage) << word;
  }
  // A word that begins with "--" and is no option says so in place of the
  // count, with the long option within two edits of its name, if any.
  const struct {
    const char* word;
    const char* near;  // the option suggested, or null
  } cases[] = {
      {"--HELP", "help"},        {"--Version", "version"},   {"--help=1", "help"},
      {"--versions", "version"}, {"--fromat=csv", "format"}, {"--frmt", "format"},
      {"--oldest", nullptr},     {"--quite", "quiet"},       {"--replce", "replace"},
      {"--sinse=x", "since"},    {"--bogus", nullptr},       {"--odd.log", nullptr},
      {"--x", nullptr},          {"--=csv", nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto r = run_program(ravelog_path(), {c.word, "IN.LOG", "OUT.TXT"}, {.cwd = dir.path()});
    const std::string message =
        std::string("Unknown option: ") + c.word +
        (c.near != nullptr ? std::string(" (did you mean --") + c.near + "?)" : "");
    EXPECT_EQ(r.exit_code, 1) << c.word;
    EXPECT_EQ(r.out, std::string(kBanner) + kUsageTexts + message + "\r\n") << c.word;
    EXPECT_TRUE(folder_is_empty(dir.path())) << c.word;
  }
}

// --help and --version answer wherever they stand among the names, alone or
// in a cluster; after "--" they are names.
TEST(Driver, HelpAndVersionAnywhereAnswer) {
  const struct {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"--help", "x"}, kHelpUsage},
      {{"x", "--help"}, kHelpUsage},
      {{"SAMPLE.LOG", "out.txt", "-h"}, kHelpUsage},
      {{"--resync", "x", "--help", "y"}, kHelpUsage},
      {{"-qh"}, kHelpUsage},
      {{"--version", "x"}, kVersion},
      {{"x", "y", "-V"}, kVersion},
      {{"-hV"}, kVersion},
      {{"--help", "--version"}, kVersion},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto r = run_program(ravelog_path(), c.words, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << c.words[0];
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.words[0];
    EXPECT_TRUE(folder_is_empty(dir.path())) << c.words[0];
  }
  TempDir dir;
  e2e::make_log(dir.file("--HELP"), e2e::rec(110));
  auto r = run_program(ravelog_path(), {"--", "--help", "--version"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + e2e::summary(1));
  EXPECT_EQ(testing::read_file(dir.file("--version")), e2e::kWorkedLine);
  r = run_program(ravelog_path(), {"--HELP", "-V", "--", "x"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 1);
}

// The words cannot be read as options then: where one of them may make
// standard output carry data ("-", "--report=-"), the refusal goes to
// standard error, in the same bytes.
TEST(Driver, WordsThatCannotBePassedAreRefusedBeforeAnything) {
  TempDir dir;
  for (const auto& args : {std::vector<std::string>{"\"in", "out"},
                           std::vector<std::string>{"in", "my \"out\""},
                           std::vector<std::string>{std::string(5000, 'a'), std::string(5000, 'b')}}) {
    auto r = run_program(ravelog_path(), args, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.find("Ravelog  Version"), std::string::npos);
    EXPECT_NE(r.out.find("\r\n"), std::string::npos);
    EXPECT_TRUE(folder_is_empty(dir.path()));
    for (const char* data : {"-", "--report=-"}) {
      auto words = args;
      words.push_back(data);
      auto d = run_program(ravelog_path(), words, {.cwd = dir.path()});
      EXPECT_EQ(d.exit_code, 1) << data;
      EXPECT_EQ(d.out, "") << data;
      EXPECT_EQ(d.err, r.out) << data;
      EXPECT_TRUE(folder_is_empty(dir.path())) << data;
    }
  }
}

}  // namespace
}  // namespace ravelog
