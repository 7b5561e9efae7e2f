// Creating files that must be new, and asking whether names exist: the
// directory search through a private transfer area, lists of names, and the
// tokenizer that cuts them. Shares the error state of the handle operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/attributes.h"
#include "host/host.h"

namespace ravelog {

// One name of a list: any path fits.
inline constexpr std::size_t kListNameBytes = 8192;

// Makes a new, empty file with those attributes; the handle, or -1 (80 when
// the name is taken) once the hook (kind 2) has answered 0.
FileHandle file_create(const char* name, std::uint16_t attributes);

// 1 when the name (wildcards allowed) exists and passes the mask, else 0.
// *settled (when given) is true when the search gave a definite answer.
std::int16_t file_exists(const char* name, std::int16_t mask, bool* settled = nullptr);

// 1 when the list (names separated by blanks, semicolons or commas) holds at
// least one name and every name exists, else 0.
std::int16_t file_list_exists(const char* list, std::int16_t mask);

// Copies token n (1 up; -2 the last) of text, cut at the delimiters (the
// default set when null or empty), into destination; the empty text when
// there is no such token. Returns destination.
char* token_get(const char* text, const char* delimiters, std::int16_t n, char* destination);

// Makes the private area the transfer area (once) and returns it.
std::uint8_t* dta_use_private();
// Puts back the transfer area that was current before dta_use_private.
void dta_restore();

}  // namespace ravelog
