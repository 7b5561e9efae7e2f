#include "process/case_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ravelog {
namespace {

class CaseTable : public ::testing::Test {
 protected:
  void SetUp() override { case_table_reset(); }
  void TearDown() override { case_table_reset(); }
};

std::string upper(std::string text) {
  str_upper(text.data(), nullptr);
  return text;
}

// What the table does at load to the letters of code page 437, written as
// texts: small letters become capitals; most accented small letters lose
// their accent, and seven keep it as a capital. Every other byte is itself.
TEST_F(CaseTable, EveryEntryAtLoad) {
  const struct {
    std::string small, capital;
  } letters[] = {
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"\x83\x85\xA0", "AAA"},         // a circumflex, grave, acute
      {"\x82\x88\x89\x8A", "EEEE"},     // e acute, circumflex, diaeresis, grave
      {"\x8B\x8C\x8D\xA1", "IIII"},     // i diaeresis, circumflex, grave, acute
      {"\x93\x95\xA2", "OOO"},         // o circumflex, grave, acute
      {"\x96\x97\xA3", "UUU"},         // u circumflex, grave, acute
      {"\x98", "Y"},                   // y diaeresis
      // u and a diaeresis, a ring, c cedilla, ae, o diaeresis, n tilde:
      {"\x81\x84\x86\x87\x91\x94\xA4", "\x9A\x8E\x8F\x80\x92\x99\xA5"},
  };
  std::string others;
  std::string folding;
  for (const auto& l : letters) {
    EXPECT_EQ(upper(l.small), l.capital) << l.small;
    folding += l.small;
  }
  for (int c = 1; c < 256; ++c)
    if (folding.find(static_cast<char>(c)) == std::string::npos) others.push_back(static_cast<char>(c));
  EXPECT_EQ(upper(others), others);
  // An entry read alone answers what the text got, and no entry but 0 is 0.
  for (int i = 0; i < 256; ++i) {
    const std::string one(1, static_cast<char>(i));
    const auto expected = static_cast<std::uint8_t>(i == 0 ? 0 : upper(one)[0]);
    EXPECT_EQ(case_table_set(static_cast<std::uint8_t>(i), 0), expected) << "entry " << i;
    EXPECT_EQ(case_fold(static_cast<std::uint8_t>(i)), expected) << "entry " << i;
    if (i != 0) {
      EXPECT_NE(expected, 0);
    }
  }
}

TEST_F(CaseTable, UpperCasesTexts) {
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

TEST_F(CaseTable, IntoSeparateDestinationStopsAfterTheNul) {
  char source[] = "ab\x82";
  char destination[8];
  std::memset(destination, '#', sizeof destination);
  EXPECT_EQ(str_upper(source, destination), destination);
  EXPECT_EQ(std::memcmp(destination, "AB" "E\0####", 8), 0);
  EXPECT_STREQ(source, "ab\x82");
  EXPECT_EQ(str_upper(source, nullptr), source);
  EXPECT_STREQ(source, "ABE");
}

TEST_F(CaseTable, SetReplacesAndReads) {
  EXPECT_EQ(case_table_set(0x61, 0), 0x41);
  EXPECT_EQ(upper("a"), "A");
  EXPECT_EQ(case_table_set(0x61, 0x61), 0x41);
  EXPECT_EQ(upper("abc"), "aBC");
  EXPECT_EQ(case_table_set(0x61, 0), 0x61);
}

TEST_F(CaseTable, EntryZeroNeverChanges) {
  EXPECT_EQ(case_table_set(0, 'X'), 0);
  EXPECT_EQ(case_table_set(0, 0), 0);
  char text[] = "a\0b";
  str_upper(text, nullptr);
  EXPECT_EQ(std::memcmp(text, "A\0b", 4), 0);
}

}  // namespace
}  // namespace ravelog
