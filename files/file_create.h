// Creating files that must be new: the name must not be taken, in any case
// of its letters, by a file or a folder. Shares the error state and the
// critical-error hook of the handle operations.
#pragma once

#include <cstdint>

#include "host/attributes.h"
#include "host/host.h"

namespace ravelog {

// Makes a new, empty file with those attributes; the handle, or -1 (80 when
// the name is taken) once the hook (kind 2) has answered 0.
FileHandle file_create(const char* name, std::uint16_t attributes);

}  // namespace ravelog
