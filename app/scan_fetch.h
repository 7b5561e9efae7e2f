// The log fetched ahead of the plain scan's workers: a thread of its own
// brings the log into the system's cache a chunk at a time from its end,
// each chunk read forwards (the one direction disks and systems read ahead
// for), and at most two chunks below the lowest block a worker has asked
// for; a worker waits for its block's chunk before it reads the block.
// Nothing is recorded: a chunk that cannot be fetched is read, and its
// failure met, by the workers themselves.
#pragma once

#include "host/host.h"

namespace ravelog {

// Starts fetching the bytes [first, size) of input, from the end down.
// Without a thread to be had nobody waits and the workers read as ever.
void fetch_start(FileHandle input, FilePos first, FilePos size);

// Returns once the bytes from `from` to the end are fetched, or the fetching
// has ended; lets the fetching go on below from.
void fetch_wait(FilePos from);

// Ends the fetching and waits for its thread; nothing when none runs.
void fetch_stop();

}  // namespace ravelog
