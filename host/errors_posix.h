// The POSIX host's failures as DOS reports them: errno turned into a DOS
// code, and the last failed request kept with its class, action and locus
// for the extended-error request (doc/host-mapping.md has the table).
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog::native {

// Which transfer a failing errno came from: an I/O error is a read fault or a
// write fault according to the direction.
enum class Direction { kOther, kRead, kWrite };

// The DOS code for an errno; cannot fail (31, general failure, for any other).
std::uint16_t dos_code(int error, Direction direction = Direction::kOther);
// Remembers a failed request with that code and answers the code.
std::uint16_t fail(std::uint16_t code);
// The same for an errno.
std::uint16_t fail_errno(int error, Direction direction = Direction::kOther);

}  // namespace ravelog::native
