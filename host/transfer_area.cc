/*
 * Holds the one pointer searches write through; a null given to set_dta selects the 128-byte start
 * area, so it is never null.
 */
#include "host/transfer_area.h"

#include "host/parts.h"

namespace ravelog::native {
namespace {

std::uint8_t default_area[128];  // the transfer area at start
std::uint8_t* area_in_force = default_area;

}  // namespace

std::uint8_t* transfer_area() { return area_in_force; }

std::uint8_t* get_dta() { return area_in_force; }

void set_dta(std::uint8_t* area) { area_in_force = area != nullptr ? area : default_area; }

}  // namespace ravelog::native
