/*
 * Swaps the host's transfer area for a static buffer and back, without nesting.
 */
#include "files/dta.h"

#include "host/host.h"

namespace ravelog {
namespace {

std::uint8_t private_area[kFindResultBytes];
std::uint8_t installed = 0;
std::uint8_t* saved_area = nullptr;

}  // namespace

std::uint8_t* dta_use_private() {
  // Saving again here would overwrite the caller's area with the private one.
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
