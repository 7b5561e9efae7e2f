// Creating files that must be new: the name must not be taken, in any case
// of its letters, by a file or a folder. Shares the error state and the
// critical-error hook of the handle operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/attributes.h"
#include "host/host.h"

namespace ravelog {

// Makes a new, empty file with those attributes; the handle, or -1 (80 when
// the name is taken) once the hook (kind 2) has answered 0.
FileHandle file_create(const char* name, std::uint16_t attributes);

// Writes base, ".", this run's process number and suffix into path
// (capacity bytes with the NUL): a name beside base's that no other run
// picks, and that a file left by a killed run keeps out of the way of the
// next; false when it does not fit.
bool file_name_of_run(char* path, std::size_t capacity, const char* base, const char* suffix);

}  // namespace ravelog
