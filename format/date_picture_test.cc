/*
 * Checks date formatting by setting a picture, writing a date with it and comparing both the text
 * and the byte after its NUL. format_with does this for one case and expect_cases runs it over a
 * table. The picture is process-wide and format_with leaves its own in force, so each call starts
 * from the picture of the call before. Two strings captured during static initialization keep the
 * state at load out of the tests' reach.
 */
#include "format/date_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace ravelog {
namespace {

// Taken before main, so they show the state at load whatever the tests do.
const std::string picture_at_load = [] {
  char buffer[kPictureBytes];
  return std::string(date_get_picture(buffer));
}();
// Uses the picture still in force at load, since neither initializer sets one. Day 31 cannot pass
// for a month, so swapped arguments would show.
const std::string date_at_load = [] {
  char buffer[kDateTextBytes];
  return std::string(date_format(1996, 12, 31, buffer));
}();

constexpr char kGuard = '\x5A';

std::string format_with(const std::string& picture, std::uint16_t year, std::uint16_t month,
                        std::uint16_t day) {
  date_set_picture(picture.c_str());
  // One byte more than the longest result needs: 260 characters put the NUL at index 260 and leave
  // index 261 for the guard.
  char buffer[kDateTextBytes + 1];
  std::memset(buffer, kGuard, sizeof buffer);
  char* result = date_format(year, month, day, buffer);
  EXPECT_EQ(result, buffer);
  const std::size_t length = std::strlen(buffer);
  EXPECT_LT(length, kDateTextBytes);
  EXPECT_EQ(buffer[length + 1], kGuard) << "wrote past the NUL for '" << picture << "'";
  return std::string(buffer, length);
}

struct DateCase {
  const char* picture;
  std::uint16_t year, month, day;
  const char* expected;
};

void expect_cases(const DateCase* begin, const DateCase* end) {
  for (const DateCase* c = begin; c != end; ++c) {
    EXPECT_EQ(format_with(c->picture, c->year, c->month, c->day), c->expected)
        << "'" << c->picture << "' with " << c->year << ", " << c->month << ", " << c->day;
  }
}

TEST(DatePicture, InitialPictureIsInForceAtLoad) {
  EXPECT_EQ(picture_at_load, "MM/DD/YY");
  EXPECT_EQ(date_at_load, "12/31/96");
}

TEST(DatePicture, FormatsByEveryToken) {
  // As a month this lies outside 1..12, so the names give empty text, while "MM" writes the low
  // byte 255 as 'I' (25 past '0') and '5'.
  constexpr std::uint16_t kMinusOne = 0xFFFF;
  // Two-place numbers come from a value's low byte, tens first, and the tens may run past '9'.
  // Year 65535 splits into 655 and 35; 655 leaves 143 in a byte, written as '>' (14 past '0') and
  // '3', hence ">335". Day 300 leaves 44. Day 111 ends in "st", so the "th" of 11 does not carry
  // over to it.
  const DateCase cases[] = {
      {"YYYYMMDD", 1996, 12, 31, "19961231"},
      {"YYYYMMDD", 2000, 1, 5, "20000105"},
      {"YYYYMMDD", 1000, 1, 1, "10000101"},
      {"YYYYMMDD", 0, 0, 0, "00000000"},
      {"YYYYMMDD", 65535, 255, 300, ">335I544"},
      {"MM/DD/YY", 1996, 12, 31, "12/31/96"},
      {"MM/DD/YY", 2000, 1, 5, "01/05/00"},
      {"DDDD MMMM YYYY", 1996, 12, 31, "31st December 1996"},
      {"DDDD MMMM YYYY", 1985, 11, 13, "13th November 1985"},
      {"DDDD MMMM YYYY", 2003, 2, 22, "22nd February 2003"},
      {"DDDD MMMM YYYY", 2001, 3, 23, "23rd March 2001"},
      {"MMM dd, YYYY", 1996, 5, 1, "May 1, 1996"},
      {"MMM dd, YYYY", 1996, 1, 1, "Jan. 1, 1996"},
      {"mm/dd/YY", 2003, 2, 22, "2/22/03"},
      {"YYYY", 5, 7, 7, "0005"},
      {"YYYY", 10000, 7, 7, ":000"},
      {"YYYY", 12345, 7, 7, "<345"},
      {"MMMM", 1996, 13, 7, ""},
      {"MMMM", 1996, 0, 7, ""},
      {"MMM", 1996, kMinusOne, 7, ""},
      {"MM", 1996, kMinusOne, 7, "I5"},
      {"DDDD", 1996, 7, 0, "0th"},
      {"DDDD", 1996, 7, 11, "11th"},
      {"DDDD", 1996, 7, 12, "12th"},
      {"DDDD", 1996, 7, 13, "13th"},
      {"DDDD", 1996, 7, 111, ";1st"},
      {"DDDD", 1996, 7, 300, "44th"},
      {"dd", 1996, 7, 100, ":0"},
      {"mm", 1996, 10, 7, "10"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(DatePicture, ChoosesTokensByTableOrder) {
  // Letter case counts, and so does rank: "mm" and "MM" are equally long, yet "MM" wins from the
  // later place. "YYY" holds no four-letter year token, so "YY" takes the first two letters and
  // the last Y stays literal.
  const DateCase cases[] = {
      // Only the leftmost occurrence of the winning token is replaced.
      {"MMMM MM", 1996, 12, 7, "December MM"},
      {"DD DDDD", 1996, 7, 2, "DD 2nd"},
      {"MMMMM", 1996, 12, 7, "DecemberM"},
      // A longer token anywhere beats a shorter one standing earlier.
      {"mm/MM", 1996, 12, 7, "mm/12"},
      {"YY-YYYY", 1996, 7, 7, "YY-1996"},
      // Letters that form no token stay literal.
      {"M/D/Y", 1996, 12, 31, "M/D/Y"},
      {"yyyy", 1996, 12, 31, "yyyy"},
      {"YYY", 1996, 12, 31, "96Y"},
      {"DDD", 1996, 12, 1, "01D"},
      {"ddd", 1996, 12, 1, "1d"},
      // Absent components leave the rest of the picture to the last token.
      {"MM-", 1996, 12, 31, "12-"},
      {"<<YY>>", 1996, 12, 31, "<<96>>"},
      {"Day DD of YYYY.", 1996, 12, 31, "Day 31 of 1996."},
      {"", 1996, 12, 31, ""},
      {"no tokens here", 1996, 12, 31, "no tokens here"},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

TEST(DatePicture, LongPictureIsCutAt255Characters) {
  // 257 characters, so the cut at 255 leaves two of the four M's and the month turns from a name
  // into a number.
  const std::string cut = std::string(253, '.') + "MMMM";
  EXPECT_EQ(format_with(cut, 1996, 12, 31), std::string(253, '.') + "12");
  // Index 255 holds the NUL of a full picture, so index 256 is the first byte date_get_picture
  // must leave alone.
  char stored[kPictureBytes + 1];
  std::memset(stored, kGuard, sizeof stored);
  date_get_picture(stored);
  EXPECT_EQ(std::string(stored), cut.substr(0, 255));
  EXPECT_EQ(stored[256], kGuard);

  // The longest picture with the longest month name fills kDateTextBytes.
  const std::string full = std::string(251, '.') + "MMMM";
  // 251 dots and 9 letters make 260 characters, and the NUL brings them to 261.
  EXPECT_EQ(format_with(full, 1996, 9, 31), std::string(251, '.') + "September");
  EXPECT_EQ(date_get_picture(stored), full);
}

TEST(DatePicture, EachPictureSetIsTheOneInForce) {
  // In this order, each against the one before: the same, a prefix, an
  // extension, the empty picture, and long ones that differ only past the
  // cut (so they are the same picture) or just before it.
  const std::string dots(247, '.');
  const DateCase cases[] = {
      {"MM/DD/YY", 1996, 3, 14, "03/14/96"},
      {"MM/DD/YY", 1996, 3, 14, "03/14/96"},
      {"MM/DD", 1996, 3, 14, "03/14"},
      {"MM/DD/YYYY", 1996, 3, 14, "03/14/1996"},
      {"MM/DD/YY", 1996, 3, 14, "03/14/96"},
      {"", 1996, 3, 14, ""},
      {"YYYYMMDD", 1996, 3, 14, "19960314"},
  };
  expect_cases(std::begin(cases), std::end(cases));
  const std::string long_a = dots + "YYYYMMDD" + "DD";  // cut after the 255th character
  const std::string long_b = dots + "YYYYMMDD" + "MM";  // the same first 255 characters
  const std::string long_c = dots + "YYYYMMDY";         // 255 characters, the last differs
  EXPECT_EQ(format_with(long_a, 1996, 3, 14), dots + "19960314");
  EXPECT_EQ(format_with(long_a, 1996, 3, 14), dots + "19960314");
  EXPECT_EQ(format_with(long_b, 1996, 3, 14), dots + "19960314");
  // The picture now ends in a lone D and a lone Y, which form no token, so both letters appear as
  // they are and no day is written.
  EXPECT_EQ(format_with(long_c, 1996, 3, 14), dots + "199603DY");
  EXPECT_EQ(format_with("MM/DD/YY", 1996, 3, 14), "03/14/96");
}

TEST(DatePicture, MonthNames) {
  const struct {
    std::int16_t month;
    const char* abbreviated;
    const char* full;
  } cases[] = {
      {0, "", ""},          {1, "Jan.", "January"},  {2, "Feb.", "February"},
      {3, "Mar.", "March"}, {4, "Apr.", "April"},    {5, "May", "May"},
      {6, "Jun.", "June"},  {7, "Jul.", "July"},     {8, "Aug.", "August"},
      {9, "Sep.", "September"},                      {10, "Oct.", "October"},
      {11, "Nov.", "November"},                      {12, "Dec.", "December"},
      {13, "", ""},         {-1, "", ""},            {-32768, "", ""},
      {32767, "", ""},
  };
  for (const auto& c : cases) {
    // EXPECT_STREQ tells a null pointer from empty text, so months outside 1..12 must yield a real
    // empty string.
    EXPECT_STREQ(month_abbrev(c.month), c.abbreviated) << c.month;
    EXPECT_STREQ(month_name(c.month), c.full) << c.month;
  }
}

}  // namespace
}  // namespace ravelog
