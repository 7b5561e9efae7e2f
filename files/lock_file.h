// The hold of a file where the file system keeps no locks, as programs that
// share mail folders over such file systems hold theirs: a lock file in the
// file's folder named for the file itself (ravelog-ID.lock, ID the number
// the host gives the file through every name of it, so two names of one
// file are one lock), put in place whole and only where none is. It names
// the run that holds it, and is removed at every end of that run; one that
// a killed run of this machine left, or an empty one older than a minute,
// is taken over in one step, by one taker alone. Owns the names of the lock
// files this run holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace ravelog {

// The longest text a lock file holds: "PID HOST" and a line end.
inline constexpr std::size_t kLockOwnerBytes = 300;

// Holds the file open through handle, named path, by its lock file: 0 when
// this run holds it now; 32 when another run does, with the lock file's
// name and its text (the other run's process and machine, empty when it has
// none) in holder ("NAME: TEXT", every byte of the text that is no
// printable ASCII character shown as '?'); else the code of the request
// that failed, with nothing left behind. A run holds two files so at most
// (an output and its new file); a third is refused with 4.
std::uint16_t lock_file_take(const char* path, FileHandle handle, char* holder,
                             std::size_t capacity);

// True while this run holds a lock file.
bool lock_file_held();

// Removes the lock files this run holds; nothing when it holds none.
void lock_file_release();

}  // namespace ravelog
