// The UTF-8, JSON Lines and CSV line builders against the plain model of
// testing/format_model.*, which decodes and escapes the model's fields a
// second way; and against expectations written out here for the moment,
// the quoting and the numbers at their edges.
#include "app/record_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "app/log_record.h"
#include "testing/format_model.h"

namespace ravelog {
namespace {

using Record = std::array<unsigned char, kRecordBytes>;
const char* const kKey = kDefaultScrambleKey;

void put(Record& r, std::size_t at, unsigned value) {
  r[at] = static_cast<unsigned char>(value);
  r[at + 1] = static_cast<unsigned char>(value >> 8);
}

// A record with these numbers and texts, the medium and long ones stored
// scrambled as the logging program stores them.
Record make(int version, unsigned year, unsigned month, unsigned day, int hour, int minute,
            int second, const std::string& short_text = "NODE01",
            const std::string& medium = "Disk check",
            const std::string& long_text = "Backup finished without errors") {
  Record r{};
  put(r, kVersionOffset, static_cast<unsigned>(version));
  put(r, kYearOffset, year);
  put(r, kMonthOffset, month);
  put(r, kDayOffset, day);
  put(r, kHourOffset, static_cast<unsigned>(hour));
  put(r, kMinuteOffset, static_cast<unsigned>(minute));
  put(r, kSecondOffset, static_cast<unsigned>(second));
  std::memcpy(r.data() + kShortTextOffset, short_text.data(), short_text.size());
  for (std::size_t i = 0; i < medium.size(); ++i)
    r[kMediumTextOffset + i] = static_cast<unsigned char>(medium[i] ^ (kKey[i % 27] | 0x80));
  for (std::size_t i = 0; i < long_text.size(); ++i)
    r[kLongTextOffset + i] = static_cast<unsigned char>(long_text[i] ^ (kKey[i % 27] | 0x80));
  return r;
}

std::string built(OutputFormat format, const Record& r, FilePos offset) {
  LineKey key;
  line_key_make(kKey, &key);
  const std::size_t max = record_format_max_line(format);
  std::string line(max + 64, '\x5A');
  std::size_t length = record_format_line(format, r.data(), key, offset, line.data());
  EXPECT_LE(length, max);
  EXPECT_EQ(line.find_first_not_of('\x5A', max), std::string::npos) << "a store ran past the line";
  return line.substr(0, length);
}

std::string jsonl(const Record& r, FilePos offset = 331) {
  return built(OutputFormat::kJsonl, r, offset);
}
std::string csv(const Record& r, FilePos offset = 331) {
  return built(OutputFormat::kCsv, r, offset);
}
std::string utf8(const Record& r) { return built(OutputFormat::kUtf8, r, 331); }

testing::ModelRecord model(const Record& r, long long offset) {
  testing::ModelRecord m = testing::model_record(std::string(r.begin(), r.end()), 0, kKey);
  m.offset = offset;
  return m;
}

void expect_as_model(const Record& r, long long offset, const std::string& what) {
  testing::ModelRecord m = model(r, offset);
  EXPECT_EQ(jsonl(r, offset), testing::model_jsonl(m)) << what;
  EXPECT_EQ(csv(r, offset), testing::model_csv(m)) << what;
  EXPECT_EQ(utf8(r), testing::model_utf8_line(m)) << what;
}

TEST(RecordFormat, TheWorkedRecord) {
  Record r = make(110, 1996, 3, 14, 9, 5, 7);
  EXPECT_EQ(jsonl(r),
            "{\"offset\":331,\"version\":110,\"year\":1996,\"month\":3,\"day\":14,\"hour\":9,"
            "\"minute\":5,\"second\":7,\"time\":\"1996-03-14T09:05:07\",\"short_text\":\"NODE01\","
            "\"medium_text\":\"Disk check\",\"long_text\":\"Backup finished without errors\"}\n");
  EXPECT_EQ(csv(r), "331,110,1996,3,14,9,5,7,1996-03-14T09:05:07,NODE01,Disk check,"
                    "Backup finished without errors\r\n");
  EXPECT_STREQ(record_format_header(OutputFormat::kCsv),
               "offset,version,year,month,day,hour,minute,second,time,short_text,medium_text,"
               "long_text\r\n");
  EXPECT_EQ(record_format_header(OutputFormat::kJsonl), nullptr);
  EXPECT_EQ(record_format_header(OutputFormat::kText), nullptr);
}

// The time field at every edge of the calendar and the clock.
TEST(RecordFormat, TimeOnlyForARealMoment) {
  const struct {
    unsigned year, month, day;
    int hour, minute, second;
    const char* time;  // "" for none
  } cases[] = {
      {1996, 3, 14, 9, 5, 7, "1996-03-14T09:05:07"},
      {0, 1, 1, 0, 0, 0, "0000-01-01T00:00:00"},
      {9999, 12, 31, 23, 59, 59, "9999-12-31T23:59:59"},
      {10000, 1, 1, 0, 0, 0, ""},
      {65535, 1, 1, 0, 0, 0, ""},
      {2000, 2, 29, 12, 0, 0, "2000-02-29T12:00:00"},  // divisible by 400
      {1900, 2, 29, 12, 0, 0, ""},                     // by 100, not by 400
      {2100, 2, 29, 12, 0, 0, ""},
      {2004, 2, 29, 12, 0, 0, "2004-02-29T12:00:00"},
      {2001, 2, 29, 12, 0, 0, ""},
      {2001, 2, 28, 12, 0, 0, "2001-02-28T12:00:00"},
      {0, 2, 29, 0, 0, 0, "0000-02-29T00:00:00"},      // year 0 is a leap year
      {4, 2, 29, 0, 0, 0, "0004-02-29T00:00:00"},
      {2000, 2, 30, 0, 0, 0, ""},
      {1996, 4, 30, 0, 0, 0, "1996-04-30T00:00:00"},
      {1996, 4, 31, 0, 0, 0, ""},
      {1996, 6, 31, 0, 0, 0, ""},
      {1996, 9, 31, 0, 0, 0, ""},
      {1996, 11, 31, 0, 0, 0, ""},
      {1996, 7, 31, 0, 0, 0, "1996-07-31T00:00:00"},
      {1996, 1, 32, 0, 0, 0, ""},
      {1996, 1, 0, 0, 0, 0, ""},
      {1996, 0, 1, 0, 0, 0, ""},
      {1996, 13, 1, 0, 0, 0, ""},
      {1996, 65535, 1, 0, 0, 0, ""},
      {1996, 1, 65535, 0, 0, 0, ""},
      {1996, 1, 1, 24, 0, 0, ""},
      {1996, 1, 1, -1, 0, 0, ""},
      {1996, 1, 1, 0, 60, 0, ""},
      {1996, 1, 1, 0, -1, 0, ""},
      {1996, 1, 1, 0, 0, 60, ""},  // no leap seconds
      {1996, 1, 1, 0, 0, -1, ""},
      {1996, 1, 1, -32768, 0, 0, ""},
      {1996, 1, 1, 0, 0, 32767, ""},
  };
  for (const auto& c : cases) {
    Record r = make(110, c.year, c.month, c.day, c.hour, c.minute, c.second);
    std::string j = jsonl(r), v = csv(r);
    std::string want_json = *c.time ? std::string("\"time\":\"") + c.time + "\"" : "\"time\":null";
    EXPECT_NE(j.find(want_json), std::string::npos) << j;
    EXPECT_NE(v.find("," + std::string(c.time) + ",NODE01,"), std::string::npos) << v;
    expect_as_model(r, 331, j);
  }
}

// The numbers as the record stores them, whatever they are; the offset at
// its widest.
TEST(RecordFormat, NumbersAsStored) {
  Record r = make(-32768, 65535, 0, 65535, -32768, 32767, -1);
  const std::string json_start =
      "{\"offset\":0,\"version\":-32768,\"year\":65535,\"month\":0,\"day\":65535,"
      "\"hour\":-32768,\"minute\":32767,\"second\":-1,\"time\":null,";
  EXPECT_EQ(jsonl(r, 0).substr(0, json_start.size()), json_start);
  const std::string csv_start = "9223372036854775807,-32768,65535,0,65535,-32768,32767,-1,,NODE01,";
  EXPECT_EQ(csv(r, 9223372036854775807).substr(0, csv_start.size()), csv_start);
  expect_as_model(r, 5000000000, "big offset");
}

// Every byte value in every text: plain, and restored from the scrambled two.
TEST(RecordFormat, EveryByteInEveryText) {
  for (unsigned v = 1; v < 256; ++v) {
    // Where v equals the key's marked byte it restores to NUL and ends the
    // text, so it stands where it does not: after an 'a', or two.
    const std::size_t at = v == (kKey[1] | 0x80u) ? 2 : 1;
    const std::string t = std::string(at, 'a') + static_cast<char>(v) + 'a';
    Record r = make(110, 1996, 3, 14, 9, 5, 7, t, t, t);
    testing::ModelRecord m = model(r, 331);
    // The key's bytes restore some positions to NUL, but never all of them.
    EXPECT_NE(m.medium_text.find(static_cast<char>(v)), std::string::npos) << v;
    EXPECT_NE(m.long_text.find(static_cast<char>(v)), std::string::npos) << v;
    expect_as_model(r, 331, "byte " + std::to_string(v));
  }
}

// What JSON escapes and what CSV quotes, written out.
TEST(RecordFormat, EscapesAndQuotes) {
  const struct {
    std::string text, json, csv;
  } cases[] = {
      {"plain text", "\"plain text\"", "plain text"},
      {"", "\"\"", ""},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \"\"hi\"\"\""},
      {"back\\slash", "\"back\\\\slash\"", "back\\slash"},
      {"cr\rlf\n", "\"cr\\rlf\\n\"", "\"cr\rlf\n\""},
      {"tab\tbell\a", "\"tab\\tbell\\u0007\"", "tab\tbell\a"},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\"", "\x01\x1f\x7f"},
      {"\x08\x0c", "\"\\b\\f\"", "\x08\x0c"},
      {"caf\x82 \x9c\xfd", "\"caf\xc3\xa9 \xc2\xa3\xc2\xb2\"", "caf\xc3\xa9 \xc2\xa3\xc2\xb2"},
      {"\xc9\xcd\xbb \xdb", "\"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x96\x88\"",
       "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x96\x88"},
  };
  for (const auto& c : cases) {
    Record r = make(110, 1996, 3, 14, 9, 5, 7, c.text.substr(0, 13), c.text, c.text);
    std::string j = jsonl(r), v = csv(r);
    EXPECT_NE(j.find("\"medium_text\":" + c.json + ",\"long_text\":" + c.json + "}\n"),
              std::string::npos)
        << j;
    EXPECT_NE(v.find("," + c.csv + "," + c.csv + "\r\n"), std::string::npos) << v;
    expect_as_model(r, 331, c.text);
  }
}

