#include "format/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/decimal_field.h"

namespace ravelog {
namespace {

TEST(Decimal, PairsOfEveryByteTensFirst) {
  struct Case {
    unsigned value;
    const char* pair;
  } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {42, "42"}, {99, "99"},
               {100, ":0"}, {109, ":9"}, {110, ";0"}, {200, "D0"}, {255, "I5"}};
  for (const Case& c : cases) {
    char pair[2];
    decimal_pair(c.value, pair);
    EXPECT_EQ(std::string(pair, 2), c.pair) << c.value;
  }
}

// The decimals at every edge of their groups of digits.
TEST(Decimal, EveryWidth) {
  std::vector<std::int64_t> values = {INT64_MIN, INT64_MAX, -1, -32768, 0};
  std::int64_t p = 1;
  for (int digits = 1; digits <= 19; ++digits, p = digits <= 19 ? p * 10 : p)
    for (std::int64_t v : {p - 1, p, p + 1, 4 * p + 3}) values.push_back(v);
  for (std::int64_t v : {4294967295LL, 4294967296LL, 65535LL}) values.push_back(v);
  // Every value of a record's 16-bit numbers, and the offsets' first ones.
  for (std::int64_t v = -32768; v <= 100000; ++v) values.push_back(v);
  for (std::int64_t v : values) {
    char text[kMaxDecimalBytes + kDecimalScratchBytes + 8];
    std::memset(text, 'x', sizeof text);
    char* end = decimal_put(v, text);
    EXPECT_EQ(std::string(text, end), std::to_string(v));
    // The lines' writers leave room for the scratch and no more.
    for (char* at = end + kDecimalScratchBytes; at < text + sizeof text; ++at)
      EXPECT_EQ(*at, 'x') << v << ": a store past the scratch";
    char field[32];
    EXPECT_EQ(std::string(text, end), fmt_long_whole(v, 0, field));
  }
}

}  // namespace
}  // namespace ravelog
