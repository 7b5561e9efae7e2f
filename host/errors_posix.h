// The POSIX host's failures as DOS reports them: errno turned into a DOS
// code (doc/host-mapping.md has the table), recorded as the last failure
// (host/failure.h).
#pragma once

#include <cstdint>

#include "host/failure.h"
#include "host/host.h"

namespace ravelog::native {

// Which transfer a failing errno came from: an I/O error is a read fault or a
// write fault according to the direction.
enum class Direction { kOther, kRead, kWrite };

// The DOS code for an errno; cannot fail (31, general failure, for any other).
std::uint16_t dos_code(int error, Direction direction = Direction::kOther);
// Remembers a failed request with the code for an errno (host/failure.h)
// and answers the code.
std::uint16_t fail_errno(int error, Direction direction = Direction::kOther);

}  // namespace ravelog::native
