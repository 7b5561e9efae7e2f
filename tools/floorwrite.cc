// floorwrite: writes a new file of a given number of bytes the cheapest way
// Ravelog's output could go, in writes of 1 MiB at their positions, each
// write's space reserved right before it with the size kept, as the program
// reserves its own. The benchmark's floor: the time to write a form's bytes
// and nothing else.
//
// Usage: floorwrite [--write-back=MIB[:WAIT]] [--scratch] BYTES FILE
//        (FILE is made anew)
//
// --write-back starts the write-back of each whole MIB MiB behind the writes
// (sync_file_range, SYNC_FILE_RANGE_WRITE) and, with WAIT, waits for the
// ranges more than WAIT MiB behind to be on the disk, which bounds the
// unwritten pages the file holds: the way of writing the benchmark weighs
// for long runs.
//
// --scratch reserves nothing: the benchmark's scratch file, written for its
// pages alone and removed at once, so that the system's delayed allocation
// never gives it a block of the disk (and removing it frees none).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr long long kWriteBytes = 1 << 20;

#ifndef _WIN32
long long window = 0;  // bytes; 0: the system's own write-back alone
long long lag = 0;     // bytes behind the writes waited for; 0: none
long long started = 0;
long long waited = 0;

// The write-back of the whole windows below end started, and the windows
// more than lag below the last started waited for.
void write_back(int fd, long long end) {
#ifdef SYNC_FILE_RANGE_WRITE
  while (window > 0 && end - started >= window) {
    ::sync_file_range(fd, started, window, SYNC_FILE_RANGE_WRITE);
    started += window;
    while (lag > 0 && started - waited > lag) {
      ::sync_file_range(fd, waited, window,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER);
      waited += window;
    }
  }
#else
  (void)fd;
  (void)end;
#endif
}
#endif

#ifndef _WIN32
// Lines of text rather than zeros, in case a layer below cares.
char buffer[kWriteBytes];

void fill() {
  const char line[] = "20240131 12:34:56 short text   medium text of the line, long text\r\n";
  for (long long i = 0; i < kWriteBytes; ++i) buffer[i] = line[i % (sizeof line - 1)];
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const char* option = "--write-back=";
  std::size_t option_chars = std::strlen(option);
  const char* back = nullptr;
  bool reserve = true;
  while (argc > 3) {
    if (std::strncmp(argv[1], option, option_chars) == 0) {
      back = argv[1] + option_chars;
    } else if (std::strcmp(argv[1], "--scratch") == 0) {
      reserve = false;
    } else {
      break;
    }
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: floorwrite [--write-back=MIB[:WAIT]] [--scratch] BYTES FILE\n");
    return 2;
  }
  char* end = nullptr;
  long long total = std::strtoll(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || total < 0) {
    std::fprintf(stderr, "floorwrite: %s: not a byte count\n", argv[1]);
    return 2;
  }
#ifdef _WIN32
  (void)back;
  (void)reserve;
  std::fprintf(stderr, "floorwrite: %s: not on this system\n", argv[2]);
  return 1;
#else
  if (back != nullptr) {
    char* rest = nullptr;
    window = std::strtoll(back, &rest, 10) << 20;
    if (*rest == ':') lag = std::strtoll(rest + 1, &rest, 10) << 20;
    if (window <= 0 || *rest != '\0' || lag < 0) {
      std::fprintf(stderr, "floorwrite: %s: not a write-back\n", back);
      return 2;
    }
  }
  fill();
  int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  for (long long at = 0; at < total;) {
    long long step = total - at < kWriteBytes ? total - at : kWriteBytes;
#ifdef FALLOC_FL_KEEP_SIZE
    while (reserve && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, step) != 0 && errno == EINTR) {
    }
#endif
    ssize_t n = ::pwrite(fd, buffer, static_cast<size_t>(step), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror(argv[2]);
      ::close(fd);
      return 1;
    }
    at += n;
    write_back(fd, at);
  }
  if (::close(fd) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
#endif
}
