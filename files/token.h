// Reference, kept with its tests: the program calls none of it (file_list does).
// Cutting a text into tokens at a set of delimiter bytes: a name list into
// names, a name into its parts. No state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravelog {

// Finds token n (1 up; -2 the last) of text, cut at the delimiters (the
// default set when null or empty): true with *start and *length set, false
// when there is no such token.
bool token_find(const char* text, const char* delimiters, std::int16_t n, const char** start,
                std::size_t* length);

// Copies token n of text, as token_find finds it, into destination; the
// empty text when there is no such token. Returns destination.
char* token_get(const char* text, const char* delimiters, std::int16_t n, char* destination);

}  // namespace ravelog
