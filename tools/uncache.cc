// uncache: drops files from the page cache, so the next read of them comes
// from the disk, as for a log on cold media. For the benchmark.
//
// Usage: uncache FILE...
#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
#ifdef _WIN32
    std::fprintf(stderr, "uncache: %s: not on this system\n", argv[i]);
    ++failures;
#else
    int fd = ::open(argv[i], O_RDONLY);
    // Written pages must reach the disk before the system can drop them.
    if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
      std::perror(argv[i]);
      ++failures;
    }
    if (fd >= 0) ::close(fd);
#endif
  }
  return failures == 0 ? 0 : 1;
}
