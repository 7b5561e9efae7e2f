// The last failed request of the host, kept with the class, action and locus
// DOS gives its code, for the extended-error request (`extended_error` in
// host/parts.h); both platforms record their failures here alike. Only the
// host folder includes this.
#pragma once

#include <cstdint>

namespace ravelog::native {

// Remembers a failed request with that code and answers the code.
std::uint16_t fail(std::uint16_t code);

}  // namespace ravelog::native
