/*
 * Formats dates after a picture text such as MM/DD/YY, in which letter groups stand for month, day
 * and year and the rest is copied as it is. Setting a picture stores its text and parses it into
 * three slots in the order they occur, each with the length of its token and of the literal text
 * behind it. Formatting walks the slots and the stored text side by side, so the two must change
 * together. The picture set last holds for all later dates.
 */
#include "format/date_picture.h"

#include <string_view>
#include <utility>

namespace ravelog {
namespace {

constexpr std::string_view kInitialPicture = "MM/DD/YY";

// Tried in index order; the index of the first token found is the mode. An
// empty entry keeps its index unused.
constexpr std::string_view kMonthTokens[4] = {"MMMM", "MMM", "MM", "mm"};
// Longer tokens come before the shorter ones they contain: were "DD" tried first, it would match
// the start of "DDDD" and leave two letters as literal text. The index is also the case number in
// write_day.
constexpr std::string_view kDayTokens[4] = {"", "DDDD", "DD", "dd"};
constexpr std::string_view kYearTokens[4] = {"YYYY", "", "YY", ""};

// Entry 0 is the empty text that month_name gives for a number outside 1 to 12.
constexpr const char* kFullNames[13] = {"",        "January",  "February", "March",  "April",
                                        "May",     "June",     "July",     "August", "September",
                                        "October", "November", "December"};
constexpr const char* kAbbreviations[13] = {"",     "Jan.", "Feb.", "Mar.", "Apr.", "May", "Jun.",
                                            "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

// Takes the first match for each component, sorts the matches by position and measures the text
// between them. "DD.MM.YYYY" gives day, month and year with token lengths 2, 2, 4 and literals 1,
// 1, 0. A second "MM" would be literal text.
constexpr DatePicture picture_parse(std::string_view picture) {
  struct Found {
    DateComponent component;
    std::size_t position;  // npos while absent, so it sorts after every token
    std::uint16_t length;
  };
  const std::string_view* tables[3] = {kMonthTokens, kDayTokens, kYearTokens};
  const DateComponent components[3] = {DateComponent::kMonth, DateComponent::kDay,
                                       DateComponent::kYear};
  std::int16_t modes[3] = {-1, -1, -1};
  Found found[3] = {};
  for (int c = 0; c < 3; ++c) {
    found[c] = {DateComponent::kNone, std::string_view::npos, 0};
    for (std::int16_t index = 0; index < 4; ++index) {
      const std::string_view token = tables[c][index];
      if (token.empty()) continue;
      const std::size_t at = picture.find(token);
      if (at == std::string_view::npos) continue;
      modes[c] = index;
      found[c] = {components[c], at, static_cast<std::uint16_t>(token.size())};
      break;
    }
  }
  // Two passes over neighbouring pairs are enough to sort three entries.
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 2; ++k) {
      if (found[k + 1].position < found[k].position) std::swap(found[k], found[k + 1]);
    }
  }
  // Absent components now start at the picture's end, so the last token's literal runs up to there
  // and their own lengths come out as 0. With no token at all, the whole picture is the leading
  // literal.
  for (Found& f : found) {
    if (f.component == DateComponent::kNone) f.position = picture.size();
  }

