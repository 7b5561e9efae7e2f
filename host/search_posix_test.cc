// The POSIX host's directory search: DOS attribute rules, wildcards, and
// the result in the current transfer area.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/host_test_support.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;

// A failed search has an empty name and attributes -1, which the single attribute byte of a result
// cannot give.
struct Found {
  std::uint16_t code;
  std::string name;  // the name in the result
  int attributes;
};

// Searches with a local transfer area and puts the earlier one back before returning, since the
// local bytes are gone after that.
Found find(const std::string& name, std::uint16_t attributes) {
  std::uint8_t area[kFindResultBytes + 1];
  // The fill shows a write past the result: the one spare byte at the end must still be 0xEE
  // afterwards.
  std::memset(area, 0xEE, sizeof area);
  std::uint8_t* before = h().get_dta();
  h().set_dta(area);
  std::uint16_t code = h().find_first(name.c_str(), attributes, true);
  h().set_dta(before);
  EXPECT_EQ(area[kFindResultBytes], 0xEE);
  if (code != 0) return {code, "", -1};
  return {code, reinterpret_cast<const char*>(area + 30), area[21]};
}

TEST(SearchPosix, SearchFindsByDosAttributeRules) {
  TempDir dir;
  write_file(dir.file("normal"), "12345");
  write_file(dir.file(".hidden"), "");
  write_file(dir.file("ro"), "");
  chmod(dir.file("ro").c_str(), 0444);
  mkdir(dir.file("sub").c_str(), 0755);
  mkdir(dir.file(".hsub").c_str(), 0755);
  mkfifo(dir.file("fifo").c_str(), 0644);
  // These names differ only in case, so the test needs a file system that tells them apart. The
  // exact spelling "dup" picks one; "Dup" equals neither and is ambiguous, also as the folder in
  // "Dup/X".
  write_file(dir.file("dup"), "");
  write_file(dir.file("DUP"), "");
  // Hidden, system and directory entries need their bits in the mask: ".HSUB" is both hidden and a
  // directory (0x12), so 0x10 alone gives 18, no more files. Read-only needs no bit: "RO" is found
  // with 0 and shows 0x21, archive and read-only. Code 3 means the folder part is missing or is a
  // file.
  const struct {
    std::string name;
    std::uint16_t attributes;
    Found expected;
  } cases[] = {
      {"NORMAL", 0x00, {0, "NORMAL", 0x20}},
      {"NORMAL", 0x37, {0, "NORMAL", 0x20}},
      {"RO", 0x00, {0, "RO", 0x21}},
      {".HIDDEN", 0x00, {18, "", -1}},
      {".HIDDEN", 0x02, {0, ".HIDDEN", 0x22}},
      {".HIDDEN", 0x14, {18, "", -1}},
      {"SUB", 0x00, {18, "", -1}},
      {"SUB", 0x10, {0, "SUB", 0x10}},
      {".HSUB", 0x10, {18, "", -1}},
      {".HSUB", 0x12, {0, ".HSUB", 0x12}},
      {"FIFO", 0x00, {18, "", -1}},
      {"FIFO", 0x04, {0, "FIFO", 0x04}},
      {"MISSING", 0x3F, {18, "", -1}},
      {"NODIR/X", 0x00, {3, "", -1}},
      {"NORMAL/X", 0x00, {3, "", -1}},
      {"dup", 0x00, {0, "DUP", 0x20}},
      {"Dup", 0x00, {kErrAmbiguousName, "", -1}},
      {"DUP/X", 0x00, {3, "", -1}},
      {"Dup/X", 0x00, {kErrAmbiguousName, "", -1}},
  };
  for (const auto& c : cases) {
    Found f = find(dir.path() + "/" + c.name, c.attributes);
    EXPECT_EQ(f.code, c.expected.code) << c.name << " " << c.attributes;
    EXPECT_EQ(f.name, c.expected.name) << c.name << " " << c.attributes;
    EXPECT_EQ(f.attributes, c.expected.attributes) << c.name << " " << c.attributes;
  }
}

