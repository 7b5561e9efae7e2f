// What every host answers the same way, whatever system stands behind it:
// the class, action and locus DOS gives each error code, the attribute bits
// and which of them a search finds, wildcard patterns, and the layout of the
// 43-byte search result. Plain functions with no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/attributes.h"
#include "host/host.h"

namespace ravelog {

// The extended error of a failure with that code: its class, action and
// locus as DOS answers them (13, 5, 1 for a code DOS does not know).
ExtendedError dos_extended(std::uint16_t code);

// A name's byte as lookups compare it: a-z as A-Z, every other byte itself.
std::uint8_t dos_fold(char c);

// True when a search for `asked` attributes finds an entry with `entry`:
// read-only and archive entries always, hidden, system and directory ones
// only when their bit is asked for.
bool dos_search_finds(std::uint8_t entry, std::uint16_t asked);

// True when name matches the pattern of length bytes: `*` any run, `?` one
// byte, the ASCII letters without regard to case; `*.*` every name.
bool dos_pattern_matches(const char* pattern, std::size_t length, const char* name);

// True when name is longer than the length bytes of start and begins with
// them, the ASCII letters without regard to case.
bool dos_name_begins(const char* start, std::size_t length, const char* name);

// The target of a move by offset from origin 0 (the start), 1 (`position`)
// or 2 (`end`, which only origin 2 looks at); any target is taken, also one
// before the start. 0 and *target, or 1 for another origin or a target past
// what a position can hold.
std::uint16_t dos_seek_target(std::uint8_t origin, FilePos position, FilePos end, FilePos offset,
                              FilePos* target);

// A moment as a search result holds it; years before 1980 or after 2107
// are held as the nearest moment that fits.
struct DosMoment {
  int year, month, day, hour, minute, second;
};

// Writes the 43-byte result into area: no search state of its own, the
// attribute byte, the time and date, the size (4 GiB - 1 for a larger one)
// and the name with its ASCII letters in upper case, cut to 12 bytes.
void dos_result_write(std::uint8_t* area, const char* name, std::uint8_t attributes,
                      DosMoment written, std::uint64_t size);

}  // namespace ravelog
