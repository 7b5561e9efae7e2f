#include "files/file_create.h"

#include <cstdint>
#include <cstring>

#include "files/file_ops.h"

namespace ravelog {
namespace {

// Blank, full stop, comma, hyphen, tab, LF, CR, LF and CR with bit 7 set,
// ! ? / ; : ( ) ^ # & % + * " ' and the end-of-file mark.
constexpr unsigned char kDefaultDelimiters[] = {
    0x20, 0x2E, 0x2C, 0x2D, 0x09, 0x0A, 0x0D, 0x8A, 0x8D, 0x21, 0x3F, 0x2F, 0x3B,
    0x3A, 0x28, 0x29, 0x5E, 0x23, 0x26, 0x25, 0x2B, 0x2A, 0x22, 0x27, 0x1A,
};

constexpr char kListDelimiters[] = " ;,";

std::uint8_t private_area[kFindResultBytes];
std::uint8_t installed = 0;
std::uint8_t* saved_area = nullptr;

bool is_delimiter(unsigned char c, const char* delimiters) {
  if (delimiters == nullptr || delimiters[0] == '\0') {
    for (unsigned char d : kDefaultDelimiters) {
      if (c == d) return true;
    }
    return false;
  }
  return std::strchr(delimiters, c) != nullptr;
}

// Finds token n of text (see token_get); false when there is none.
bool token_find(const char* text, const char* delimiters, std::int16_t n, const char** start,
                std::size_t* length) {
  if (n < 1 && n != -2) return false;
  std::int32_t count = 0;
  const char* p = text;
  for (;;) {
    // The end of the text is tested first: its NUL is never a delimiter.
    while (*p != '\0' && is_delimiter(static_cast<unsigned char>(*p), delimiters)) ++p;
    if (*p == '\0') return n == -2 && count > 0;
    const char* begin = p;
    while (*p != '\0' && !is_delimiter(static_cast<unsigned char>(*p), delimiters)) ++p;
    ++count;
    *start = begin;
    *length = static_cast<std::size_t>(p - begin);
    if (n > 0 && count == n) return true;
  }
}

// One creation attempt; the handle, or -1 with last_code set.
FileHandle create_attempt(const char* name, std::uint16_t attributes) {
  file_error_clear();
  FileHandle handle = -1;
  std::uint16_t code;
  if (host().version().major >= 3) {
    code = host().create(name, attributes, true, &handle);
  } else {
    // No create-new before DOS 3: look first, then create.
    bool settled = false;
    std::int16_t exists = file_exists(name, static_cast<std::int16_t>(attributes), &settled);
    if (settled) {
      code = exists ? std::uint16_t{kErrFileExists} : host().create(name, attributes, false, &handle);
    } else if (file_last_error() != 0) {
      code = file_last_error();
    } else {
      // An entry holds the name but has none of the attributes asked for:
      // the name is still taken.
      code = kErrFileExists;
    }
  }
  if (code == kErrNone) return handle;
  file_error_set(code);
  return -1;
}

}  // namespace

FileHandle file_create(const char* name, std::uint16_t attributes) {
  for (;;) {
    FileHandle handle = create_attempt(name, attributes);
    if (handle != -1) return handle;
    if (file_consult_hook(2, file_last_error(), name) == 0) return -1;
  }
}

std::int16_t file_exists(const char* name, std::int16_t mask, bool* settled) {
  if (mask < 0) mask = 0;
  std::uint8_t* area = dta_use_private();
  file_error_clear();
  std::uint16_t code = host().find_first(name, static_cast<std::uint16_t>(mask & 0x7F));
  std::int16_t result = 0;
  bool definite = false;
  if (code == kErrNone) {
    if (mask == 0 || ((mask & 0x7F) & area[21]) != 0) {
      result = 1;
      definite = true;
    }
  } else if (code == kErrNoMoreFiles) {
    definite = true;
  } else {
    // Whatever the search answered, the name was not found.
    file_record_error(kErrFileNotFound);
  }
  dta_restore();
  if (settled != nullptr) *settled = definite;
  return result;
}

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

char* token_get(const char* text, const char* delimiters, std::int16_t n, char* destination) {
  const char* start = nullptr;
  std::size_t length = 0;
  if (!token_find(text, delimiters, n, &start, &length)) length = 0;
  if (length > 0) std::memmove(destination, start, length);
  destination[length] = '\0';
  return destination;
}

std::uint8_t* dta_use_private() {
  if (installed != 1) {
    saved_area = host().get_dta();
    host().set_dta(private_area);
    installed = 1;
  }
  return private_area;
}

void dta_restore() {
  if (installed != 0) {
    installed = 0;
    host().set_dta(saved_area);
  }
}

}  // namespace ravelog
