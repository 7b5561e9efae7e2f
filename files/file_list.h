// Reference, kept with its tests: the program calls none of it (the opening asks file_exists).
// Asking whether every name of a list exists: the names cut at blanks,
// semicolons and commas, each looked up as `file_exists` does. Shares the
// error state of the handle operations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravelog {

// One name of a list: any path fits.
inline constexpr std::size_t kListNameBytes = 8192;

// 1 when the list (names separated by blanks, semicolons or commas) holds at
// least one name and every name exists, else 0.
std::int16_t file_list_exists(const char* list, std::int16_t mask);

}  // namespace ravelog
