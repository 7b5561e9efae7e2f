// readback: reads a log from its end the way the plain scan does, by pread
// or through a map of the file, to weigh the two on the processors it is
// given (taskset). For the benchmark.
//
// Usage: readback pread|mmap|blockmap|populate FILE
//
// As in the scan: one worker for each processor it may use, at most three;
// each takes the next block of 3,168 records of 331 bytes from the end down
// and looks at every record's version word, newest first; a thread of its
// own fetches the log into the system's cache ahead of them, 16 MiB chunks
// from the end, each read forwards in 128 KiB steps, the steps whose pages
// are in the cache passed over, at most two chunks below the lowest block
// asked for. pread copies each block into the worker's buffer; mmap reads
// the records where the map shows them; populate asks the system to map a
// block's pages (MADV_POPULATE_READ, which tells a failed read) before it is
// read through the map; blockmap maps each block alone and unmaps it once
// read, so the pages mapped stay one block's a worker. Prints the sum of the version words, so the reads
// cannot be left out.
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

#ifndef _WIN32
namespace {

constexpr long long kRecordBytes = 331;
constexpr long long kBlockBytes = 3168 * kRecordBytes;
constexpr long long kChunkBytes = 16LL << 20;
constexpr long long kStepBytes = 128 * 1024;
constexpr long long kPieceBytes = 16LL << 20;
constexpr int kMaxWorkers = 3;

enum class Way { kPread, kMmap, kBlockMap, kPopulate };

Way way;
int fd = -1;
long long size = 0;
long long first = 0;  // the start of the oldest whole record
long long blocks = 0;
const unsigned char* map = nullptr;
std::atomic<long long> next_block{0};
std::atomic<long long> fetched{0};  // the bytes from here up are fetched
std::atomic<long long> wanted{0};   // the lowest start a worker waits for
std::atomic<bool> stopping{false};
std::atomic<long long> total{0};
std::atomic<int> failures{0};

void lower(std::atomic<long long>& value, long long to) {
  long long now = value.load();
  while (to < now && !value.compare_exchange_weak(now, to)) {
  }
}

// The chunk [start, end) into the cache, a step at a time forwards, steps
// whose pages are all in passed over.
void fetch_chunk(long long start, long long end, unsigned char* scratch) {
  long page = ::sysconf(_SC_PAGESIZE);
  static unsigned char in[kPieceBytes / 4096 + 2];
  for (long long piece = start; piece < end; piece += kPieceBytes) {
    long long piece_end = piece + kPieceBytes < end ? piece + kPieceBytes : end;
    long long base = piece / page * page;
    auto span = static_cast<size_t>(piece_end - base);
    bool told = false;
    void* m = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, base);
    if (m != MAP_FAILED) {
      told = ::mincore(m, span, in) == 0;
      ::munmap(m, span);
    }
    for (long long at = piece; at < piece_end; at += kStepBytes) {
      long long step = piece_end - at < kStepBytes ? piece_end - at : kStepBytes;
      if (told) {
        bool all = true;
        for (long long n = (at - base) / page; n <= (at - base + step - 1) / page && all; ++n)
          all = (in[n] & 1) != 0;
        if (all) continue;
      }
      if (::pread(fd, scratch, static_cast<size_t>(step), at) <= 0) return;
    }
  }
}

void fetch_all() {
  static unsigned char scratch[kStepBytes];
  for (long long end = size; end > first && !stopping.load();) {
    if (wanted.load() - end >= 2 * kChunkBytes) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    long long start = end - kChunkBytes > first ? end - kChunkBytes : first;
    fetch_chunk(start, end, scratch);
    fetched.store(start);
    end = start;
  }
  fetched.store(first);
}

alignas(64) unsigned char buffers[kMaxWorkers][kBlockBytes];

void work(int index) {
  unsigned char* buffer = buffers[index];
  long page = ::sysconf(_SC_PAGESIZE);
  long long sum = 0;
  for (;;) {
    long long k = next_block.fetch_add(1);
    if (k >= blocks) break;
    long long end = size - k * kBlockBytes;
    long long start = end - kBlockBytes < first ? first : end - kBlockBytes;
    auto bytes = static_cast<size_t>(end - start);
    lower(wanted, start);
    while (fetched.load() > start) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const unsigned char* records;
    if (way == Way::kPread) {
      size_t done = 0;
      while (done < bytes) {
        ssize_t n = ::pread(fd, buffer + done, bytes - done, start + static_cast<long long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (done != bytes) {
        failures.fetch_add(1);
        continue;
      }
      records = buffer;
    } else if (way == Way::kBlockMap) {
      long long base = start / page * page;
      auto span = static_cast<size_t>(end - base);
      void* m = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, base);
      if (m == MAP_FAILED) {
        failures.fetch_add(1);
        continue;
      }
      for (size_t at = bytes; at != 0; at -= kRecordBytes) {
        short version;
        std::memcpy(&version, static_cast<unsigned char*>(m) + (start - base) + at - kRecordBytes,
                    sizeof version);
        sum += version;
      }
      ::munmap(m, span);
      continue;
    } else {
      records = map + start;
      if (way == Way::kPopulate) {
        long long base = start / page * page;
#ifdef MADV_POPULATE_READ
        if (::madvise(const_cast<unsigned char*>(map) + base, static_cast<size_t>(end - base),
                      MADV_POPULATE_READ) != 0) {
          failures.fetch_add(1);
          continue;
        }
#endif
      }
    }
    for (size_t at = bytes; at != 0; at -= kRecordBytes) {
      short version;
      std::memcpy(&version, records + at - kRecordBytes, sizeof version);
      sum += version;
    }
  }
  total.fetch_add(sum);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "pread") != 0 && std::strcmp(argv[1], "mmap") != 0 &&
                    std::strcmp(argv[1], "blockmap") != 0 && std::strcmp(argv[1], "populate") != 0)) {
    std::fprintf(stderr, "usage: readback pread|mmap|blockmap|populate FILE\n");
    return 2;
  }
#ifdef _WIN32
  std::fprintf(stderr, "readback: %s: not on this system\n", argv[2]);
  return 1;
#else
  way = std::strcmp(argv[1], "pread") == 0      ? Way::kPread
        : std::strcmp(argv[1], "mmap") == 0     ? Way::kMmap
        : std::strcmp(argv[1], "blockmap") == 0 ? Way::kBlockMap
                                                : Way::kPopulate;
  fd = ::open(argv[2], O_RDONLY);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  size = st.st_size;
  first = size % kRecordBytes;
  blocks = (size - first + kBlockBytes - 1) / kBlockBytes;
  if (blocks == 0) return 0;
  if (way == Way::kMmap || way == Way::kPopulate) {
    void* m = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
      std::perror(argv[2]);
      return 1;
    }
    map = static_cast<const unsigned char*>(m);
  }
  cpu_set_t set;
  int count = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  if (count < 1) count = 1;
  if (count > kMaxWorkers) count = kMaxWorkers;
  fetched.store(size);
  wanted.store(size);
  std::thread fetcher(fetch_all);
  std::thread workers[kMaxWorkers];
  for (int i = 1; i < count; ++i) workers[i] = std::thread(work, i);
  work(0);
  for (int i = 1; i < count; ++i) workers[i].join();
  stopping.store(true);
  fetcher.join();
  std::printf("%d workers, %lld blocks, sum %lld\n", count, blocks, total.load());
  if (failures.load() != 0) {
    std::fprintf(stderr, "readback: %s: %d blocks could not be read\n", argv[2], failures.load());
    return 1;
  }
  return 0;
#endif
}
