/*
 * Checks pairs written out on both sides of 99, where the tens place begins to run past '9': 109
 * has ten tens, hence ":9".
 */
#include "format/digit_pairs.h"

#include <string>

#include <gtest/gtest.h>

namespace ravelog {
namespace {

TEST(DigitPairs, EveryByteTensFirst) {
  struct Case {
    unsigned value;
    const char* pair;
  } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {42, "42"}, {99, "99"},
               {100, ":0"}, {109, ":9"}, {110, ";0"}, {200, "D0"}, {255, "I5"}};
  for (const Case& c : cases)
    EXPECT_EQ(std::string(kDigitPairs[c.value].data(), 2), c.pair) << c.value;
}

}  // namespace
}  // namespace ravelog
