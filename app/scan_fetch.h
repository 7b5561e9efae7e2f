// The log fetched ahead of the plain scan's workers: a thread of its own
// brings the log into the system's cache a chunk at a time from its end,
// each chunk read forwards (the one direction disks and systems read ahead
// for), and at most two chunks below the lowest block a worker has asked
// for. A worker waits for its block's chunk before it reads the block, but
// only while the fetching brings a block in faster than a worker's own read
// of one takes, and never on a stop or once the scan has ended: then it
// reads the block itself, and the fetching leaves the blocks from there up
// to the workers.
// Nothing is recorded: a chunk that cannot be fetched is read, and its
// failure met, by the workers themselves. The fetching's thread and what it
// shares with the workers are a scan's `Fetch`.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "host/host.h"

namespace ravelog {

struct Fetch {
  FileHandle handle = -1;
  FilePos bottom = 0;                   // the fetching ends here
  std::atomic<FilePos> fetched{0};      // the bytes from here to the end are in
  std::atomic<FilePos> wanted{0};       // the lowest start a worker waits for
  // The lowest start of a block a worker reads itself: the fetching leaves
  // the log from there up to the workers.
  std::atomic<FilePos> own_low{0};
  std::atomic<bool> running{false};     // false: nobody waits for the fetching
  std::atomic<bool> stopping{false};
  std::thread fetcher;
  // The chunk being fetched: where it started and when (0: none is), and how
  // far it has come; ending it early is lowering watch.until.
  ReadAheadWatch watch{{0}, {0}};
  std::atomic<FilePos> chunk_from{0};
  std::atomic<std::int64_t> chunk_began{0};
  // The chunk before it: the bytes it fetched and the nanoseconds it took.
  std::atomic<std::int64_t> last_bytes{0};
  std::atomic<std::int64_t> last_ns{0};
  // The nanoseconds a block took the last worker that read one itself; 0
  // until one has.
  std::atomic<std::int64_t> own_ns{0};
};

// Starts fetching the bytes [first, size) of input, from the end down.
// Without a thread to be had nobody waits and the workers read as ever.
void fetch_start(Fetch& fetch, FileHandle input, FilePos first, FilePos size);

// Before a worker reads its block, which starts at from: returns once the
// bytes from there to the end are fetched (0), or the worker had better
// read the block itself (a moment of the clock the read is timed from, for
// fetch_timed): the fetching has ended, a stop is pending, the scan has
// ended, no worker's own read has been timed yet, or the fetching has been
// slower than the last one. Lets the fetching go on below from.
std::int64_t fetch_wait(Fetch& fetch, FilePos from);

// The worker's read of bytes after fetch_wait answered since (nothing for
// 0) has ended: its time is the one the next waits are weighed by.
void fetch_timed(Fetch& fetch, std::int64_t since, std::uint32_t bytes);

// The scan is ending: no worker waits any more and the fetching ends after
// the step it is making. Any thread, any number of times.
void fetch_end(Fetch& fetch);

// Ends the fetching and waits for its thread; nothing when none runs.
void fetch_stop(Fetch& fetch);

}  // namespace ravelog
