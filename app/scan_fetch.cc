#include "app/scan_fetch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>

#include "app/log_record.h"
#include "files/file_ops.h"

namespace ravelog {
namespace {

// A chunk is 16 MiB: the disk reads that much in a few milliseconds, and
// two chunks ahead of the workers are all the cache holds of the log at once.
constexpr FilePos kChunkBytes = FilePos{16} << 20;
constexpr FilePos kLeadBytes = 2 * kChunkBytes;
constexpr auto kNap = std::chrono::microseconds(50);
constexpr auto kBlockBytes = static_cast<std::int64_t>(kScanBlockBytes);

std::int64_t now_ns() {
  std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
  return ns > 0 ? ns : 1;
}

void lower(std::atomic<FilePos>& value, FilePos to) {
  FilePos now = value.load();
  while (to < now && !value.compare_exchange_weak(now, to)) {
  }
}

// The nanoseconds the fetching takes for a block's bytes, at the pace of
// the chunk before and the one under way (as if the step it is making
// ended now); 0 before anything shows it.
std::int64_t fetch_ns_per_block(const Fetch& f) {
  std::int64_t bytes = f.last_bytes.load();
  std::int64_t ns = f.last_ns.load();
  if (std::int64_t began = f.chunk_began.load(); began != 0) {
    FilePos done = f.watch.reached.load() - f.chunk_from.load();
    bytes += (done > 0 ? done : 0) + kReadAheadStepBytes;
    ns += now_ns() - began;
  }
  return bytes > 0 ? ns * kBlockBytes / bytes : 0;
}

void fetch_all(Fetch* fetch, FilePos size) {
  Fetch& f = *fetch;
  for (FilePos end = size; end > f.bottom && !f.stopping.load();) {
    if (f.wanted.load() - end >= kLeadBytes) {
      std::this_thread::sleep_for(kNap);
      continue;
    }
    FilePos start = end - kChunkBytes > f.bottom ? end - kChunkBytes : f.bottom;
    // The chunk goes no further than the blocks the workers read themselves;
    // a worker that takes to reading its own lowers until after own_low, so
    // the one or the other is seen here, and so is an end after until is set.
    f.watch.until.store(end);
    f.watch.reached.store(start);
    f.chunk_from.store(start);
    f.chunk_began.store(now_ns());
    lower(f.watch.until, f.own_low.load());
    if (f.stopping.load()) break;
    file_read_ahead(f.handle, start, static_cast<std::uint64_t>(end - start), &f.watch);
    std::int64_t took = now_ns() - f.chunk_began.load();
    FilePos done = f.watch.reached.load() - start;
    f.chunk_began.store(0);
    if (done > 0) {
      f.last_bytes.store(done);
      f.last_ns.store(took);
    }
    f.fetched.store(start);
    end = start;
  }
  f.chunk_began.store(0);
  f.running.store(false);
}

}  // namespace

void fetch_start(Fetch& f, FileHandle input, FilePos first, FilePos size) {
  f.handle = input;
  f.bottom = first;
  f.fetched.store(size);
  f.wanted.store(size);
  f.own_low.store(size);
  f.watch.until.store(size);
  f.watch.reached.store(size);
  f.chunk_began.store(0);
  f.last_bytes.store(0);
  f.last_ns.store(0);
  f.own_ns.store(0);
  f.stopping.store(false);
  f.running.store(true);
  try {
    f.fetcher = std::thread(fetch_all, &f, size);
  } catch (const std::system_error&) {
    f.running.store(false);
  }
}

std::int64_t fetch_wait(Fetch& f, FilePos from) {
  lower(f.wanted, from);
  for (;;) {
    if (f.fetched.load() <= from) return 0;
    if (!f.running.load() || f.stopping.load()) return now_ns();
    if (host().interrupted() != 0) {
      fetch_end(f);  // the run ends at the next record any worker takes
      return now_ns();
    }
    std::int64_t own = f.own_ns.load();
    if (own == 0 || fetch_ns_per_block(f) > own) {
      lower(f.own_low, from);
      lower(f.watch.until, from);
      return now_ns();
    }
    std::this_thread::sleep_for(kNap);
  }
}

void fetch_timed(Fetch& f, std::int64_t since, std::uint32_t bytes) {
  if (since == 0 || bytes == 0) return;
  std::int64_t ns = (now_ns() - since) * kBlockBytes / static_cast<std::int64_t>(bytes);
  f.own_ns.store(ns > 0 ? ns : 1);
}

void fetch_end(Fetch& f) {
  f.stopping.store(true);
  f.watch.until.store(std::numeric_limits<FilePos>::min());
}

void fetch_stop(Fetch& f) {
  fetch_end(f);
  if (f.fetcher.joinable()) f.fetcher.join();
  f.running.store(false);
}

}  // namespace ravelog
