// The Windows host's process services: the tail taken from the command line
// after the program name, settings read as Unicode, the program path.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/parts_win32.h"
#include "host/errors_win32.h"
#include "host/names_win32.h"
#include "process/command_line.h"

namespace ravelog::native {
namespace {

TEST(ProcessWin32, IsTheCommandLineAfterTheProgramName) {
  const struct {
    std::wstring line;
    std::string tail;
  } cases[] = {
      {L"ravelog.exe in.log out.txt", " in.log out.txt"},
      {L"\"C:\\Program Files\\Ravelog\\ravelog.exe\" in.log out.txt", " in.log out.txt"},
      // A quoted name ends at its closing quote, whatever follows.
      {L"\"C:\\My Tools\\ravelog.exe\"in.log out.txt", "in.log out.txt"},
      {L"ravelog", ""},
      {L"\"ravelog", ""},
      {L"ravelog\tIN \"my log.bin\" out", "\tIN \"my log.bin\" out"},
      // Quotes and backslashes reach the program's own split as typed.
      {L"ravelog a\\\"b \"c\\\\\" d", " a\\\"b \"c\\\\\" d"},
      // Characters past ASCII arrive as UTF-8; a CR stays, the split ends there.
      {L"ravelog J\u00f6rg\u65e5.log caf\u00e9.txt", " J\xc3\xb6rg\xe6\x97\xa5.log caf\xc3\xa9.txt"},
      {L"ravelog a\rb", " a\rb"},
  };
  for (const auto& c : cases) {
    char out[kTailBytes];
    std::size_t length = 99;
    EXPECT_EQ(tail_from_command_line(c.line.c_str(), out, sizeof out, &length), nullptr) << c.tail;
    EXPECT_EQ(std::string(out, length), c.tail);
    EXPECT_EQ(std::strlen(out), length);
  }
}

TEST(ProcessWin32, ThatCannotBePassedIsRefused) {
  const std::wstring longest = L"ravelog " + std::wstring(kTailChars - 1, L'a');
  char out[kTailBytes];
  std::size_t length = 0;
  EXPECT_EQ(tail_from_command_line(longest.c_str(), out, sizeof out, &length), nullptr);
  EXPECT_EQ(length, kTailChars);
  const struct {
    std::wstring line;
    const char* why;
  } cases[] = {
      {longest + L"a", "The command line is too long (at most 8191 characters)"},
      // Three UTF-8 bytes for one character count against the limit.
      {L"ravelog " + std::wstring(kTailChars / 3 + 1, L'\u65e5'), "The command line is too long (at most 8191 characters)"},
      {std::wstring(L"ravelog a") + wchar_t(0xD800) + L"b",
       "The command line holds a character that is not Unicode text"},
  };
  for (const auto& c : cases) {
    length = 99;
    const char* why = tail_from_command_line(c.line.c_str(), out, sizeof out, &length);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, c.why);
    EXPECT_EQ(length, 0u);
  }
}

TEST(ProcessWin32, AreReadAsUnicodeText) {
  SetEnvironmentVariableW(L"RAVELOG_TEST_SETTING", L"caf\u00e9 \u03a9");
  const char* value = setting("RAVELOG_TEST_SETTING");
  ASSERT_NE(value, nullptr);
  // Not the ANSI code page's guess: a character it lacks would come as '?'.
  EXPECT_STREQ(value, "caf\xc3\xa9 \xce\xa9");
  EXPECT_EQ(setting("RAVELOG_TEST_SETTING"), value);  // the same text, asked again

  SetEnvironmentVariableW(L"RAVELOG_TEST_SETTING", L"");
  value = setting("RAVELOG_TEST_SETTING");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "");

  SetEnvironmentVariableW(L"RAVELOG_TEST_SETTING", nullptr);
  EXPECT_EQ(setting("RAVELOG_TEST_SETTING"), nullptr);
}

TEST(ProcessWin32, IsTheRunningProgramsAndNeverCut) {
  char path[1024];
  ASSERT_TRUE(program_path(path, sizeof path));
  std::string text = path;
  ASSERT_GT(text.size(), 14u);
  EXPECT_EQ(text.substr(text.size() - 14), "\\host_test.exe");
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_FALSE(program_path(small, sizeof small));
  EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x'));
}

}  // namespace
}  // namespace ravelog::native
