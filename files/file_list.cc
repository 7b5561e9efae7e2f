#include "files/file_list.h"

#include <cstdint>
#include <cstring>

#include "files/file_exists.h"
#include "files/file_ops.h"
#include "files/token.h"

namespace ravelog {
namespace {

constexpr char kListDelimiters[] = " ;,";

}  // namespace

std::int16_t file_list_exists(const char* list, std::int16_t mask) {
  char name[kListNameBytes];
  for (std::int16_t n = 1;; ++n) {
    const char* start = nullptr;
    std::size_t length = 0;
    if (!token_find(list, kListDelimiters, n, &start, &length)) return n > 1 ? 1 : 0;
    if (length >= sizeof name) {
      // No entry can bear a name this long: it matches nothing, as a search
      // for a missing name does.
      file_error_clear();
      return 0;
    }
    std::memcpy(name, start, length);
    name[length] = '\0';
    if (file_exists(name, mask) == 0) return 0;
    if (n == INT16_MAX) return 1;
  }
}

}  // namespace ravelog
