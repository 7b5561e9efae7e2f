/*
 * Answers DOS questions by pure computation: a table lookup for error details, byte-wise name
 * comparison, seek arithmetic and the packing of a search result. Matching and stored names both
 * go through dos_fold, so they share one notion of case. Nothing is kept between calls, so their
 * order is free.
 */
#include "host/dos_rules.h"

#include <cstring>

namespace ravelog {
namespace {

struct CodeInfo {
  std::uint16_t code;
  std::uint8_t error_class, action, locus;
};

constexpr CodeInfo kCodeInfo[] = {
    {kErrBadFunction, 7, 4, 1},  {kErrFileNotFound, 8, 3, 2}, {kErrPathNotFound, 8, 3, 2},
    {kErrNoHandles, 1, 4, 1},    {kErrAccessDenied, 3, 3, 2}, {kErrBadHandle, 7, 4, 1},
    {kErrNoMemory, 1, 4, 5},     {kErrBadAccessCode, 7, 4, 1}, {kErrNoMoreFiles, 8, 3, 2},
    {kErrWriteFault, 11, 7, 2},  {kErrReadFault, 11, 7, 2},   {kErrGeneralFailure, 13, 5, 2},
    {kErrSharing, 10, 2, 2},     {kErrFileExists, 12, 3, 2},  {kErrAmbiguousName, 12, 3, 2},
    {kErrHiddenName, 3, 3, 2},
};

void put16(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

ExtendedError dos_extended(std::uint16_t code) {
  for (const CodeInfo& info : kCodeInfo) {
    if (info.code == code) return {code, info.error_class, info.action, info.locus};
  }
  return {code, 13, 5, 1};
}

std::uint8_t dos_fold(char c) {
  auto b = static_cast<std::uint8_t>(c);
  return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - ('a' - 'A')) : b;
}

bool dos_search_finds(std::uint8_t entry, std::uint16_t asked) {
  return (entry & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~asked) == 0;
}

// The NUL test stops the loop at the end of a shorter name, which also keeps the final
// name[length] in bounds.
bool dos_name_begins(const char* start, std::size_t length, const char* name) {
  for (std::size_t i = 0; i < length; ++i) {
    if (name[i] == '\0' || dos_fold(name[i]) != dos_fold(start[i])) return false;
  }
  return name[length] != '\0';
}

// On a mismatch the last star takes one more byte and matching resumes behind it: A*BC against
// ABBC fails at the second B, then the star takes the first B and BC fits.
bool dos_pattern_matches(const char* pattern, std::size_t length, const char* name) {
  // Without this, *.* would demand a full stop and miss README.
  if (length == 3 && std::memcmp(pattern, "*.*", 3) == 0) return true;
  std::size_t p = 0, n = 0, star = static_cast<std::size_t>(-1), star_n = 0;
  std::size_t name_length = std::strlen(name);
  while (n < name_length) {
    if (p < length && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < length && (pattern[p] == '?' || dos_fold(pattern[p]) == dos_fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != static_cast<std::size_t>(-1)) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < length && pattern[p] == '*') ++p;
  return p == length;
}

std::uint16_t dos_seek_target(std::uint8_t origin, FilePos position, FilePos end, FilePos offset,
                              FilePos* target) {
  if (origin > 2) return kErrBadFunction;
  FilePos base = origin == 0 ? 0 : origin == 1 ? position : end;
  // The builtin stores a wrapped sum on overflow, so *target counts only with kErrNone.
  return __builtin_add_overflow(base, offset, target) ? kErrBadFunction : kErrNone;
}

void dos_result_write(std::uint8_t* area, const char* name, std::uint8_t attributes,
                      DosMoment t, std::uint64_t size) {
  std::memset(area, 0, kFindResultBytes);
  area[21] = attributes;
  if (t.year < 1980) t = DosMoment{1980, 1, 1, 0, 0, 0};
  if (t.year > 1980 + 127) t = DosMoment{1980 + 127, 12, 31, 23, 59, 58};
  // Seconds are held in steps of two: 13:45:30 packs as 13, 45 and 15, giving 0x6DAF.
  put16(area + 22, static_cast<unsigned>(t.hour << 11 | t.minute << 5 | t.second / 2));
  put16(area + 24, static_cast<unsigned>((t.year - 1980) << 9 | t.month << 5 | t.day));
  std::uint32_t size32 = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  put16(area + 26, size32 & 0xFFFF);
  put16(area + 28, size32 >> 16);
  // The name fills at most bytes 30 to 41, so the zero left at 42 ends even a 12-byte name.
  for (int i = 0; i < 12 && name[i] != '\0'; ++i) area[30 + i] = dos_fold(name[i]);
}

}  // namespace ravelog
