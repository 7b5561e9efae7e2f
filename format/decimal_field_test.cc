/*
 * Checks fixed-width decimal fields byte by byte, including the terminator and the byte after it.
 * The field helper sets a fill, formats into guarded memory and puts the old fill back; with_tail
 * builds the bytes its result is compared with. The fill is process-wide, so tests that set it
 * themselves also restore it, and the widening test at the end relies on the blank this leaves.
 */
#include "format/decimal_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ravelog {
namespace {

// Read before main, so it shows the fill at load whatever the tests do.
const std::int16_t fill_at_load = fmt_set_fill(kFillQuery);

constexpr char kGuard = '\x5A';

// Formats into a buffer pre-filled with guard bytes and returns every byte
// up to and including the first byte after the field's NUL.
template <typename Value>
std::string field(char* (*fmt)(Value, std::uint16_t, char*), Value value, std::uint16_t width,
                  std::int16_t fill) {
  char buffer[80];
  std::memset(buffer, kGuard, sizeof buffer);
  const std::int16_t previous = fmt_set_fill(fill);
  char* result = fmt(value, width, buffer);
  fmt_set_fill(previous);
  EXPECT_EQ(result, buffer);
  return std::string(buffer, width + 2u);
}

std::string with_tail(const std::string& text) { return text + '\0' + kGuard; }

TEST(DecimalField, FillStartsAsBlankAndQueryChangesNothing) {
  EXPECT_EQ(fill_at_load, 0x20);
  const std::int16_t saved = fmt_set_fill(0x20);
  EXPECT_EQ(fmt_set_fill(kFillQuery), 0x20);
  EXPECT_EQ(fmt_set_fill(kFillQuery), 0x20);
  EXPECT_EQ(fmt_set_fill(0x30), 0x20);
  EXPECT_EQ(fmt_set_fill(kFillQuery), 0x30);
  // Each call returns the fill before it, so the 0xFF stored here appears in the next result, and
  // 0x130 is then stored as 0x30.
  EXPECT_EQ(fmt_set_fill(-1), 0x30);     // only the low 8 bits are kept
  EXPECT_EQ(fmt_set_fill(0x130), 0xFF);  // and the result is never negative
  EXPECT_EQ(fmt_set_fill(kFillQuery), 0x30);
  fmt_set_fill(saved);
}

TEST(DecimalField, IntFields) {
  // The sign counts toward the width: -10 needs three characters and turns to asterisks in two,
  // while -5 in four gets two zeros before its minus. Width 0 leaves just the NUL, since the row
  // of asterisks is then zero long.
  const struct {
    std::int16_t value;
    std::uint16_t width;
    std::int16_t fill;
    // The 0xFF row splits its literal because the 7 would otherwise be read as another digit of
    // the hex escape.
    std::string expected;
  } cases[] = {
      {5, 2, '0', "05"},
      {-5, 2, '0', "-5"},
      // The two-place fields of a time, at the edges of what fits them.
      {0, 2, '0', "00"},
      {0, 2, ' ', " 0"},
      {9, 2, '*', "*9"},
      {10, 2, ' ', "10"},
      {99, 2, '0', "99"},
      {100, 2, '0', "**"},
      {-1, 2, ' ', "-1"},
      {-10, 2, '0', "**"},
      {-5, 4, '0', "00-5"},
      {123, 2, '0', "**"},
      {123, 2, ' ', "**"},
      {-32768, 6, ' ', "-32768"},
      {-32768, 5, '0', "*****"},
      {32767, 7, ' ', "  32767"},
      {0, 1, '#', "0"},
      {0, 0, ' ', ""},
      {-32768, 0, '0', ""},
      {7, 3, 0xFF, "\xFF\xFF"
                   "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(field(fmt_int, c.value, c.width, c.fill), with_tail(c.expected))
        << c.value << " in width " << c.width;
  }
}

TEST(DecimalField, LongFields) {
  constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  // The 64-bit minimum takes 20 characters, so width 20 holds it exactly and width 19 gives
  // asterisks. 4294967296 + 5 would read as a plain 5 if only its low 32 bits were kept.
  const struct {
    std::int64_t value;
    std::uint16_t width;
    std::int16_t fill;
    std::string expected;
  } cases[] = {
      {-300, 8, ' ', "    -300"},
      {2147483647, 10, '0', "2147483647"},
      {-2147483648LL, 11, ' ', "-2147483648"},
      {-2147483648LL, 10, ' ', "**********"},
      {0, 3, ' ', "  0"},
      {-1, 3, '0', "0-1"},
      // Positions past 2 GiB keep their true value.
      {2147483648LL, 10, ' ', "2147483648"},
      {2147483648LL, 8, ' ', "********"},
      {4294967296LL + 5, 12, ' ', "  4294967301"},
      {kMax64, 19, ' ', "9223372036854775807"},
      {kMin64, 20, ' ', "-9223372036854775808"},
      {kMin64, 22, '0', "00-9223372036854775808"},
      {kMin64, 19, ' ', "*******************"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(field(fmt_long, c.value, c.width, c.fill), with_tail(c.expected))
        << c.value << " in width " << c.width;
  }
}

// Around every change in digit count the field must switch between fill and
// asterisks at exactly the number text's length.
TEST(DecimalField, DigitCountBoundaries) {
  std::vector<std::int64_t> values = {0,
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()};
  // Powers of ten up to 10^18: the test against max / 10 ends the loop before a further
  // multiplication could overflow.
  for (std::int64_t power = 1;; power *= 10) {
    // Neighbours such as 999 and 1000 differ by one digit, and the negatives need one more place
    // for the minus.
    for (std::int64_t v : {power, power - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
    if (power > std::numeric_limits<std::int64_t>::max() / 10) break;
  }
  for (std::int64_t v : values) {
    const std::string text = std::to_string(v);
    // Runs to two past the longest text, 20 characters, so each value meets both a field too
    // narrow for it and one with room to fill.
    for (std::uint16_t width = 0; width <= 22; ++width) {
      const std::string expected = text.size() > width ? std::string(width, '*')
                                                       : std::string(width - text.size(), '.') + text;
      EXPECT_EQ(field(fmt_long, v, width, '.'), with_tail(expected)) << v << " in width " << width;
      if (v >= -32768 && v <= 32767) {
        EXPECT_EQ(field(fmt_int, static_cast<std::int16_t>(v), width, '.'), with_tail(expected))
            << v << " in width " << width;
      }
    }
  }
}

TEST(DecimalField, NulFillMakesTheFieldReadEmpty) {
  char buffer[8];
  std::memset(buffer, kGuard, sizeof buffer);
  const std::int16_t saved = fmt_set_fill(0);
  fmt_int(42, 5, buffer);
  EXPECT_STREQ(buffer, "");
  // The count of 6 keeps the constructor from stopping at the first NUL, and the split literal
  // keeps the last \0 and the 42 from joining into the octal escape \042.
  EXPECT_EQ(std::string(buffer, 7), std::string("\0\0\0" "42\0", 6) + kGuard);
  fmt_long(12345, 5, buffer);  // needs no fill, so none shows
  EXPECT_STREQ(buffer, "12345");
  fmt_set_fill(saved);
}

TEST(DecimalField, WidestFieldWritesExactlyWidthPlusOne) {
  // Room for a field of 65535, its NUL and one guard byte. The two characters of -1 leave 65533
  // blanks, at indexes 0 to 65532.
  std::string buffer(65537, kGuard);
  const std::int16_t saved = fmt_set_fill(' ');
  fmt_long(-1, 65535, buffer.data());
  fmt_set_fill(saved);
  EXPECT_EQ(buffer.find_first_not_of(' '), 65533u);
  EXPECT_EQ(buffer.substr(65533), std::string("-1\0", 3) + kGuard);
}

// The console's numbers keep their width while they fit it and widen to
// hold any value whole, never asterisks.
TEST(DecimalField, WholeFieldsWidenInsteadOfAsterisks) {
  // The width needed is counted first: -1000 starts at 2 for its sign and one digit, three
  // divisions by ten bring it to 5, and that replaces the 4 asked for.
  const struct {
    std::int64_t value;
    std::uint16_t width;
    const char* text;
  } cases[] = {
      {5, 6, "     5"},
      {999999, 6, "999999"},
      {1000000, 6, "1000000"},
      {3200000, 6, "3200000"},
      {-324, 8, "    -324"},
      {99999999, 8, "99999999"},
      {100000000, 8, "100000000"},
      {4831824639LL, 8, "4831824639"},
      {-99999999, 8, "-99999999"},
      {-1000, 4, "-1000"},
      {32767, 4, "32767"},
      {0, 0, "0"},
      {std::numeric_limits<std::int64_t>::min(), 4, "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), 4, "9223372036854775807"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    EXPECT_STREQ(fmt_long_whole(c.value, c.width, buffer), c.text) << c.value;
  }
}

}  // namespace
}  // namespace ravelog
