// Date pictures: a picture mixes month, day and year tokens with literal
// text. Setting a picture stores it and parses it once into a `DatePicture`;
// formatting then writes the literals and components in picture order
// without searching again. One picture is current per process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ravelog {

inline constexpr std::size_t kPictureBytes = 256;  // 255 characters and a NUL

enum class DateComponent : std::int8_t { kNone = -1, kMonth = 0, kDay = 1, kYear = 2 };

struct DateSlot {
  DateComponent component;
  std::uint16_t token_length;
  std::uint16_t literal_length;  // literal run after the token
};

struct DatePicture {
  std::int16_t month_mode;  // token index 0..3, or -1 when absent
  std::int16_t day_mode;
  std::int16_t year_mode;
  std::uint16_t leading_literal;
  std::array<DateSlot, 3> slots;  // in picture order, absent ones last
};

// Stores the first 255 characters of text and parses them.
void date_set_picture(const char* text);
// Copies the current picture and its NUL into destination (256 bytes).
char* date_get_picture(char* destination);
// Writes the date by the current picture and a NUL into destination (at most
// 5 characters longer than the picture; 261 bytes always do).
char* date_format(std::uint16_t year, std::uint16_t month, std::uint16_t day, char* destination);
// Full and abbreviated month names; the empty text outside 1..12.
const char* month_name(std::int16_t month);
const char* month_abbrev(std::int16_t month);

}  // namespace ravelog
