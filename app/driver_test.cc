// The usage run and the start-up's refusals, as a user meets them: the built
// program run as a process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/run_process.h"

namespace ravelog {
namespace {

using testing::kBanner;
using testing::ravelog_path;
using testing::run_program;
using testing::TempDir;

const std::string kUsage =
    "Usage: ravelog <InputLog> <OutputLog>\r\n\r\n"
    "\twhere <InputLog> is the log file created by BRISKEL\r\n"
    "\t      <Output File> is the text file to create\r\n"
    "\r\nexample: RAVELOG f:\\logs\\apps.log ascii.log\r\n"
    "Incorrect Number of Parameters\r\n";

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
