// Where whole records start again in a damaged log: the test of a plausible
// record header, and the search, backwards over log bytes in memory, for the
// nearest start of a record whose predecessor is plausible too. No state of
// its own; no file is touched.
#pragma once

#include <cstdint>

namespace ravelog {

// The header a plausible record is judged by: version to second.
inline constexpr std::int64_t kHeaderBytes = 14;

// Log bytes [lo, hi) in memory, bytes[0] being the byte at lo. When
// unreadable is not null, its bit n % 64 of word n / 64 is set for each byte
// lo + n that could not be read (what bytes holds there means nothing).
struct LogBytes {
  const unsigned char* bytes;
  std::int64_t lo;
  std::int64_t hi;
  const std::uint64_t* unreadable;
};

// True when the 14 bytes at header hold version 100..120, month 1..12,
// day 1..31, hour 0..23, minute 0..59 and second 0..59. The year is not
// asked.
bool record_plausible(const unsigned char* header);

// True when a byte of [from, from + count) is marked unreadable; false
// without marks. The range lies in the view.
bool log_bytes_unreadable(const LogBytes& view, std::int64_t from, std::int64_t count);

// The largest p in [bottom, top] whose header is readable and plausible and,
// when p >= 331, whose predecessor's header at p - 331 is too; -1 when there
// is none. Costs a constant per position looked at. Every header asked for
// lies in the view: top + 14 <= hi, and bottom - 331 >= lo unless lo is 0
// (where the starts below 331 have no predecessor to ask).
std::int64_t resync_find(const LogBytes& view, std::int64_t top, std::int64_t bottom);

}  // namespace ravelog
