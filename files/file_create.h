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

// Writes base, ".", this run's process number, "@", this machine's name
// and suffix into path (capacity bytes with the NUL): a name beside base's
// that no other run picks, here or on another machine sharing the folder,
// and that says whose it is (file_sweep_runs); false when it does not fit.
// A machine's name of other bytes than letters, digits, '-' and '.' is
// written as "_", which names no machine.
bool file_name_of_run(char* path, std::size_t capacity, const char* base, const char* suffix);

// Removes the files that runs of this machine which no longer run left
// beside base, named by file_name_of_run with that suffix (a run killed
// outright leaves them): each whose name says so and whose process the
// host finds gone. Names of any other form, another machine's, a live
// process's, and those not written as file_name_of_run writes them stay.
// Failures are no matter: what cannot be removed stays.
void file_sweep_runs(const char* base, const char* suffix);

}  // namespace ravelog
