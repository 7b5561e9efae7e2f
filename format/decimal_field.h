// Reference: format/decimal.h is held against it by tests; the program calls only fmt_long_whole.
// Fixed-width decimal fields: signed integers right-justified in exactly the
// width asked, with a settable fill character on the left, or a row of
// asterisks when the number does not fit. The fill is process-wide state.
#pragma once

#include <cstdint>

namespace ravelog {

struct FieldFormatter {
  std::uint8_t fill;  // a blank at load
};

// Passing kFillQuery to fmt_set_fill reads the fill without changing it.
inline constexpr std::int16_t kFillQuery = -2;

// -2 asks for the fill and changes nothing; any other value's low 8 bits
// become the fill. Returns the fill before the call (0..255). Cannot fail.
std::int16_t fmt_set_fill(std::int16_t fill);

// Writes value in a field of width characters and a NUL into destination
// (exactly width + 1 bytes, fill first, then any minus sign); a value too
// long for the field gives width asterisks. Returns destination; cannot fail.
char* fmt_int(std::int16_t value, std::uint16_t width, char* destination);
// The same for a 64-bit value (file positions past 2 GiB); for values that
// fit 32 bits the fields are those of a 32-bit value.
char* fmt_long(std::int64_t value, std::uint16_t width, char* destination);
// The same, but the field widens to hold any value whole, so it is never
// asterisks: at least width characters (destination holds width + 1, and
// at least 21). For the console's counts and positions.
char* fmt_long_whole(std::int64_t value, std::uint16_t width, char* destination);

}  // namespace ravelog
