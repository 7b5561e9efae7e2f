// Reference, kept with its tests: the program calls none of it (the host folds names itself).
// The case table: one process-wide table of 256 byte entries, and
// `str_upper`, which upper-cases a text through it, the letters of code page
// 437 included. The translation upper-cases no text of its own; file names
// are folded by the host, on their ASCII letters only, so names in UTF-8
// keep their bytes.
#pragma once

#include <array>
#include <cstdint>

namespace ravelog {

struct CaseTable {
  std::array<std::uint8_t, 256> entries;
};

// Translates source through the table into destination (in place when
// destination is null), its NUL included; returns the destination.
char* str_upper(char* source, char* destination);

// The entry of character before the call; a non-zero replacement replaces
// it. Entry 0 is never changed (the call answers 0 and leaves it), so
// str_upper always finds the end of a text.
std::uint8_t case_table_set(std::uint8_t character, std::uint8_t replacement);

// Entry c of the table.
std::uint8_t case_fold(std::uint8_t c);

// Back to the table at load; for tests.
void case_table_reset();

}  // namespace ravelog
