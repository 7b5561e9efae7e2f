// The file services' own transfer area: the directory searches of the
// existence tests write their result there, never into the area the caller
// has set. Owns the area and the one it stands in for.
#pragma once

#include <cstdint>

namespace ravelog {

// Makes the private area the transfer area (once; a second call before
// dta_restore changes nothing) and returns it.
std::uint8_t* dta_use_private();
// Puts back the transfer area that was current before dta_use_private;
// nothing when the private one is not in use.
void dta_restore();

}  // namespace ravelog
