#include "files/file_exists.h"

#include "files/dta.h"
#include "files/file_ops.h"
#include "host/host.h"

namespace ravelog {

std::int16_t file_exists(const char* name, std::int16_t mask, bool* settled) {
  if (mask < 0) mask = 0;
  std::uint8_t* area = dta_use_private();
  file_error_clear();
  // Only the attribute byte of the result is read.
  std::uint16_t code = host().find_first(name, static_cast<std::uint16_t>(mask & 0x7F), false);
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

}  // namespace ravelog
