// The line builder over arbitrary 331-byte records (and a key taken from the
// input's tail): its line must be the one the field functions compose, the
// date picture, the two-place time fields, the text fields cut at their
// first NUL and the scrambler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/log_record.h"
#include "app/record_line.h"
#include "format/date_picture.h"
#include "format/decimal_field.h"
#include "format/scrambler.h"
#include "fuzz/fuzz_support.h"

namespace ravelog {
namespace {

std::uint16_t word(const unsigned char* r, std::size_t at) {
  return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

std::string field_text(const unsigned char* r, std::size_t at, std::size_t width) {
  char buffer[kLongTextBytes + 1];
  std::memcpy(buffer, r + at, width);
  buffer[width] = '\0';
  return buffer;
}

std::string composed_line(const unsigned char* r, char* key) {
  char work[1024];
  std::string line;
  date_set_picture("YYYYMMDD");
  line += date_format(word(r, kYearOffset), word(r, kMonthOffset), word(r, kDayOffset), work);
  line += ' ';
  std::int16_t saved = fmt_set_fill('0');
  for (std::size_t at : {kHourOffset, kMinuteOffset, kSecondOffset}) {
    line += fmt_int(static_cast<std::int16_t>(word(r, at)), 2, work);
    line += at == kSecondOffset ? ' ' : ':';
  }
  fmt_set_fill(saved);
  line += field_text(r, kShortTextOffset, kShortTextBytes) + ' ';
  char restored[kLongTextBytes + 2];
  std::string medium = field_text(r, kMediumTextOffset, kMediumTextBytes);
  line += text_scramble(medium.data(), key, restored);
  line += ' ';
  std::string long_text = field_text(r, kLongTextOffset, kLongTextBytes);
  line += text_scramble(long_text.data(), key, restored);
  return line + "\r\n";
}

}  // namespace
}  // namespace ravelog

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravelog;
  if (size < kRecordBytes) return 0;
  // The record in storage of exactly its size, so a read past it is caught.
  auto record = std::make_unique<unsigned char[]>(kRecordBytes);
  std::memcpy(record.get(), data, kRecordBytes);
  // A key of the input's 7-bit bytes after the record (NUL and bit 7 left
  // out, as the setting allows), or the program's default.
  char key[64];
  std::size_t n = 0;
  for (std::size_t i = kRecordBytes; i < size && n + 1 < sizeof key; ++i) {
    char c = static_cast<char>(data[i] & 0x7F);
    if (c != '\0') key[n++] = c;
  }
  if (n == 0) n = static_cast<std::size_t>(std::snprintf(key, sizeof key, "%s", "K Tumbleweed Harbour Engine"));
  key[n] = '\0';

  LineKey line_key;
  line_key_make(key, &line_key);
  auto line = std::make_unique<char[]>(kMaxLineBytes);
  std::size_t length = record_line(record.get(), line_key, line.get());
  check(length <= kMaxLineBytes);
  check(std::string(line.get(), length) == composed_line(record.get(), key));
  return 0;
}
