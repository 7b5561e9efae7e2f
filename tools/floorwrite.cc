// floorwrite: writes a new file of a given number of bytes the cheapest way
// Ravelog's output could go, in writes of 1 MiB at their positions, each
// write's space reserved right before it with the size kept, as the program
// reserves its own. The benchmark's floor: the time to write a form's bytes
// and nothing else.
//
// Usage: floorwrite BYTES FILE      (FILE is made anew)
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr long long kWriteBytes = 1 << 20;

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
  if (argc != 3) {
    std::fprintf(stderr, "usage: floorwrite BYTES FILE\n");
    return 2;
  }
  char* end = nullptr;
  long long total = std::strtoll(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || total < 0) {
    std::fprintf(stderr, "floorwrite: %s: not a byte count\n", argv[1]);
    return 2;
  }
#ifdef _WIN32
  std::fprintf(stderr, "floorwrite: %s: not on this system\n", argv[2]);
  return 1;
#else
  fill();
  int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  for (long long at = 0; at < total;) {
    long long step = total - at < kWriteBytes ? total - at : kWriteBytes;
#ifdef FALLOC_FL_KEEP_SIZE
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, step) != 0 && errno == EINTR) {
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
  }
  if (::close(fd) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
#endif
}
