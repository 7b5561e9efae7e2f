// The Windows host's names: devices told from files, and every name made a
// whole path in the long-path form, its characters as typed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/parts_win32.h"
#include "host/errors_win32.h"
#include "host/names_win32.h"

namespace ravelog::native {
namespace {

std::string utf8(const wchar_t* text) {
  static char out[kWidePathChars * 3];
  EXPECT_TRUE(wide_to_utf8(text, -1, out, sizeof out));
  return out;
}

TEST(NamesWin32, WithOrWithoutAnExtensionAnywhere) {
  for (const wchar_t* name :
       {L"CON", L"con", L"NUL.TXT", L"nul.log", L"Aux", L"PRN.x.y", L"dir\\aux", L"C:\\logs\\COM1.dat",
        L"d:/x/lpt9", L"com1:", L"NUL ", L"nul .txt", L"C:nul", L"CONIN$", L"conout$"}) {
    EXPECT_TRUE(is_device_name(name)) << utf8(name);
  }
  for (const wchar_t* name : {L"COM0", L"COM10", L"LPT", L"CONSOLE", L"NULL", L"nul2.txt",
                              L"xcon", L"aux\\file.txt", L"", L"C:\\", L"con\\"}) {
    EXPECT_FALSE(is_device_name(name)) << utf8(name);
  }
}

TEST(NamesWin32, AreWholePathsInTheLongForm) {
  const struct {
    const char* name;
    const char* path;  // a null path: the host makes it absolute from the current folder
    bool device;
  } cases[] = {
      {"C:\\logs\\apps.log", "\\\\?\\C:\\logs\\apps.log", false},
      {"C:/logs/apps.log", "\\\\?\\C:\\logs\\apps.log", false},
      {"C:\\logs\\old\\..\\.\\apps.log", "\\\\?\\C:\\logs\\apps.log", false},
      {"\\\\server\\share\\apps.log", "\\\\?\\UNC\\server\\share\\apps.log", false},
      {"//server/share/apps.log", "\\\\?\\UNC\\server\\share\\apps.log", false},
      // Typed in the long form already: taken as it is, a device name too.
      {"\\\\?\\C:\\logs\\nul", "\\\\?\\C:\\logs\\nul", false},
      {"C:\\logs\\Caf\xc3\xa9 \xe6\x97\xa5.log", "\\\\?\\C:\\logs\\Caf\xc3\xa9 \xe6\x97\xa5.log", false},
      {"C:\\logs\\nul.txt", "NUL", true},
      {"com3", "COM3", true},
  };
  for (const auto& c : cases) {
    static HostName out;
    ASSERT_EQ(host_name(c.name, &out), 0) << c.name;
    EXPECT_EQ(utf8(out.path), c.path) << c.name;
    EXPECT_EQ(out.device, c.device) << c.name;
  }
}

TEST(NamesWin32, RelativeNamesStartFromTheCurrentFolder) {
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  std::string folder = utf8(current);
  if (folder.back() != '\\') folder += '\\';
  static HostName out;
  ASSERT_EQ(host_name("sub/in.log", &out), 0);
  EXPECT_EQ(utf8(out.path), "\\\\?\\" + folder + "sub\\in.log");
}

TEST(NamesWin32, ThatCannotBePathsAreRefused) {
  static HostName out;
  EXPECT_EQ(host_name("", &out), kErrFileNotFound);
  EXPECT_EQ(host_name("bad\xc3(utf8", &out), kErrPathNotFound);
  EXPECT_EQ(host_name(("C:\\" + std::string(40000, 'a')).c_str(), &out), kErrPathNotFound);
}

}  // namespace
}  // namespace ravelog::native
