// The Windows host's directory search on real files: the entry's own
// attributes and DOS's selection by them, patterns over the long names in
// byte order, the 43-byte result, devices, missing folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/parts_win32.h"
#include "host/errors_win32.h"
#include "host/names_win32.h"
#include "testing/run_process.h"

namespace ravelog::native {
namespace {

using testing::TempDir;
using testing::write_file;

// The buffer is shared by all calls, but each returns a string of its own, so an earlier result
// stays as it was.
std::wstring wide(const std::string& text) {
  static wchar_t out[kWidePathChars];
  EXPECT_TRUE(utf8_to_wide(text.c_str(), out, kWidePathChars)) << text;
  return out;
}

// The result's fields put together from their bytes; after a failed search all but the code stay
// zero or empty.
struct Found {
  std::uint16_t code;
  std::uint8_t attributes;
  std::string name;
  std::uint16_t time, date;
  std::uint32_t size;
};

// Searches into a local area with one spare byte, which must keep its 0xEE fill. The null given to
// set_dta brings the start area back before the local one goes out of scope, also when the search
// fails.
Found find(const std::string& name, std::uint16_t mask, bool moments = true) {
  std::uint8_t area[kFindResultBytes + 1];
  std::memset(area, 0xEE, sizeof area);
  set_dta(area);
  Found f{};
  f.code = find_first(name.c_str(), mask, moments);
  set_dta(nullptr);
  EXPECT_EQ(area[kFindResultBytes], 0xEE) << "past the result";
  if (f.code != 0) return f;
  f.attributes = area[21];
  f.time = static_cast<std::uint16_t>(area[22] | area[23] << 8);
  f.date = static_cast<std::uint16_t>(area[24] | area[25] << 8);
  f.size = static_cast<std::uint32_t>(area[26] | area[27] << 8 | area[28] << 16 | area[29] << 24);
  // The name field is the 13 bytes from offset 30, and the limit keeps the read inside it even if
  // the closing zero were missing.
  f.name.assign(reinterpret_cast<const char*>(area + 30), strnlen(reinterpret_cast<const char*>(area + 30), 13));
  // The last byte of the field is zero for short names too, so a name has 12 bytes at most and the
  // 0xEE fill must have been overwritten there.
  EXPECT_EQ(area[42], 0) << name;
  return f;
}

// Makes a folder or a five-byte file. A failed ASSERT here leaves only this helper, and the
// calling test goes on. For a folder the other attribute bits are not applied.
void make(const TempDir& dir, const std::string& name, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    ASSERT_TRUE(CreateDirectoryW(wide(dir.file(name)).c_str(), nullptr)) << name;
    return;
  }
  write_file(dir.file(name), "12345");
  // The attributes come after the contents, since a file already read-only would refuse the write.
  ASSERT_TRUE(SetFileAttributesW(wide(dir.file(name)).c_str(), attributes)) << name;
}

TEST(SearchWin32, AttributesAreTheEntrysOwn) {
  TempDir dir;
  // Hidden and system each need their bit in the mask, so "BOTH.TXT" needs 0x06; read-only and
  // archive need none.
  const struct {
    const char* name;
    DWORD attributes;  // as set on the entry
    std::uint8_t shown;
    std::uint16_t finding_mask;  // the least mask that finds it
  } cases[] = {
      {"ARCHIVE.TXT", FILE_ATTRIBUTE_ARCHIVE, 0x20, 0x00},
      {"READONLY.TXT", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0x21, 0x00},
      {"HIDDEN.TXT", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 0x22, 0x02},
      {"SYSTEM.TXT", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 0x24, 0x04},
      {"BOTH.TXT", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 0x26, 0x06},
      {"FOLDER", FILE_ATTRIBUTE_DIRECTORY, 0x10, 0x10},
  };
  for (const auto& c : cases) make(dir, c.name, c.attributes);
  for (const auto& c : cases) {
    Found f = find(dir.file(c.name), c.finding_mask);
    EXPECT_EQ(f.code, 0) << c.name;
    EXPECT_EQ(f.attributes, c.shown) << c.name;
    EXPECT_EQ(f.name, c.name) << c.name;
    if (c.finding_mask != 0) {
      EXPECT_EQ(find(dir.file(c.name), 0).code, kErrNoMoreFiles) << c.name;
      // Every other bit of 0x37 does not help: for "HIDDEN.TXT" the mask is 0x35, and the file
      // stays unfound.
      EXPECT_EQ(find(dir.file(c.name), 0x37 & ~c.finding_mask).code, kErrNoMoreFiles) << c.name;
    }
  }
}

TEST(SearchWin32, PatternsMatchLongNamesFirstInByteOrder) {
  TempDir dir;
  // Byte order goes by the names as stored, before they are put in capitals: 'A' is 41h and 'a'
  // 61h, so "*.*" gives "A.LOGX" ahead of "a.log". The longer extensions must not match "*.log",
  // even where Windows gives the file an 8.3 alias ending in .LOG.
  for (const char* name : {"b.log", "a.log", "A.LOGX", "c.txt", "report.logfile", "longername.log",
                           "\xc3\xa9t\xc3\xa9.log"})
    make(dir, name, FILE_ATTRIBUTE_ARCHIVE);
  // '0' is 30h, before any letter, so this file would come first in "*.log"; it does so only when
  // the mask has 0x02.
  make(dir, "0.log", FILE_ATTRIBUTE_HIDDEN);
  // Names are cut to 12 bytes, so "longername.log" comes back as "LONGERNAME.L". Only ASCII
  // letters are put in capitals; the two-byte letters stay as they are.
  const struct {
    const char* pattern;
    std::uint16_t mask;
    std::uint16_t code;
    const char* name;
  } cases[] = {
      {"*.log", 0, 0, "A.LOG"},      {"*.LOG", 0, 0, "A.LOG"},   {"?.log", 0, 0, "A.LOG"},
      {"*.log", 0x02, 0, "0.LOG"},   {"b*", 0, 0, "B.LOG"},      {"*.*", 0, 0, "A.LOGX"},
      {"*.logx", 0, 0, "A.LOGX"},    {"long*", 0, 0, "LONGERNAME.L"},
      {"\xc3\xa9*", 0, 0, "\xc3\xa9T\xc3\xa9.LOG"},
      {"x*", 0, kErrNoMoreFiles, ""}, {"*.lo", 0, kErrNoMoreFiles, ""},
  };
  for (const auto& c : cases) {
    Found f = find(dir.file(c.pattern), c.mask);
    EXPECT_EQ(f.code, c.code) << c.pattern;
    EXPECT_EQ(f.name, c.name) << c.pattern;
  }
}

TEST(SearchWin32, TimeDateAndSizeAsDosKeepsThem) {
  TempDir dir;
  write_file(dir.file("SIZED.LOG"), std::string(70000, 'x'));
  // Seconds are kept in steps of two, so 9:05:07 stores 3 for the 7, and 1996 is year 16 from
  // 1980. A year before 1980 gives time 0 as well, not the file's noon.
  const struct {
    SYSTEMTIME local;
    std::uint16_t time, date;
  } cases[] = {
      {{1996, 3, 0, 14, 9, 5, 7, 0}, 9 << 11 | 5 << 5 | 3, 16 << 9 | 3 << 5 | 14},
      {{1975, 6, 0, 1, 12, 0, 0, 0}, 0, 0 << 9 | 1 << 5 | 1},  // before 1980: its first day
  };
  for (const auto& c : cases) {
    FILETIME local, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&c.local, &local));
    // Files keep their times in UTC and the search turns them back to local time, so the table's
    // local values hold in any time zone.
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    HANDLE h = CreateFileW(wide(dir.file("SIZED.LOG")).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &utc));
    CloseHandle(h);
    Found f = find(dir.file("sized.log"), 0);
    ASSERT_EQ(f.code, 0);
    EXPECT_EQ(f.time, c.time) << c.local.wYear;
    EXPECT_EQ(f.date, c.date) << c.local.wYear;
    EXPECT_EQ(f.size, 70000u);
  }
}