// Every length of every field, and a byte from 80h up at every place of a
// field at its full width: the 16-byte steps meet the field's end and the
// table's pieces at each of their edges.
TEST(RecordFormat, EveryLengthAndPlaceOfEveryField) {
  // Bytes from B0h to BFh restore from no stored NUL: no key byte is one.
  auto text = [](std::size_t length, std::size_t high_at) {
    std::string t;
    for (std::size_t i = 0; i < length; ++i)
      t += static_cast<char>(i == high_at || i % 5 == 3 ? 0xB0 + i % 16 : 'a' + i % 26);
    return t;
  };
  for (std::size_t width : {kShortTextBytes, kMediumTextBytes, kLongTextBytes}) {
    for (std::size_t n = 0; n <= width; ++n) {
      for (bool full : {false, true}) {
        const std::string t = full ? text(width, n) : text(n, n - 1);
        Record r = width == kShortTextBytes    ? make(110, 1996, 3, 14, 9, 5, 7, t)
                   : width == kMediumTextBytes ? make(110, 1996, 3, 14, 9, 5, 7, "NODE01", t)
                                               : make(110, 1996, 3, 14, 9, 5, 7, "NODE01", "x", t);
        expect_as_model(r, 331,
                        "width " + std::to_string(width) + (full ? " high at " : " length ") +
                            std::to_string(n));
      }
    }
  }
}

