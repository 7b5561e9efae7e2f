/*
 * Messages funnel through write_bytes, which looks at the flag on each call, so a change of stream
 * applies from the next write on. The bell and the exclusions go straight to the host and ignore
 * that flag.
 */
#include "process/console.h"

#include <cstring>

#include "host/host.h"

namespace ravelog {
namespace {

bool to_standard_error = false;

void write_bytes(const char* bytes, std::size_t count) {
  if (to_standard_error) {
    host().err_write(bytes, count);
  } else {
    host().con_write(bytes, count);
  }
}

}  // namespace

void con_to_standard_error(bool to_error) { to_standard_error = to_error; }

void con_write(const char* text) {
  if (text == nullptr) text = "(NULL)";
  std::size_t length = std::strlen(text);
  // An empty text makes no host call at all.
  if (length > 0) write_bytes(text, length);
}

void con_write_line(const char* text) {
  con_write(text);
  write_bytes("\r\n", 2);
}

void con_write_all(std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    // Checked before con_write, which would print "(NULL)" for the end mark.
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

void con_exclude_named(const char* name) { host().con_exclude_name(name); }

}  // namespace ravelog