TEST(SearchWin32, MomentLeftOutWhenNotWanted) {
  TempDir dir;
  write_file(dir.file("SIZED.LOG"), std::string(70000, 'x'));
  Found f = find(dir.file("sized.log"), 0, false);
  ASSERT_EQ(f.code, 0);
  EXPECT_EQ(f.time, 0);
  // The date left out is 33, 1 January 1980, the same as for a file too old for DOS.
  EXPECT_EQ(f.date, 0 << 9 | 1 << 5 | 1);
  EXPECT_EQ(f.size, 70000u);
  EXPECT_EQ(f.name, "SIZED.LOG");
  EXPECT_GE(find(dir.file("sized.log"), 0).date >> 9, 2020 - 1980);
}

TEST(SearchWin32, DevicesAreFoundOnlyAsSystemEntries) {
  TempDir dir;
  // A device name counts in any case, with an extension or behind a folder; nothing is created in
  // the folder, so no file can be what is found.
  for (const std::string& name : {std::string("NUL"), std::string("con"), dir.file("nul.txt"),
                                  dir.file("COM1.log")}) {
    EXPECT_EQ(find(name, 0).code, kErrNoMoreFiles) << name;
    Found f = find(name, 0x04);
    EXPECT_EQ(f.code, 0) << name;
    EXPECT_EQ(f.attributes, 0x04) << name;
  }
  // Folder and extension are dropped from the name reported for a device.
  EXPECT_EQ(find(dir.file("nul.txt"), 0x04).name, "NUL");
}

TEST(SearchWin32, MissingFoldersAndNamesWithoutAnEntry) {
  TempDir dir;
  make(dir, "SUB", FILE_ATTRIBUTE_DIRECTORY);
  // A missing last name gives no more files, a missing folder path not found. "SUB/" has its
  // folder but no name to match, and the empty name has no folder to check.
  const struct {
    std::string name;
    std::uint16_t code;
  } cases[] = {
      {dir.file("missing.log"), kErrNoMoreFiles},
      {dir.file("NODIR/x.log"), kErrPathNotFound},
      {dir.file("NODIR\\*.log"), kErrPathNotFound},
      {dir.file("SUB/"), kErrNoMoreFiles},
      {dir.file("NODIR/"), kErrPathNotFound},
      {"", kErrNoMoreFiles},
  };
  for (const auto& c : cases) {
    // The wide mask rules out the attributes as the reason for a failure.
    EXPECT_EQ(find(c.name, 0x37).code, c.code) << c.name;
    if (c.code != 0) {
      // The failed search must also leave its code for extended_error, so it is read before the
      // next search.
      ExtendedError e = extended_error();
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.error_class, 8);  // not found
    }
  }
}

}  // namespace
}  // namespace ravelog::native
