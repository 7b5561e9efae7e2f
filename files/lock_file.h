// The hold of an output where the file system keeps no locks: a lock file
// beside it (its name with ".lock" added), made by a create that only makes
// a new file, as programs that share mail folders over such file systems do.
// It names the run that holds it, and is removed at every end of that run;
// one left by a killed run of this machine is taken over. Owns the name of
// the lock file this run holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravelog {

// The longest text a lock file holds: "PID HOST" and a line end.
inline constexpr std::size_t kLockOwnerBytes = 300;

// Holds the file named path by its lock file: 0 when this run holds it
// now; 32 when another run does, with the lock file's name and its text
// (the other run's process and machine, or empty when it cannot be read)
// in holder ("NAME: TEXT"); else the code of the create that failed.
std::uint16_t lock_file_take(const char* path, char* holder, std::size_t capacity);

// True while this run holds a lock file.
bool lock_file_held();

// Removes the lock file this run holds; nothing when it holds none.
void lock_file_release();

}  // namespace ravelog
