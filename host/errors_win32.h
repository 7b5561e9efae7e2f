// The Windows host's failures as DOS reports them: Windows error codes
// (GetLastError) turned into DOS codes, and recorded as the last failure
// (host/failure.h).
#pragma once

#include <cstdint>

#include "host/failure.h"
#include "host/host.h"

namespace ravelog::native {

// Which transfer a failure came from: a media error is a read fault or a
// write fault according to the direction.
enum class Direction { kOther, kRead, kWrite };
// The DOS code for a Windows error (GetLastError).
std::uint16_t dos_code(unsigned long error, Direction direction = Direction::kOther);
// fail(dos_code(GetLastError(), direction)).
std::uint16_t fail_last(Direction direction = Direction::kOther);
// A full disk: a write that it stops is short, not failed.
bool is_disk_full(unsigned long error);

}  // namespace ravelog::native
