#include "files/file_create.h"

#include <cstring>

#include "files/file_exists.h"
#include "files/file_ops.h"

namespace ravelog {
namespace {

// One creation attempt; the handle, or -1 with last_code set.
FileHandle create_attempt(const char* name, std::uint16_t attributes) {
  file_error_clear();
  FileHandle handle = -1;
  std::uint16_t code;
  if (host().version().major >= 3) {
    code = host().create(name, attributes, true, &handle);
  } else {
    // A host that reports a version before 3 cannot be asked for a new file
    // only: the name is looked up first, then created.
    bool settled = false;
    std::int16_t exists =
        file_exists(name, static_cast<std::int16_t>(attributes & 0xFF), &settled);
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

bool file_name_of_run(char* path, std::size_t capacity, const char* base, const char* suffix) {
  char owner[400];
  host().owner(owner, sizeof owner);
  const std::size_t lengths[] = {std::strlen(base), 1, std::strcspn(owner, " "), std::strlen(suffix)};
  const char* parts[] = {base, ".", owner, suffix};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (capacity - at <= lengths[i]) return false;
    std::memcpy(path + at, parts[i], lengths[i]);
    at += lengths[i];
  }
  path[at] = '\0';
  return true;
}

}  // namespace ravelog