// The longest lines stay within their bounds: every text byte at its widest.
TEST(RecordFormat, WidestLinesFit) {
  for (unsigned char fill : {0x01, 0x22, 0x5C, 0xDB, 0xFF}) {
    Record r{};
    for (std::size_t i = kShortTextOffset; i < kRecordBytes; ++i) r[i] = fill;
    put(r, kVersionOffset, 0x8000);
    put(r, kHourOffset, 0x8000);
    put(r, kMinuteOffset, 0x8000);
    put(r, kSecondOffset, 0x8000);
    expect_as_model(r, 9223372036854775807, "fill " + std::to_string(fill));
  }
}

TEST(RecordFormat, RandomRecords) {
  std::mt19937 random(20);
  for (int n = 0; n < 3000; ++n) {
    Record r;
    for (auto& b : r) b = static_cast<unsigned char>(random());
    // Mostly plausible numbers, so the moment is met as often as not.
    if (n % 2 == 0) {
      put(r, kYearOffset, random() % 10002);
      put(r, kMonthOffset, random() % 14);
      put(r, kDayOffset, random() % 33);
      put(r, kHourOffset, random() % 25);
      put(r, kMinuteOffset, random() % 61);
      put(r, kSecondOffset, random() % 61);
    }
    expect_as_model(r, static_cast<long long>(random()) * 331, "random " + std::to_string(n));
  }
}

}  // namespace
}  // namespace ravelog
