// The hold of a file where the file system keeps no locks, as programs that
// share mail folders over such file systems hold theirs: a lock file in the
// file's folder named for the file itself (ravelog-ID.lock, ID the number
// the host gives the file through every name of it, so two names of one
// file are one lock), put in place whole and only where none is. It names
// the run that holds it, and is removed at every end of that run; one that
// a killed run of this machine left, or an empty one older than a minute,
// is taken over in one step, by one taker alone. The lock files a run holds
// are its `LockFile`, which these functions take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace ravelog {

// The longest text a lock file holds: "PID HOST" and a line end.
inline constexpr std::size_t kLockOwnerBytes = 300;

// Room for a typed name's folder (command words are 128 bytes), the lock
// file's own name and the claims and new file beside it.
inline constexpr std::size_t kLockNameBytes = 512;

// A run holds two files so at most (an output and its new file).
inline constexpr int kHeldLocks = 2;

// The lock files a run holds, and its text for them.
struct LockFile {
  char held_names[kHeldLocks][kLockNameBytes];
  int held_count;
  char mine[kLockOwnerBytes + 2];  // this run's text, written whole before it is put in place
  std::size_t mine_length;
  char fresh[kLockNameBytes];      // that new file's name (LOCK.PID@HOST.new)
};

// Holds the file open through handle, named path, by its lock file: 0 when
// this run holds it now; 32 when another run does, with the lock file's
// name and its text (the other run's process and machine, empty when it has
// none) in holder ("NAME: TEXT", every byte of the text that is no
// printable ASCII character shown as '?'); else the code of the request
// that failed, with nothing left behind. A third file past kHeldLocks is
// refused with 4.
std::uint16_t lock_file_take(LockFile& locks, const char* path, FileHandle handle, char* holder,
                             std::size_t capacity);

// True while the run holds a lock file.
bool lock_file_held(const LockFile& locks);

// Removes the lock files the run holds; nothing when it holds none.
void lock_file_release(LockFile& locks);

}  // namespace ravelog
