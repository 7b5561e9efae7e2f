// Fetching a file's bytes into the system's cache ahead of the reads that
// want them. The system reads ahead only for reads that go forwards, and a
// log is scanned backwards, so a range is read forwards here, a step at a
// time, into a scratch area that is then dropped; steps already in the
// cache are passed over. Another thread may watch it go and end it early.
// No state.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog::native {

// Reads bytes [position, position + count) of fd forwards and returns once
// they are in the cache, or at the first step that finds the end or fails
// (the reads that want those bytes meet it themselves), or before a step
// that would start at watch->until or past it; stores the end of each step
// made in watch->reached. watch may be null. Moves nothing; cannot fail.
void fetch_forwards(int fd, FilePos position, std::uint64_t count, ReadAheadWatch* watch);

}  // namespace ravelog::native
