// The transfer area a directory search writes its 43-byte result into: the
// one at start, or the one the program set. Only the host folder includes
// this; the program gets and sets it through `get_dta` and `set_dta`.
#pragma once

#include <cstdint>

namespace ravelog::native {

// The area in force, where the search writes.
std::uint8_t* transfer_area();

}  // namespace ravelog::native
