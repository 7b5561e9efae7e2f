// The line the field functions compose for a record, one field at a time:
// the date picture, the two-place time fields with '0' fill, the text fields
// cut at their first NUL as a block read cuts them, the scrambler with the
// key. What the line builder is held against, in its test and fuzz target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/log_record.h"
#include "format/date_picture.h"
#include "format/decimal_field.h"
#include "format/scrambler.h"

namespace ravelog {

inline std::uint16_t record_word(const unsigned char* r, std::size_t at) {
  return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

// A field read as the file layer reads a block: its bytes, a NUL after them.
inline std::string record_field_text(const unsigned char* r, std::size_t at, std::size_t width) {
  char buffer[kLongTextBytes + 1];
  std::memcpy(buffer, r + at, width);
  buffer[width] = '\0';
  return buffer;
}

inline std::string composed_line(const unsigned char* r, const char* key_text) {
  char key[300];
  std::snprintf(key, sizeof key, "%s", key_text);
  char work[1024];
  std::string line;
  date_set_picture("YYYYMMDD");
  line += date_format(record_word(r, kYearOffset), record_word(r, kMonthOffset),
                      record_word(r, kDayOffset), work);
  line += ' ';
  std::int16_t saved = fmt_set_fill('0');
  for (std::size_t at : {kHourOffset, kMinuteOffset, kSecondOffset}) {
    line += fmt_int(static_cast<std::int16_t>(record_word(r, at)), 2, work);
    line += at == kSecondOffset ? ' ' : ':';
  }
  fmt_set_fill(saved);
  line += record_field_text(r, kShortTextOffset, kShortTextBytes) + ' ';
  char restored[kLongTextBytes + 2];
  std::string medium = record_field_text(r, kMediumTextOffset, kMediumTextBytes);
  line += text_scramble(medium.data(), key, restored);
  line += ' ';
  std::string long_text = record_field_text(r, kLongTextOffset, kLongTextBytes);
  line += text_scramble(long_text.data(), key, restored);
  return line + "\r\n";
}

}  // namespace ravelog
