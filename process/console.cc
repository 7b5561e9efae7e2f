#include "process/console.h"

#include <cstring>

#include "host/host.h"

namespace ravelog {

void con_write(const char* text) {
  if (text == nullptr) text = "(NULL)";
  std::size_t length = std::strlen(text);
  if (length > 0) host().con_write(text, length);
}

void con_write_line(const char* text) {
  con_write(text);
  host().con_write("\r\n", 2);
}

void con_write_all(std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    if (text == nullptr) return;
    con_write(text);
  }
}

void con_bell(std::int16_t count) {
  for (std::int16_t i = 0; i < count; ++i) host().bell();
}

void con_exclude_file(FileHandle handle) {
  if (handle != -1) host().con_exclude(handle);
}

}  // namespace ravelog