  DatePicture parsed = {modes[0], modes[1], modes[2], static_cast<std::uint16_t>(found[0].position),
                        {}};
  for (int k = 0; k < 3; ++k) {
    const std::size_t next = k < 2 ? found[k + 1].position : picture.size();
    // This never goes below zero: the three components use different letters, so their tokens
    // cannot overlap.
    parsed.slots[k] = {found[k].component, found[k].length,
                       static_cast<std::uint16_t>(next - (found[k].position + found[k].length))};
  }
  return parsed;
}

// Stops one byte short of the capacity, so the zero-filled array always ends in a NUL.
constexpr std::array<char, kPictureBytes> picture_store_of(std::string_view text) {
  std::array<char, kPictureBytes> store{};
  for (std::size_t i = 0; i < text.size() && i + 1 < kPictureBytes; ++i) store[i] = text[i];
  return store;
}

constexpr bool same_slot(const DateSlot& s, DateComponent component, std::uint16_t token,
                         std::uint16_t literal) {
  return s.component == component && s.token_length == token && s.literal_length == literal;
}
constexpr DatePicture kInitialParse = picture_parse(kInitialPicture);
static_assert(kInitialParse.month_mode == 2 && kInitialParse.day_mode == 2 &&
              kInitialParse.year_mode == 2 && kInitialParse.leading_literal == 0 &&
              same_slot(kInitialParse.slots[0], DateComponent::kMonth, 2, 1) &&
              same_slot(kInitialParse.slots[1], DateComponent::kDay, 2, 1) &&
              same_slot(kInitialParse.slots[2], DateComponent::kYear, 2, 0));

// Both are constant-initialised, so a date can be formatted before main.
constinit std::array<char, kPictureBytes> picture_store = picture_store_of(kInitialPicture);
// Must always be the parse of picture_store: the slot lengths are steps through that very text.
constinit DatePicture current = kInitialParse;

// Only the low 8 bits of value count, so 100 and up run past '9'.
char* two_digits(std::uint16_t value, char* out) {
  // For example, 123 gives '<' and '3', as '0' + 12 is '<'.
  const unsigned b = value & 0xFFu;
  out[0] = static_cast<char>('0' + b / 10);
  out[1] = static_cast<char>('0' + b % 10);
  return out + 2;
}

char* digits_without_leading_zero(std::uint16_t value, char* out) {
  const unsigned b = value & 0xFFu;
  // Only the tens digit can be left out, so 0 still gives "0".
  if (b / 10 != 0) *out++ = static_cast<char>('0' + b / 10);
  *out++ = static_cast<char>('0' + b % 10);
  return out;
}

char* copy_text(const char* text, char* out) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

const char* ordinal_suffix(std::uint16_t day) {
  const unsigned b = day & 0xFFu;
  // The teens come first, or 11, 12 and 13 would get "st", "nd" and "rd"; 21 does get "st".
  if (b / 10 == 1) return "th";
  switch (b % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

// A month outside 1 to 12 gives no text in the name modes, but the number modes write it
// unchecked: 13 gives "13".
char* write_month(std::uint16_t month, char* out) {
  const auto number = static_cast<std::int16_t>(month);
  switch (current.month_mode) {
    case 0: return copy_text(month_name(number), out);
    case 1: return copy_text(month_abbrev(number), out);
    case 2: return two_digits(month, out);
    case 3: return digits_without_leading_zero(month, out);
    default: return out;
  }
}

char* write_day(std::uint16_t day, char* out) {
  switch (current.day_mode) {
    // The inner call writes the digits and returns their end, where the suffix goes: 3 gives
    // "3rd".
    case 1: return copy_text(ordinal_suffix(day), digits_without_leading_zero(day, out));
    case 2: return two_digits(day, out);
    case 3: return digits_without_leading_zero(day, out);
    default: return out;
  }
}

char* write_year(std::uint16_t year, char* out) {
  switch (current.year_mode) {
    // The inner call writes the century first: 1987 gives "19", then "87".
    case 0: return two_digits(year % 100, two_digits(year / 100, out));
    case 2: return two_digits(year % 100, out);
    default: return out;
  }
}

// The read pointer is a reference, so the caller's place in the picture advances with the copy.
char* copy_run(const char*& read, std::uint16_t length, char* out) {
  for (std::uint16_t i = 0; i < length; ++i) *out++ = *read++;
  return out;
}

}  // namespace

void date_set_picture(const char* text) {
  // A caller that sets the same picture for every date has it parsed once,
  // and only compared after that. The store's last byte is always its NUL,
  // so the comparison stops by the 256th byte at the latest.
  std::size_t same = 0;
  while (text[same] != '\0' && text[same] == picture_store[same]) ++same;
  // The second condition covers a text longer than the store: if all the bytes that would be kept
  // agree, storing it again would change nothing.
  if (picture_store[same] == '\0' && (text[same] == '\0' || same + 1 == kPictureBytes)) return;
  std::size_t length = 0;
  while (length + 1 < kPictureBytes && text[length] != '\0') {
    picture_store[length] = text[length];
    ++length;
  }
  picture_store[length] = '\0';
  // Parses the stored copy and not the caller's text, so a token cut off by the capacity is not
  // counted.
  current = picture_parse(std::string_view(picture_store.data(), length));
}

char* date_get_picture(char* destination) {
  std::size_t i = 0;
  while (picture_store[i] != '\0') {
    destination[i] = picture_store[i];
    ++i;
  }
  destination[i] = '\0';
  return destination;
}

// The destination can need more room than the picture: "MMMM" grows from 4 bytes to the 9 of
// "September", so allow five extra and the NUL.
char* date_format(std::uint16_t year, std::uint16_t month, std::uint16_t day, char* destination) {
  const char* read = picture_store.data();
  char* out = copy_run(read, current.leading_literal, destination);
  for (const DateSlot& slot : current.slots) {
    switch (slot.component) {
      case DateComponent::kMonth: out = write_month(month, out); break;
      case DateComponent::kDay: out = write_day(day, out); break;
      case DateComponent::kYear: out = write_year(year, out); break;
      case DateComponent::kNone: continue;
    }
    // Steps over the token's letters, which the component has replaced, to reach the literal
    // behind them.
    read += slot.token_length;
    out = copy_run(read, slot.literal_length, out);
  }
  *out = '\0';
  return destination;
}

const char* month_name(std::int16_t month) {
  return kFullNames[month >= 1 && month <= 12 ? month : 0];
}

const char* month_abbrev(std::int16_t month) {
  return kAbbreviations[month >= 1 && month <= 12 ? month : 0];
}

}  // namespace ravelog
