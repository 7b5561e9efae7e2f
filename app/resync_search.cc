#include "app/resync_search.h"

#include <bit>
#include <cstring>

#include "app/log_record.h"

namespace ravelog {
namespace {

// Sixteen bytes side by side, each worked on alone; the compilers this
// builds with (g++ and clang) lower it to the machine's vector instructions,
// or to plain ones where it has none.
using Lanes = std::uint8_t __attribute__((vector_size(16)));

Lanes load16(const unsigned char* at) {
  Lanes v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The fields a plausible header is judged by, each a word that lies in
// low..high. Every bound is below 256 (a byte holds it), so a word is
// judged by its bytes: the high one 0, the low one in range.
struct FieldBounds {
  std::size_t offset;
  std::uint8_t low;
  std::uint8_t high;
};
constexpr FieldBounds kPlausibleFields[] = {
    {kVersionOffset, kMinVersion, kMaxVersion}, {kMonthOffset, 1, 12}, {kDayOffset, 1, 31},
    {kHourOffset, 0, 23}, {kMinuteOffset, 0, 59}, {kSecondOffset, 0, 59}};

// 0 where x lies in low..high, else not 0: how far x lies above high once
// low is taken off (bytes below low wrap round above). Bytes is one byte,
// or Lanes for sixteen side by side.
template <class Bytes>
Bytes outside(Bytes x, std::uint8_t low, std::uint8_t high) {
  const Bytes top = static_cast<Bytes>(Bytes{} + static_cast<std::uint8_t>(high - low));
  const Bytes over = static_cast<Bytes>(x - low);
  return static_cast<Bytes>((over > top ? over : top) - top);
}

// 0 where the header is plausible, else not 0; byte_at(n) gives the bytes
// at offset n of the header, one start's or sixteen side by side. The one
// rule both the test of a single header and the search's groups ask.
template <class Bytes, class ByteAt>
Bytes implausible(ByteAt byte_at) {
  Bytes wrong{};
  // Unrolled, so that each field's offset and bounds are constants in the
  // search's code, as if written out.
#pragma GCC unroll 16
  for (const FieldBounds& f : kPlausibleFields)
    wrong |= byte_at(f.offset + 1) | outside<Bytes>(byte_at(f.offset), f.low, f.high);
  return wrong;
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
  Lanes wrong = implausible<Lanes>([at](std::size_t offset) { return load16(at + offset); });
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
  return implausible<std::uint8_t>([header](std::size_t offset) { return header[offset]; }) == 0;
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
