#include "app/resync_search.h"

#include <bit>
#include <cstring>

#include "app/log_record.h"
#include "format/le_word.h"

namespace ravelog {
namespace {

unsigned word_at(const unsigned char* header, std::size_t offset) {
  return le_word_at(header + offset);
}

// Sixteen bytes side by side, each worked on alone; the compilers this
// builds with (g++ and clang) lower it to the machine's vector instructions,
// or to plain ones where it has none.
using Lanes = std::uint8_t __attribute__((vector_size(16)));

Lanes load16(const unsigned char* at) {
  Lanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// 0 in each lane whose byte lies in low..high, else not 0: how far the byte
// lies above high once low is taken off (bytes below low wrap round above).
Lanes lanes_outside(Lanes x, std::uint8_t low, std::uint8_t high) {
  const Lanes top = Lanes{} + static_cast<std::uint8_t>(high - low);
  Lanes over = x - low;
  return (over > top ? over : top) - top;
}

// What is known of sixteen starts side by side: a byte for each, 0xFF or 0.
struct Group {
  std::uint64_t low;   // the first eight, the lowest in the lowest byte
  std::uint64_t high;  // the other eight
};

// Sixteen starts at a time, [at, at + 15] in memory: 0xFF for each whose 14
// bytes are a plausible header. Every field is judged for all sixteen starts
// at once from the sixteen bytes at its offset, so the cost is the same
// whatever the bytes hold.
Group plausible_group(const unsigned char* at) {
  Lanes wrong = load16(at + kVersionOffset + 1) | load16(at + kMonthOffset + 1) |
                load16(at + kDayOffset + 1) | load16(at + kHourOffset + 1) |
                load16(at + kMinuteOffset + 1) | load16(at + kSecondOffset + 1);
  wrong |= lanes_outside(load16(at + kVersionOffset), kMinVersion, kMaxVersion) |
           lanes_outside(load16(at + kMonthOffset), 1, 12) |
           lanes_outside(load16(at + kDayOffset), 1, 31) |
           lanes_outside(load16(at + kHourOffset), 0, 23) |
           lanes_outside(load16(at + kMinuteOffset), 0, 59) |
           lanes_outside(load16(at + kSecondOffset), 0, 59);
  Lanes plausible = reinterpret_cast<Lanes>(wrong == 0);
  Group g;
  std::memcpy(&g, &plausible, sizeof g);
  return g;
}

// The predecessors of a group's sixteen starts lie 331 below them: bytes 5
// to 15 of the group 336 below, then bytes 0 to 4 of the one 320 below.
Group predecessors(const Group& below_336, const Group& below_320) {
  return {below_336.low >> 40 | below_336.high << 24, below_336.high >> 40 | below_320.low << 24};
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
    // Groups of sixteen starts from the top down, group k starting at
    // top - 15 - 16k; a group's predecessors come from groups k + 20 and
    // k + 21, judged ahead and kept, so every byte is judged once. Only
    // groups whose group 336 below lies in the view go this way; the loads
    // reach top + 13 at most.
    constexpr std::int64_t kAhead = 21;
    constexpr std::int64_t kKept = 32;
    std::int64_t lowest = bottom;
    if (lowest < kRecordBytes) lowest = kRecordBytes;
    if (lowest < view.lo + 16 * kAhead) lowest = view.lo + 16 * kAhead;
    Group kept[kKept];
    auto group_at = [&](std::int64_t k) {
      return plausible_group(view.bytes + (top - 15 - 16 * k - view.lo));
    };
    if (top - 15 >= lowest)
      for (std::int64_t k = 0; k < kAhead; ++k) kept[k] = group_at(k);
    for (std::int64_t k = 0; p - 15 >= lowest; ++k, p -= 16) {
      Group next = group_at(k + kAhead);
      kept[(k + kAhead) % kKept] = next;
      const Group& own = kept[k % kKept];
      if ((own.low | own.high) == 0) continue;
      Group before = predecessors(next, kept[(k + kAhead - 1) % kKept]);
      std::uint64_t halves[2] = {own.low & before.low, own.high & before.high};
      if ((halves[0] | halves[1]) == 0) continue;
      for (int half = 1; half >= 0; --half) {
        for (std::uint64_t found = halves[half]; found != 0;) {
          int byte = (63 - std::countl_zero(found)) / 8;
          std::int64_t start = p - 15 + 8 * half + byte;
          if (view.unreadable == nullptr || accepted(view, start)) return start;
          found &= ~(std::uint64_t{0xFF} << 8 * byte);
        }
      }
    }
  }
  for (; p >= bottom; --p)
    if (accepted(view, p)) return p;
  return -1;
}

}  // namespace ravelog
