/*
 * Checks the byte order with words that change when their bytes are swapped: CBh, 07h is 203 + 7 *
 * 256 = 1995.
 */
#include "format/le_word.h"

#include <gtest/gtest.h>

namespace ravelog {
namespace {

TEST(LeWord, LowByteFirst) {
  struct Case {
    unsigned char bytes[2];
    std::uint16_t word;
  } cases[] = {{{0x00, 0x00}, 0x0000}, {{0x34, 0x12}, 0x1234}, {{0xFF, 0x00}, 0x00FF},
               {{0x00, 0xFF}, 0xFF00}, {{0xFF, 0xFF}, 0xFFFF}, {{0xCB, 0x07}, 1995}};
  for (const Case& c : cases) EXPECT_EQ(le_word_at(c.bytes), c.word) << c.word;
}

}  // namespace
}  // namespace ravelog
