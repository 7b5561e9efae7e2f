// The key a moment is compared by: made from its six parts and taken apart
// again, from a window's TIME and from a record's numbers, at the ends of
// every part.
#include "app/record_moment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/log_record.h"
#include "app/options.h"
#include "app/record_select.h"

namespace ravelog {
namespace {

struct KeyCase {
  MomentParts parts;
  std::int64_t key;
};

const KeyCase kKeys[] = {
    {{0, 1, 1, 0, 0, 0}, 101000000},
    {{0, 1, 1, 0, 0, 1}, 101000001},
    {{1, 1, 1, 0, 0, 0}, 10101000000},
    {{999, 12, 31, 23, 59, 59}, 9991231235959},
    {{1000, 1, 1, 0, 0, 0}, 10000101000000},
    {{1996, 3, 14, 9, 5, 7}, 19960314090507},
    {{1999, 12, 31, 23, 59, 59}, 19991231235959},
    {{2000, 2, 29, 12, 30, 0}, 20000229123000},
    {{2024, 10, 9, 10, 9, 10}, 20241009100910},
    {{9999, 12, 31, 23, 59, 59}, 99991231235959},
};

bool same(const MomentParts& a, const MomentParts& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

std::string text_of(const MomentParts& m) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", m.year, m.month, m.day, m.hour,
                m.minute, m.second);
  return text;
}

// A record whose numbers are the moment's, little-endian as stored.
std::array<unsigned char, kRecordBytes> record_at(const MomentParts& m) {
  std::array<unsigned char, kRecordBytes> r{};
  const std::pair<std::size_t, int> words[] = {{kVersionOffset, 110}, {kYearOffset, m.year},
                                               {kMonthOffset, m.month}, {kDayOffset, m.day},
                                               {kHourOffset, m.hour}, {kMinuteOffset, m.minute},
                                               {kSecondOffset, m.second}};
  for (auto [at, value] : words) {
    r[at] = static_cast<unsigned char>(value & 0xFF);
    r[at + 1] = static_cast<unsigned char>(value >> 8 & 0xFF);
  }
  return r;
}

TEST(MomentKey, MadeFromItsPartsAndTakenApartAgain) {
  for (const KeyCase& c : kKeys) {
    const std::string text = text_of(c.parts);
    EXPECT_EQ(moment_key(c.parts), c.key) << text;
    EXPECT_TRUE(same(moment_parts(c.key), c.parts)) << text;
    EXPECT_EQ(moment_parse(text.c_str()), c.key) << text;
    EXPECT_EQ(record_moment_key(record_at(c.parts).data()), c.key) << text;
  }
  EXPECT_EQ(kLastMomentKey, 99991231235959);
}

// Keys order as their moments do, each part outweighing every one after it.
TEST(MomentKey, OrderIsTheMoments) {
  for (std::size_t i = 1; i < std::size(kKeys); ++i)
    EXPECT_LT(moment_key(kKeys[i - 1].parts), moment_key(kKeys[i].parts)) << text_of(kKeys[i].parts);
}

// Numbers that make no moment have no key; the last of each part does.
TEST(MomentKey, RecordsWhoseNumbersMakeNoMomentHaveNone) {
  const struct {
    MomentParts parts;
    bool moment;
  } cases[] = {
      {{1996, 2, 29, 0, 0, 0}, true},     {{1900, 2, 29, 0, 0, 0}, false},
      {{2000, 2, 29, 0, 0, 0}, true},     {{1997, 2, 29, 0, 0, 0}, false},
      {{1996, 4, 31, 0, 0, 0}, false},    {{1996, 12, 32, 0, 0, 0}, false},
      {{1996, 13, 1, 0, 0, 0}, false},    {{1996, 0, 1, 0, 0, 0}, false},
      {{1996, 1, 0, 0, 0, 0}, false},     {{1996, 1, 1, 24, 0, 0}, false},
      {{1996, 1, 1, 0, 60, 0}, false},    {{1996, 1, 1, 0, 0, 60}, false},
      {{1996, 1, 1, -1, 0, 0}, false},    {{10000, 1, 1, 0, 0, 0}, false},
      {{9999, 12, 31, 23, 59, 59}, true}, {{0, 1, 1, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    const std::int64_t key = record_moment_key(record_at(c.parts).data());
    EXPECT_EQ(key, c.moment ? moment_key(c.parts) : -1) << text_of(c.parts);
  }
}

}  // namespace
}  // namespace ravelog