TEST(SearchPosix, SearchWithWildcards) {
  TempDir dir;
  for (const char* name : {"b.log", "A.LOG", "a.txt", "ab", "README", "c.log", "x\xC4\x85.txt"}) {
    write_file(dir.file(name), "");
  }
  // This name and the next sort before the letters, '.' being 2Eh and '0' 30h. Mask 0x12 admits
  // both and gives ".AA.LOG"; 0x10 leaves the hidden one out and gives "0DIR.LOG".
  write_file(dir.file(".aa.log"), "");
  mkdir(dir.file("0dir.log").c_str(), 0755);
  const struct {
    std::string pattern;
    std::uint16_t attributes;
    Found expected;
  } cases[] = {
      {"*.*", 0x00, {0, "A.LOG", 0x20}},   // first in byte order
      {"*.*", 0x12, {0, ".AA.LOG", 0x22}},
      {"*", 0x10, {0, "0DIR.LOG", 0x10}},
      {"*.log", 0x00, {0, "A.LOG", 0x20}},
      {"?.LOG", 0x00, {0, "A.LOG", 0x20}},
      {"B*", 0x00, {0, "B.LOG", 0x20}},
      {"*.TXT", 0x00, {0, "A.TXT", 0x20}},
      {"a?", 0x00, {0, "AB", 0x20}},
      {"*E", 0x00, {0, "README", 0x20}},
      {"x*", 0x00, {0, "X\xC4\x85.TXT", 0x20}},  // bytes from 80h up as they are
      {"*\xC4\x83*", 0x00, {18, "", -1}},
      {"*\xC4\x85.TXT", 0x00, {0, "X\xC4\x85.TXT", 0x20}},
      {"R*M?", 0x00, {0, "README", 0x20}},
      {"??", 0x00, {0, "AB", 0x20}},
      {"???", 0x00, {18, "", -1}},
      {"*.DOC", 0x3F, {18, "", -1}},
  };
  for (const auto& c : cases) {
    // A backslash has to part folder and pattern as well as a slash does.
    Found f = find(dir.path() + "\\" + c.pattern, c.attributes);
    EXPECT_EQ(f.code, c.expected.code) << c.pattern;
    EXPECT_EQ(f.name, c.expected.name) << c.pattern;
    EXPECT_EQ(f.attributes, c.expected.attributes) << c.pattern;
  }
  EXPECT_EQ(find(dir.path() + "/NODIR/*.*", 0x00).code, kErrPathNotFound);
}

TEST(SearchPosix, SearchResultInTheCurrentArea) {
  TempDir dir;
  // 70000 is 0x11170, so the size needs its third byte: 70h, 11h, 01h, 00h from offset 26.
  write_file(dir.file("LongerName.Data"), std::string(70000, 'x'));
  std::uint8_t* start_area = h().get_dta();
  ASSERT_NE(start_area, nullptr);
  std::uint8_t area[kFindResultBytes];
  h().set_dta(area);
  EXPECT_EQ(h().get_dta(), area);
  ASSERT_EQ(h().find_first(dir.file("longername.data").c_str(), 0, true), 0);
  EXPECT_EQ(area[21], 0x20);
  EXPECT_EQ(area[26] | area[27] << 8 | area[28] << 16 | area[29] << 24, 70000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area + 30)), "LONGERNAME.D");  // 12 at most
  // The date's top seven bits count years from 1980, so a file just written gives 40 or more.
  int date = area[24] | area[25] << 8;
  EXPECT_GE(date >> 9, 2020 - 1980);
  h().set_dta(start_area);
  EXPECT_EQ(h().get_dta(), start_area);
}

TEST(SearchPosix, SearchLeavesTheMomentOutWhenNotWanted) {
  TempDir dir;
  write_file(dir.file("LongerName.Data"), std::string(70000, 'x'));
  std::uint8_t area[kFindResultBytes];
  std::uint8_t* before = h().get_dta();
  h().set_dta(area);
  ASSERT_EQ(h().find_first(dir.file("longername.data").c_str(), 0, false), 0);
  EXPECT_EQ(area[21], 0x20);
  EXPECT_EQ(area[22] | area[23] << 8, 0);
  // Without the moment the date is 1 January 1980, not 0: year 0, month 1 and day 1 make 33.
  EXPECT_EQ(area[24] | area[25] << 8, 0 << 9 | 1 << 5 | 1);
  EXPECT_EQ(area[26] | area[27] << 8 | area[28] << 16 | area[29] << 24, 70000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area + 30)), "LONGERNAME.D");
  // The same file searched with the moment wanted shows that the flag alone left the date out.
  ASSERT_EQ(h().find_first(dir.file("longername.data").c_str(), 0, true), 0);
  EXPECT_GE((area[24] | area[25] << 8) >> 9, 2020 - 1980);
  h().set_dta(before);
}

}  // namespace
}  // namespace ravelog
