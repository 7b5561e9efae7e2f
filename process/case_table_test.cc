#include "process/case_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace ravelog {
namespace {

class CaseTableTest : public ::testing::Test {
 protected:
  void SetUp() override { case_table_reset(); }
  void TearDown() override { case_table_reset(); }
};

std::string upper(std::string text) {
  str_upper(text.data(), nullptr);
  return text;
}

TEST_F(CaseTableTest, EveryEntryAtLoad) {
  // The letters of code page 437 that fold; every other byte is itself.
  std::map<int, int> folds = {
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
      {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55},
      {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
      {0xA4, 0xA5},
  };
  for (int c = 'a'; c <= 'z'; ++c) folds[c] = c - 0x20;
  for (int i = 0; i < 256; ++i) {
    int expected = folds.count(i) ? folds[i] : i;
    EXPECT_EQ(case_table_set(static_cast<std::uint8_t>(i), 0), expected) << "entry " << i;
    EXPECT_EQ(case_fold(static_cast<std::uint8_t>(i)), expected) << "entry " << i;
    if (i != 0) {
      EXPECT_NE(expected, 0);
    }
  }
}

TEST_F(CaseTableTest, UpperCasesTexts) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f:\\logs\\apps.log", "F:\\LOGS\\APPS.LOG"},
      {"09 !#$%&'()*+,-./:;<=>?@[]^_`{|}~", "09 !#$%&'()*+,-./:;<=>?@[]^_`{|}~"},
      {"\x82", "E"},
      {"\x90", "\x90"},
      {"\x81", "\x9A"},
      {"\xA4", "\xA5"},
      {"\xE1", "\xE1"},
      {"Caf\x82 \x87\x94", "CAFE \x80\x99"},
  };
  for (const auto& c : cases) EXPECT_EQ(upper(c.in), c.out) << c.in;
}

TEST_F(CaseTableTest, IntoSeparateDestinationStopsAfterTheNul) {
  char source[] = "ab\x82";
  char destination[8];
  std::memset(destination, '#', sizeof destination);
  EXPECT_EQ(str_upper(source, destination), destination);
  EXPECT_EQ(std::memcmp(destination, "AB" "E\0####", 8), 0);
  EXPECT_STREQ(source, "ab\x82");
  EXPECT_EQ(str_upper(source, nullptr), source);
  EXPECT_STREQ(source, "ABE");
}

TEST_F(CaseTableTest, SetReplacesAndReads) {
  EXPECT_EQ(case_table_set(0x61, 0), 0x41);
  EXPECT_EQ(upper("a"), "A");
  EXPECT_EQ(case_table_set(0x61, 0x61), 0x41);
  EXPECT_EQ(upper("abc"), "aBC");
  EXPECT_EQ(case_table_set(0x61, 0), 0x61);
}

TEST_F(CaseTableTest, EntryZeroNeverChanges) {
  EXPECT_EQ(case_table_set(0, 'X'), 0);
  EXPECT_EQ(case_table_set(0, 0), 0);
  char text[] = "a\0b";
  str_upper(text, nullptr);
  EXPECT_EQ(std::memcmp(text, "A\0b", 4), 0);
}

}  // namespace
}  // namespace ravelog
