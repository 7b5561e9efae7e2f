#include "host/command_tail_posix.h"

#include <cstring>

namespace ravelog {
namespace {

bool has_any(const char* word, const char* chars) {
  return std::strpbrk(word, chars) != nullptr;
}

}  // namespace

const char* tail_from_words(int count, const char* const* words, char* out,
                            std::size_t capacity, std::size_t* length, int* bad_word) {
  std::size_t used = 0;
  *bad_word = 0;
  auto put = [&](const char* bytes, std::size_t n) {
    if (used + n + 1 > capacity) return false;
    std::memcpy(out + used, bytes, n);
    used += n;
    return true;
  };
  for (int i = 0; i < count; ++i) {
    const char* word = words[i];
    bool quoted = word[0] == '\0' || has_any(word, " \t");
    // The tail ends at a CR; a quote at the start opens a quoted word; inside
    // a quoted word a quote closes it. None of these can be given back.
    if (has_any(word, "\r") || word[0] == '"' || (quoted && has_any(word, "\""))) {
      *bad_word = i + 1;
      out[0] = '\0';
      *length = 0;
      return "cannot be passed as given (a double quote at its start, a double quote "
             "with a blank or tab, or a CR)";
    }
    bool ok = (i == 0 || put(" ", 1)) && (!quoted || put("\"", 1)) &&
              put(word, std::strlen(word)) && (!quoted || put("\"", 1));
    if (!ok) {
      out[0] = '\0';
      *length = 0;
      return "The command line is too long (at most 8191 characters)";
    }
  }
  out[used] = '\0';
  *length = used;
  return nullptr;
}

}  // namespace ravelog
