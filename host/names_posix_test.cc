// Names as the POSIX host resolves them: as spelled, else the one entry
// that folds to them; ASCII letters only fold.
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

TEST(NamesPosix, NamesAreFoundWithoutRegardToCase) {
  TempDir dir;
  mkdir(dir.file("Logs").c_str(), 0755);
  write_file(dir.file("Logs/Data.Log"), "data");
  write_file(dir.file("Logs/ab"), "ab");
  write_file(dir.file("Logs/Ab"), "Ab");
  write_file(dir.file("Logs/AB"), "AB");
  write_file(dir.file("Logs/caf\x82"), "caf82");
  write_file(dir.file("Logs/x\xC4\x85.txt"), "x-ogonek");  // UTF-8 names
  write_file(dir.file("Logs/\xD1\x81.txt"), "es");
  mkdir(dir.file("Two").c_str(), 0755);
  mkdir(dir.file("two").c_str(), 0755);
  write_file(dir.file("Two/in"), "Two/in");
  write_file(dir.file("two/in"), "two/in");
  const struct {
    std::string name, content;  // the content of the file opened, or "" for none
    std::uint16_t code;
  } cases[] = {
      {"Logs/Data.Log", "data", 0},
      {"LOGS\\DATA.LOG", "data", 0},
      {"logs//data.log", "data", 0},
      {"LOGS/ab", "ab", 0},     // as spelled when it exists
      {"LOGS/Ab", "Ab", 0},
      {"LOGS/AB", "AB", 0},
      {"LOGS/aB", "", kErrAmbiguousName},  // else only when one entry folds to it
      {"Two/IN", "Two/in", 0},  // every part: a folder as spelled
      {"two/In", "two/in", 0},
      {"TWO/in", "", kErrAmbiguousName},
      {"TWO/nothing", "", kErrAmbiguousName},
      {"LOGS/CAF\x82", "caf82", 0},  // bytes from 80h up are never folded
      {"LOGS/CAFE", "", kErrFileNotFound},
      {"LOGS/caf\x90", "", kErrFileNotFound},
      {"logs/X\xC4\x85.TXT", "x-ogonek", 0},
      {"logs/X\xC4\x84.TXT", "", kErrFileNotFound},  // the capital is another letter
      {"logs/x\xC4\x83.txt", "", kErrFileNotFound},
      {"Logs/\xD1\x81.TXT", "es", 0},
      {"Logs/\xD0\xA1.txt", "", kErrFileNotFound},
  };
  for (const auto& c : cases) {
    std::uint16_t code = 99;
    FileHandle handle = open_file(dir.path() + "\\" + c.name, 0, &code);
    EXPECT_EQ(code, c.code) << c.name;
    if (c.code != 0) {
      EXPECT_EQ(handle, -1) << c.name;
      EXPECT_EQ(h().extended_error().code, c.code) << c.name;
      continue;
    }
    ASSERT_GE(handle, 5) << c.name;
    EXPECT_EQ(read_all(handle), c.content) << c.name;
    h().close(handle);
  }
  open_code(dir.file("TWO/in"), 0);
  ExtendedError e = h().extended_error();
  EXPECT_EQ(e.error_class, 12);
  EXPECT_EQ(e.action, 3);
  EXPECT_EQ(e.locus, 2);
}

// A new name keeps every byte as given, its ASCII letters in their case;
// a name that folds to two entries is not taken for new.
TEST(NamesPosix, NewNamesAreSpelledAsGiven) {
  TempDir dir;
  write_file(dir.file("Ab"), "");
  write_file(dir.file("ab"), "");
  // Each name, and the spelling with its ASCII letters in upper case that
  // the lookup must still find it by once it exists.
  const struct {
    std::string name, folded;
  } cases[] = {
      {"new.txt", "NEW.TXT"},
      {"Mixed.Txt", "MIXED.TXT"},
      {"x\xC4\x85.txt", "X\xC4\x85.TXT"},
      {"z\xC5\x82oty.txt", "Z\xC5\x82OTY.TXT"},
      {"\xD1\x81.txt", "\xD1\x81.TXT"},
      {"\xC4\x81.txt", "\xC4\x81.TXT"},
      {"\xE6\x97\xA5.txt", "\xE6\x97\xA5.TXT"},
      {"caf\x82", "CAF\x82"},
  };
  for (const auto& c : cases) {
    FileHandle handle = -1;
    ASSERT_EQ(h().create(dir.file(c.name).c_str(), 0, true, &handle), 0) << c.name;
    h().close(handle);
    EXPECT_TRUE(testing::file_exists(dir.file(c.name))) << c.name;
    EXPECT_FALSE(testing::file_exists(dir.file(c.folded))) << c.name;
    EXPECT_EQ(h().create(dir.file(c.name).c_str(), 0, true, &handle), kErrFileExists) << c.name;
    EXPECT_EQ(h().create(dir.file(c.folded).c_str(), 0, true, &handle), kErrFileExists) << c.name;
  }
  FileHandle handle = -1;
  EXPECT_EQ(h().create(dir.file("AB").c_str(), 0, true, &handle), kErrAmbiguousName);
  EXPECT_EQ(h().create(dir.file("AB").c_str(), 0, false, &handle), kErrAmbiguousName);
  EXPECT_EQ(handle, -1);
  EXPECT_FALSE(testing::file_exists(dir.file("AB")));
}

}  // namespace
}  // namespace ravelog
