// Reference: the text line's date (app/record_line.cc) is held against it; the program calls none.
// Date pictures: a picture mixes month, day and year tokens with literal
// text. Setting a picture stores it and parses it once into a `DatePicture`;
// formatting then writes the literals and components in picture order
// without searching again. One picture is current per process; at load it
// is "MM/DD/YY".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ravelog {

inline constexpr std::size_t kPictureBytes = 256;  // 255 characters and a NUL
// Room for any formatted date: "MMMM" may become the 9 letters of September.
inline constexpr std::size_t kDateTextBytes = kPictureBytes + 5;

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

// Stores the first 255 characters of text (not null) and parses them; a
// picture without tokens is valid and formats as itself. Cannot fail.
void date_set_picture(const char* text);
// Copies the current picture and its NUL into destination (256 bytes);
// returns destination.
char* date_get_picture(char* destination);
// Writes the date by the current picture and a NUL into destination (at most
// 5 characters longer than the picture; kDateTextBytes always do). Values out
// of their usual range are written by the same digit rules, never refused.
// Returns destination.
char* date_format(std::uint16_t year, std::uint16_t month, std::uint16_t day, char* destination);
// Full and abbreviated month names; the empty text outside 1..12.
const char* month_name(std::int16_t month);
const char* month_abbrev(std::int16_t month);

}  // namespace ravelog
