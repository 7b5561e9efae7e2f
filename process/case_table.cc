/*
 * Upper-casing here is one lookup per byte in a mutable, process-wide table that starts from the
 * code page 437 rules. str_upper and case_fold read the same table, so an entry changed through
 * case_table_set shows in both from then on, until a reset builds the starting table again.
 */
#include "process/case_table.h"

namespace ravelog {
namespace {

// Code page 437: the plain letters, and the accented small letters, most of
// which lose their accent while seven keep it as a capital.
constexpr CaseTable initial_table() {
  CaseTable t{};
  for (int i = 0; i < 256; ++i) t.entries[i] = static_cast<std::uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) t.entries[c] = static_cast<std::uint8_t>(c - 0x20);
  constexpr std::uint8_t accented[][2] = {
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
      {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55},
      {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
      {0xA4, 0xA5},
  };
  for (const auto& pair : accented) t.entries[pair[0]] = pair[1];
  return t;
}

CaseTable case_table = initial_table();

}  // namespace

char* str_upper(char* source, char* destination) {
  if (destination == nullptr) destination = source;
  for (std::size_t i = 0;; ++i) {
    // Plain char may be signed; without the cast, byte 0x82 could count as -126 and index outside
    // the table.
    std::uint8_t folded = case_table.entries[static_cast<std::uint8_t>(source[i])];
    destination[i] = static_cast<char>(folded);
    // Tested after the store, so the NUL is copied too: "ab" writes three bytes.
    if (folded == 0) break;
  }
  return destination;
}

std::uint8_t case_table_set(std::uint8_t character, std::uint8_t replacement) {
  std::uint8_t before = case_table.entries[character];
  if (replacement != 0 && character != 0) case_table.entries[character] = replacement;
  return before;
}

std::uint8_t case_fold(std::uint8_t c) { return case_table.entries[c]; }

void case_table_reset() { case_table = initial_table(); }

}  // namespace ravelog
