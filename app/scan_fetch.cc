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
std::int64_t fetch_ns_per_block() {
  std::int64_t bytes = last_bytes.load();
  std::int64_t ns = last_ns.load();
  if (std::int64_t began = chunk_began.load(); began != 0) {
    FilePos done = watch.reached.load() - chunk_from.load();
    bytes += (done > 0 ? done : 0) + kReadAheadStepBytes;
    ns += now_ns() - began;
  }
  return bytes > 0 ? ns * kBlockBytes / bytes : 0;
}

void fetch_all(FilePos size) {
  for (FilePos end = size; end > bottom && !stopping.load();) {
    if (wanted.load() - end >= kLeadBytes) {
      std::this_thread::sleep_for(kNap);
      continue;
    }
    FilePos start = end - kChunkBytes > bottom ? end - kChunkBytes : bottom;
    // The chunk goes no further than the blocks the workers read themselves;
    // a worker that takes to reading its own lowers until after own_low, so
    // the one or the other is seen here, and so is an end after until is set.
    watch.until.store(end);
    watch.reached.store(start);
    chunk_from.store(start);
    chunk_began.store(now_ns());
    lower(watch.until, own_low.load());
    if (stopping.load()) break;
    file_read_ahead(handle, start, static_cast<std::uint64_t>(end - start), &watch);
    std::int64_t took = now_ns() - chunk_began.load();
    FilePos done = watch.reached.load() - start;
    chunk_began.store(0);
    if (done > 0) {
      last_bytes.store(done);
      last_ns.store(took);
    }
    fetched.store(start);
    end = start;
  }
  chunk_began.store(0);
  running.store(false);
}

}  // namespace

void fetch_start(FileHandle input, FilePos first, FilePos size) {
  handle = input;
  bottom = first;
  fetched.store(size);
  wanted.store(size);
  own_low.store(size);
  watch.until.store(size);
  watch.reached.store(size);
  chunk_began.store(0);
  last_bytes.store(0);
  last_ns.store(0);
  own_ns.store(0);
  stopping.store(false);
  running.store(true);
  try {
    fetcher = std::thread(fetch_all, size);
  } catch (const std::system_error&) {
    running.store(false);
  }
}

std::int64_t fetch_wait(FilePos from) {
  lower(wanted, from);
  for (;;) {
    if (fetched.load() <= from) return 0;
    if (!running.load() || stopping.load()) return now_ns();
    if (host().interrupted() != 0) {
      fetch_end();  // the run ends at the next record any worker takes
      return now_ns();
    }
    std::int64_t own = own_ns.load();
    if (own == 0 || fetch_ns_per_block() > own) {
      lower(own_low, from);
      lower(watch.until, from);
      return now_ns();
    }
    std::this_thread::sleep_for(kNap);
  }
}

void fetch_timed(std::int64_t since, std::uint32_t bytes) {
  if (since == 0 || bytes == 0) return;
  std::int64_t ns = (now_ns() - since) * kBlockBytes / static_cast<std::int64_t>(bytes);
  own_ns.store(ns > 0 ? ns : 1);
}

void fetch_end() {
  stopping.store(true);
  watch.until.store(std::numeric_limits<FilePos>::min());
}

void fetch_stop() {
  fetch_end();
  if (fetcher.joinable()) fetcher.join();
  running.store(false);
}

}  // namespace ravelog
