// The usage run, --help and --version, and the start-up's refusals, as a user
// meets them: the built program run as a process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
// banner's copyright line and the licence; LF line ends.
const std::string kVersion =
    "ravelog 1.00\n"
    "Copyright (c) The Ravelog developers.  All rights reserved.\n"
    "Licence: MIT\n";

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
  for (const char* word : {"--help", "--version"}) {
    TempDir dir;
    auto r = run_program(ravelog_path(), {word}, {.cwd = dir.path(), .terminal = true});
    EXPECT_EQ(r.exit_code, 0) << word;
    EXPECT_NE(r.out, "") << word;
    EXPECT_EQ(r.tty, "") << word;
    EXPECT_EQ(r.err, "") << word;
    EXPECT_TRUE(folder_is_empty(dir.path())) << word;
  }
}

TEST(Driver, HelpIsTheUsageThenEveryOptionSettingAndExitCode) {
  TempDir dir;
  auto r = run_program(ravelog_path(), {"--help"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(folder_is_empty(dir.path()));
  const std::string head = std::string(kBanner) + kUsageTexts;
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  const std::string rest = r.out.substr(head.size());
  for (const char* shown : {"\r\n  --resync ", "\r\n  --format=FORMAT ", "\r\n  --format FORMAT ",
                            " text (the default), jsonl or csv", "\r\n  --check ",
                            "\r\n  -- ", "\r\n  - ", "\r\n  --help ", "\r\n  --version ",
                            "\r\n  RAVELOG_SCRAMBLE_KEY ", "\r\n  RAVELOG_DEFAULT_KEY ",
                            "\r\n  0 ", "\r\n  1 ", "\r\n  2 ", "\r\n  3 ", "\r\n  4 ",
                            "man ravelog"}) {
    EXPECT_NE(rest.find(shown), std::string::npos) << shown;
  }
  // Console text as every message: CR LF line ends, and lines that fit a
  // console of 80 columns.
  std::size_t start = 0;
  for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    ASSERT_GT(end, start) << "a bare LF at " << end;
    EXPECT_EQ(r.out[end - 1], '\r') << "a bare LF at " << end;
    EXPECT_LE(end - 1 - start, 79u) << r.out.substr(start, end - start);
  }
  EXPECT_EQ(start, r.out.size());
}

TEST(Driver, VersionIsTheNumberFirstThenCopyrightAndLicence) {
  TempDir dir;
  auto r = run_program(ravelog_path(), {"--version"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kVersion);
  EXPECT_EQ(r.err, "");
  // The same number and copyright line as the banner every run shows.
  EXPECT_NE(std::string(kBanner).find("\r\nRavelog  Version 1.00\r\n"
                                      "Copyright (c) The Ravelog developers.  All rights reserved.\r\n"),
            std::string::npos);
}

TEST(Driver, OtherSingleWordsAreTheUsageRun) {
  for (const char* word : {"-h", "help", "-", "-help"}) {
    TempDir dir;
    auto r = run_program(ravelog_path(), {word}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << word;
    EXPECT_EQ(r.out, std::string(kBanner) + kUsage) << word;
  }
  // A word that begins with "--" and is no option says so in place of the count.
  for (const char* word : {"--HELP", "--Version", "--help=1", "--versions"}) {
    TempDir dir;
    auto r = run_program(ravelog_path(), {word}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << word;
    EXPECT_EQ(r.out, std::string(kBanner) + kUsageTexts + "Unknown option: " + word + "\r\n")
        << word;
  }
}

// Before the names --help and --version are options like the others and
// answer; after the first name they are names.
TEST(Driver, HelpAndVersionAmongTheOptionsAnswer) {
  TempDir help_dir;
  const std::string help = run_program(ravelog_path(), {"--help"}, {.cwd = help_dir.path()}).out;
  const struct {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"--help", "x"}, help},
      {{"--resync", "--help", "x", "y"}, help},
      {{"--version", "x"}, kVersion},
      {{"--help", "--version"}, kVersion},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto r = run_program(ravelog_path(), c.words, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << c.words[0];
    EXPECT_EQ(r.out, c.out) << c.words[0];
    EXPECT_TRUE(folder_is_empty(dir.path())) << c.words[0];
  }
  {
    TempDir dir;
    auto r = run_program(ravelog_path(), {"x", "--help"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, std::string(kBanner) + "Could not locate input file\r\n");
    EXPECT_TRUE(folder_is_empty(dir.path()));
  }
  TempDir dir;
  e2e::make_log(dir.file("--HELP"), e2e::rec(110));
  auto r = run_program(ravelog_path(), {"--", "--help", "--version"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + e2e::summary(1));
  EXPECT_EQ(testing::read_file(dir.file("--version")), e2e::kWorkedLine);
}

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
  }
}

}  // namespace
}  // namespace ravelog
