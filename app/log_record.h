// The layout of the input log: a plain run of 331-byte records, no header, no
// gaps, the last record ending at the last byte of the file. All numbers are
// little-endian. Two text fields are stored scrambled with `scramble_key`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/le_word.h"

namespace ravelog {

// The seven numbers at the start of a record, as stored: what the JSON and
// CSV forms show one by one.
struct RecordNumbers {
  std::int16_t version;  // valid from kMinVersion to kMaxVersion (signed)
  std::uint16_t year;
  std::uint16_t month;
  std::uint16_t day;
  std::int16_t hour;
  std::int16_t minute;
  std::int16_t second;
};

// One logged message as it lies in the file: documentation of the layout,
// checked against the offsets below. The scan reads the log in large blocks
// and takes each field at its offset; nothing reads a record through this.
#pragma pack(push, 1)
struct LogRecord {
  RecordNumbers numbers;
  char short_text[13];   // plain
  char medium_text[48];  // scrambled
  char long_text[256];   // scrambled
};
#pragma pack(pop)

inline constexpr std::int32_t kRecordBytes = 331;
inline constexpr std::int16_t kMinVersion = 100;
inline constexpr std::int16_t kMaxVersion = 120;

inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kYearOffset = 2;
inline constexpr std::size_t kMonthOffset = 4;
inline constexpr std::size_t kDayOffset = 6;
inline constexpr std::size_t kHourOffset = 8;
inline constexpr std::size_t kMinuteOffset = 10;
inline constexpr std::size_t kSecondOffset = 12;
inline constexpr std::size_t kShortTextOffset = 14;
inline constexpr std::size_t kShortTextBytes = 13;
inline constexpr std::size_t kMediumTextOffset = 27;
inline constexpr std::size_t kMediumTextBytes = 48;
inline constexpr std::size_t kLongTextOffset = 75;
inline constexpr std::size_t kLongTextBytes = 256;

static_assert(sizeof(LogRecord) == kRecordBytes);
static_assert(offsetof(RecordNumbers, year) == kYearOffset &&
              offsetof(RecordNumbers, month) == kMonthOffset &&
              offsetof(RecordNumbers, day) == kDayOffset &&
              offsetof(RecordNumbers, hour) == kHourOffset &&
              offsetof(RecordNumbers, minute) == kMinuteOffset &&
              offsetof(RecordNumbers, second) == kSecondOffset);
static_assert(offsetof(LogRecord, short_text) == kShortTextOffset);
static_assert(offsetof(LogRecord, medium_text) == kMediumTextOffset);
static_assert(offsetof(LogRecord, long_text) == kLongTextOffset);
static_assert(kLongTextOffset + kLongTextBytes == kRecordBytes);

// A record's version, and whether it is one the log may hold.
inline std::int16_t log_version(const unsigned char* record) {
  return static_cast<std::int16_t>(le_word_at(record + kVersionOffset));
}
inline bool log_version_valid(std::int16_t version) {
  return version >= kMinVersion && version <= kMaxVersion;
}

// The numbers of record (kRecordBytes bytes), little-endian as stored.
inline RecordNumbers record_numbers(const unsigned char* record) {
  return {log_version(record),
          le_word_at(record + kYearOffset),
          le_word_at(record + kMonthOffset),
          le_word_at(record + kDayOffset),
          static_cast<std::int16_t>(le_word_at(record + kHourOffset)),
          static_cast<std::int16_t>(le_word_at(record + kMinuteOffset)),
          static_cast<std::int16_t>(le_word_at(record + kSecondOffset))};
}

// The scans read the log from its end in blocks of whole records, one
// request a block: about 1 MiB, large enough that the requests cost little
// beside the copying, small enough to stay in the caches.
inline constexpr std::int64_t kBlockRecords = 3168;
inline constexpr std::size_t kScanBlockBytes = static_cast<std::size_t>(kBlockRecords) * kRecordBytes;

// The key of the two scrambled fields is 27 characters of 7-bit text (the
// setting is app/settings.h's).
inline constexpr std::size_t kScrambleKeyChars = 27;
// The key the logging program scrambles with unless set otherwise.
inline constexpr char kDefaultScrambleKey[kScrambleKeyChars + 1] = "K Tumbleweed Harbour Engine";

}  // namespace ravelog
