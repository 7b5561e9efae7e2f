// The UTF-8 form of one log record: the text line, byte for byte in meaning
// (the same date, time, texts and blanks), each byte from 80h up written as
// the UTF-8 of its code page 437 character and LF at the end, for the tools
// of today (grep, awk) that take neither code page 437 nor CR LF.
#pragma once

#include <cstddef>

#include "app/record_line.h"

namespace ravelog {

// The longest line and its LF: every text byte three bytes of UTF-8; plus
// the 16 bytes past the end that the decoding may store into (they are
// scratch).
inline constexpr std::size_t kMaxUtf8LineBytes =
    kLineStampBytes + 3 * (kShortTextBytes + kMediumTextBytes + kLongTextBytes) + 2 + 1 + 16;

// Writes the line of record (kRecordBytes bytes) into destination
// (kMaxUtf8LineBytes bytes); returns its length, LF included. The version
// is not looked at. Cannot fail.
std::size_t record_utf8(const unsigned char* record, const LineKey& key, char* destination);

}  // namespace ravelog
