// How a POSIX host forms the DOS-style command tail from the words the shell
// passed: joined by single blanks, a word that is empty or holds a blank or
// tab enclosed in double quotes, so that the tail splits back into exactly
// those words. Words that cannot come back as passed are refused.
#pragma once

#include <cstddef>

namespace ravelog {

// Forms the tail of words[0..count) into out (capacity bytes, NUL added);
// *length receives its length. Returns null on success, or the 1-based number
// of the first word that cannot be passed through *bad_word and a message.
const char* tail_from_words(int count, const char* const* words, char* out,
                            std::size_t capacity, std::size_t* length, int* bad_word);

}  // namespace ravelog
