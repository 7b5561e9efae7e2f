#include "app/scan_fetch.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "files/file_ops.h"

namespace ravelog {
namespace {

// A chunk is 16 MiB: the disk reads that much in a few milliseconds, and
// two chunks ahead of the workers are all the cache holds of the log at once.
constexpr FilePos kChunkBytes = FilePos{16} << 20;
constexpr FilePos kLeadBytes = 2 * kChunkBytes;
constexpr auto kNap = std::chrono::microseconds(50);

FileHandle handle = -1;
FilePos bottom = 0;                   // the fetching ends here
std::atomic<FilePos> fetched{0};      // the bytes from here to the end are in
std::atomic<FilePos> wanted{0};       // the lowest start a worker waits for
std::atomic<bool> running{false};     // false: nobody waits for the fetching
std::atomic<bool> stopping{false};
std::thread fetcher;

void fetch_all(FilePos size) {
  for (FilePos end = size; end > bottom && !stopping.load(std::memory_order_relaxed);) {
    if (wanted.load(std::memory_order_acquire) - end >= kLeadBytes) {
      std::this_thread::sleep_for(kNap);
      continue;
    }
    FilePos start = end - kChunkBytes > bottom ? end - kChunkBytes : bottom;
    file_read_ahead(handle, start, static_cast<std::uint64_t>(end - start));
    fetched.store(start, std::memory_order_release);
    end = start;
  }
  running.store(false, std::memory_order_release);
}

}  // namespace

void fetch_start(FileHandle input, FilePos first, FilePos size) {
  handle = input;
  bottom = first;
  fetched.store(size, std::memory_order_relaxed);
  wanted.store(size, std::memory_order_relaxed);
  stopping.store(false, std::memory_order_relaxed);
  running.store(true, std::memory_order_release);
  try {
    fetcher = std::thread(fetch_all, size);
  } catch (const std::system_error&) {
    running.store(false, std::memory_order_release);
  }
}

void fetch_wait(FilePos from) {
  FilePos w = wanted.load(std::memory_order_relaxed);
  while (from < w && !wanted.compare_exchange_weak(w, from, std::memory_order_acq_rel)) {
  }
  while (running.load(std::memory_order_acquire) &&
         fetched.load(std::memory_order_acquire) > from)
    std::this_thread::sleep_for(kNap);
}

void fetch_stop() {
  stopping.store(true, std::memory_order_relaxed);
  if (fetcher.joinable()) fetcher.join();
  running.store(false, std::memory_order_release);
}

}  // namespace ravelog
