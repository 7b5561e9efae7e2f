// The line builder against the line the field functions compose, one field
// at a time: the date picture, the two-place time fields with '0' fill, the
// text fields cut at their first NUL, the scrambler with the key.
#include "app/record_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "app/record_line_test_support.h"
#include "app/log_record.h"

namespace ravelog {
namespace {

using Record = std::array<unsigned char, kRecordBytes>;

// The qualified name is needed: plain composed_line would find only this overload, which takes no
// pointer.
std::string composed_line(const Record& r, const char* key_text) {
  return ravelog::composed_line(r.data(), key_text);
}

// Builds into a buffer 64 bytes longer than a line may be, so that an overrun lands on filler, and
// checks the first filler byte past the limit. key_text must not be empty, since line_key_make
// takes indexes modulo its length.
std::string built_line(const Record& r, const char* key_text) {
  LineKey key;
  line_key_make(key_text, &key);
  char line[kMaxLineBytes + 64];
  std::memset(line, 0x5A, sizeof line);
  std::size_t length = record_line(r.data(), key, line);
  EXPECT_LE(length, kMaxLineBytes);
  EXPECT_EQ(static_cast<unsigned char>(line[kMaxLineBytes]), 0x5A) << "a store ran past the line";
  return std::string(line, length);
}

// Low byte first, as le_word_at reads it: 1996 is 0x07CC and is stored as CC 07.
void put(Record& r, std::size_t at, unsigned value) {
  r[at] = static_cast<unsigned char>(value);
  r[at + 1] = static_cast<unsigned char>(value >> 8);
}

const char* const kKey = kDefaultScrambleKey;

TEST(RecordLine, EdgeValuesOfEveryNumberField) {
  // The time fields take these as signed 16-bit values: 65535 is -1 and 65527 is -9, which still
  // fit two places; 65526 is -10 and 32768 is -32768, which give asterisks. For month and day only
  // the low byte counts, so 256 shows as 0.
  const unsigned values[] = {0,   1,   5,   9,    10,   99,    100,   101,   255,   256,
                             300, 999, 1000, 1996, 9999, 10000, 12345, 32767, 32768, 65526,
                             65527, 65535};
  for (std::size_t at : {kYearOffset, kMonthOffset, kDayOffset, kHourOffset, kMinuteOffset,
                         kSecondOffset}) {
    for (unsigned v : values) {
      Record r{};
      put(r, kYearOffset, 1996);
      put(r, kMonthOffset, 3);
      put(r, kDayOffset, 14);
      // Put last, so that v replaces the valid value when at names a date field.
      put(r, at, v);
      EXPECT_EQ(built_line(r, kKey), composed_line(r, kKey)) << "offset " << at << " value " << v;
    }
  }
}

// Every time value there is, since the field has its own rules for them.
TEST(RecordLine, EveryTimeValue) {
  // The minute stands for the hour and the second too, as record_line sends all three through
  // time_field. ASSERT ends the loop at the first mismatch instead of reporting thousands.
  Record r{};
  for (unsigned v = 0; v < 65536; ++v) {
    put(r, kMinuteOffset, v);
    ASSERT_EQ(built_line(r, kKey), composed_line(r, kKey)) << v;
  }
}

TEST(RecordLine, TextEdges) {
  const unsigned char m0 = static_cast<unsigned char>(kKey[0] | 0x80);
  const struct {
    const char* name;
    void (*make)(Record&, unsigned char);
  } cases[] = {
      {"all empty", [](Record&, unsigned char) {}},
      {"fields full, no NUL",
       [](Record& r, unsigned char) { std::memset(r.data() + kShortTextOffset, 'a', 317); }},
      {"high bytes", [](Record& r, unsigned char) { std::memset(r.data() + 14, 0xE9, 317); }},
      {"control bytes, CR LF inside",
       [](Record& r, unsigned char) {
         // Runs through 1 to 31 and never gives 0, so no field is cut short by a stored NUL.
         for (std::size_t i = 14; i < kRecordBytes; ++i) r[i] = static_cast<unsigned char>(1 + i % 31);
       }},
      {"first byte restores to NUL",
       [](Record& r, unsigned char m) {
         std::memset(r.data() + 27, 'x', 304);
         // The key starts afresh in each scrambled field, so the same byte empties both texts.
         r[27] = m;
         r[75] = m;
       }},
      {"a byte restores to NUL at each place",
       [](Record& r, unsigned char) {
         std::memset(r.data() + 27, 'x', 304);
         // The last places of the medium and the long text, where the key has wrapped: 47 % 27 is
         // 20 and 255 % 27 is 12.
         r[27 + 47] = static_cast<unsigned char>(kKey[47 % 27] | 0x80);
         r[75 + 255] = static_cast<unsigned char>(kKey[255 % 27] | 0x80);
       }},
      {"NUL in the last place of each field",
       [](Record& r, unsigned char) {
         std::memset(r.data() + 14, 'y', 317);
         r[14 + 12] = 0;
         r[27 + 47] = 0;
         r[75 + 255] = 0;
       }},
      {"NUL at sixteen-byte edges",
       [](Record& r, unsigned char) {
         std::memset(r.data() + 14, 'z', 317);
         // The first byte of the medium text's second sixteen, then the last byte of the long
         // text's first sixteen.
         r[27 + 16] = 0;
         r[75 + 15] = 0;
       }},
  };
  for (const auto& c : cases) {
    Record r{};
    put(r, kYearOffset, 1996);
    c.make(r, m0);
    EXPECT_EQ(built_line(r, kKey), composed_line(r, kKey)) << c.name;
  }
}

// Each text ending at every place of its field, by a NUL stored there or,
// in the scrambled two, by a byte that restores to NUL; so at every place
// of a 16-byte step, and not at all (a text of exactly 16, 32 or 48 bytes
// and more is the whole field). What follows the end is never NUL, and the
// short text's length moves the others' places in the line.
TEST(RecordLine, EveryTextEndsAtEveryPlace) {
  const struct {
    std::size_t at, width;
    bool scrambled;
  } fields[] = {{kShortTextOffset, kShortTextBytes, false},
                {kMediumTextOffset, kMediumTextBytes, true},
                {kLongTextOffset, kLongTextBytes, true}};
  for (const auto& f : fields) {
    for (std::size_t end = 0; end <= f.width; ++end) {
      for (bool restored : {false, true}) {
        if (restored && (!f.scrambled || end == f.width)) continue;
        Record r{};
        put(r, kYearOffset, 1996);
        for (std::size_t i = kShortTextOffset; i < kRecordBytes; ++i)
          r[i] = static_cast<unsigned char>('a' + i % 26);
        if (f.at != kShortTextOffset) r[kShortTextOffset + end % kShortTextBytes] = 0;
        if (end < f.width)
          r[f.at + end] = restored ? static_cast<unsigned char>(kKey[end % 27] | 0x80) : 0;
        EXPECT_EQ(built_line(r, kKey), composed_line(r, kKey))
            << "field at " << f.at << ", end " << end << (restored ? ", restored" : ", stored");
      }
    }
  }
}

// The date and the three time fields together: the time fields are weighed
// at once (a clock's values fit, and values that fit one by one may not
// fit together), the year apart from 1000 to 9999.
TEST(RecordLine, DateAndTimeFieldsTogether) {
  const unsigned years[] = {0, 99, 999, 1000, 1996, 9999, 10000, 25600, 65535};
  const struct {
    unsigned hour, minute, second;
  } times[] = {{0, 0, 0},      {23, 59, 59},    {63, 63, 63},     {64, 36, 0},
               {99, 99, 99},   {100, 0, 0},     {0, 100, 0},      {0, 0, 100},
               {99, 0, 255},   {65535, 0, 0},   {0, 65527, 59},   {0, 0, 65526},
               {65527, 65535, 5}, {32768, 32767, 12}};
  for (unsigned year : years) {
    for (const auto& t : times) {
      Record r{};
      put(r, kYearOffset, year);
      put(r, kMonthOffset, year % 300);
      put(r, kDayOffset, 256 + year % 31);
      put(r, kHourOffset, t.hour);
      put(r, kMinuteOffset, t.minute);
      put(r, kSecondOffset, t.second);
      EXPECT_EQ(built_line(r, kKey), composed_line(r, kKey))
          << year << " " << t.hour << ":" << t.minute << ":" << t.second;
    }
  }
}

TEST(RecordLine, RandomRecordsAndKeys) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 20000; ++round) {
    Record r;
    for (auto& b : r) b = static_cast<unsigned char>(rng());
    // Texts of every length, sometimes of plain letters, sometimes with
    // bytes that restore to NUL.
    for (auto [at, width] : {std::pair{kShortTextOffset, kShortTextBytes},
                             {kMediumTextOffset, kMediumTextBytes},
                             {kLongTextOffset, kLongTextBytes}}) {
      std::size_t length = rng() % (width + 1);
      if (rng() % 3 == 0)
        for (std::size_t i = 0; i < length; ++i) r[at + i] = static_cast<unsigned char>('a' + rng() % 26);
      // At full width no NUL is added, so the text can run to the field's end. Bytes after a NUL
      // stay random and must not reach the line.
      if (length < width) r[at + length] = 0;
    }
    char key[40];
    std::size_t key_length = round % 4 == 0 ? 1 + rng() % 39 : 27;
    // From 0x20 to 0x7E, so no NUL inside the key shortens it.
    for (std::size_t i = 0; i < key_length; ++i) key[i] = static_cast<char>(0x20 + rng() % 0x5F);
    key[key_length] = '\0';
    if (round % 5 == 0) {
      // Bytes equal to their marked key byte restore to NUL.
      std::size_t i = rng() % kLongTextBytes;
      r[kLongTextOffset + i] = static_cast<unsigned char>(key[i % key_length] | 0x80);
    }
    ASSERT_EQ(built_line(r, key), composed_line(r, key)) << "round " << round;
  }
}

}  // namespace
}  // namespace ravelog
