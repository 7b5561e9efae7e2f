#include "app/resync.h"

#include <bit>
#include <cstring>

#include "app/log_record.h"

namespace ravelog {
namespace {

unsigned word_at(const unsigned char* header, std::size_t offset) {
  return header[offset] | static_cast<unsigned>(header[offset + 1]) << 8;
}

// Eight positions at a time: bit 7 of byte i is set when the byte at i lies
// in 100..120 and the byte after it is 0, the version word a plausible header
// starts with. `here` holds the bytes at i, `next` those at i + 1. Each byte
// is summed alone (at most 127 + 28), so nothing carries into its neighbour.
std::uint64_t version_candidates(std::uint64_t here, std::uint64_t next) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t kEach = 0x0101010101010101u;
  std::uint64_t low = here & kLow;
  std::uint64_t from_100 = low + (128 - 100) * kEach;  // bit 7: at least 100
  std::uint64_t from_121 = low + (128 - 121) * kEach;  // bit 7: at least 121
  std::uint64_t in_range = from_100 & ~from_121 & ~here & kHigh;
  std::uint64_t zero = ~(((next & kLow) + kLow) | next) & kHigh;
  return in_range & zero;
}

bool accepted(const LogBytes& view, std::int64_t p) {
  const unsigned char* header = view.bytes + (p - view.lo);
  if (!record_plausible(header)) return false;
  bool has_predecessor = p >= kRecordBytes;
  if (has_predecessor && !record_plausible(header - kRecordBytes)) return false;
  if (view.unreadable == nullptr) return true;
  return !log_bytes_unreadable(view, p, kHeaderBytes) &&
         !(has_predecessor && log_bytes_unreadable(view, p - kRecordBytes, kHeaderBytes));
}

}  // namespace

bool record_plausible(const unsigned char* header) {
  return word_at(header, kVersionOffset) - kMinVersion <= unsigned{kMaxVersion - kMinVersion} &&
         word_at(header, kMonthOffset) - 1 < 12u && word_at(header, kDayOffset) - 1 < 31u &&
         word_at(header, kHourOffset) < 24u && word_at(header, kMinuteOffset) < 60u &&
         word_at(header, kSecondOffset) < 60u;
}

bool log_bytes_unreadable(const LogBytes& view, std::int64_t from, std::int64_t count) {
  if (view.unreadable == nullptr) return false;
  for (std::int64_t n = from - view.lo, end = n + count; n < end; ++n)
    if (view.unreadable[n / 64] >> (n % 64) & 1) return true;
  return false;
}

std::int64_t resync_find(const LogBytes& view, std::int64_t top, std::int64_t bottom) {
  std::int64_t p = top;
  if constexpr (std::endian::native == std::endian::little) {
    // Groups of eight starts [p - 7, p]; most groups hold no version word
    // at all and cost a few instructions. The loads reach p + 1 at most.
    for (; p - 7 >= bottom; p -= 8) {
      const unsigned char* group = view.bytes + (p - 7 - view.lo);
      std::uint64_t here, next;
      std::memcpy(&here, group, 8);
      std::memcpy(&next, group + 1, 8);
      for (std::uint64_t found = version_candidates(here, next); found != 0;) {
        int bit = 63 - std::countl_zero(found);
        std::int64_t start = p - 7 + bit / 8;
        if (accepted(view, start)) return start;
        found &= ~(std::uint64_t{1} << bit);
      }
    }
  }
  for (; p >= bottom; --p)
    if (accepted(view, p)) return p;
  return -1;
}

}  // namespace ravelog
