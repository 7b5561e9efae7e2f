#include "host/read_ahead_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ravelog::native {
namespace {

// Small enough to cost little memory and to be ended soon on a slow disk,
// large enough that the system's own read-ahead for forward reads keeps the
// disk busy between steps.
constexpr std::size_t kStepBytes = kReadAheadStepBytes;
// The range is looked at in pieces of this much: one map of it tells which
// of its pages are in the cache without touching any.
constexpr FilePos kPieceBytes = FilePos{16} << 20;
constexpr std::size_t kSmallestPage = 4096;

// mincore's types differ between systems (Linux: void* and unsigned char*;
// the BSDs: const void* and char*; macOS: caddr_t and char*), so they are
// taken from its declaration: the address is the map's, and each page's
// byte lands in in.
template <class Address, class PageByte>
bool ask_mincore(int (*call)(Address, std::size_t, PageByte*), void* map, std::size_t span,
                 unsigned char* in) {
  return call(static_cast<Address>(map), span, reinterpret_cast<PageByte*>(in)) == 0;
}

// in[n] set when page n of [base, base + span) is in the cache; false when
// that cannot be told (then every page counts as not in).
bool pages_in(int fd, FilePos base, std::size_t span, unsigned char* in) {
  void* map = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, base);
  if (map == MAP_FAILED) return false;
  bool told = ask_mincore(::mincore, map, span, in);
  ::munmap(map, span);
  return told;
}

// Reads one step into scratch unless all its pages are in; false at the end
// or a failure.
bool fetch_step(int fd, FilePos at, std::size_t step, const unsigned char* in, bool told,
                FilePos base, std::size_t page, unsigned char* scratch) {
  if (told) {
    std::size_t first = static_cast<std::size_t>(at - base) / page;
    std::size_t last = static_cast<std::size_t>(at - base + static_cast<FilePos>(step) - 1) / page;
    bool all = true;
    for (std::size_t n = first; n <= last && all; ++n) all = (in[n] & 1) != 0;
    if (all) return true;
  }
  ssize_t got;
  do {
    got = ::pread(fd, scratch, step, at);
  } while (got < 0 && errno == EINTR);
  return got > 0;
}

}  // namespace

void fetch_forwards(int fd, FilePos position, std::uint64_t count, ReadAheadWatch* watch) {
  long page_size = ::sysconf(_SC_PAGESIZE);
  auto page = static_cast<std::size_t>(page_size > 0 ? page_size : kSmallestPage);
  unsigned char in[static_cast<std::size_t>(kPieceBytes) / kSmallestPage + 2];
  alignas(64) unsigned char scratch[kStepBytes];
  const FilePos end = position + static_cast<FilePos>(count);
  for (FilePos piece = position; piece < end; piece += kPieceBytes) {
    FilePos piece_end = piece + kPieceBytes < end ? piece + kPieceBytes : end;
    FilePos base = piece / static_cast<FilePos>(page) * static_cast<FilePos>(page);
    bool told = pages_in(fd, base, static_cast<std::size_t>(piece_end - base), in);
    for (FilePos at = piece; at < piece_end; at += static_cast<FilePos>(kStepBytes)) {
      if (watch != nullptr && at >= watch->until.load()) return;
      FilePos left = piece_end - at;
      std::size_t step =
          left < static_cast<FilePos>(kStepBytes) ? static_cast<std::size_t>(left) : kStepBytes;
      if (!fetch_step(fd, at, step, in, told, base, page, scratch)) return;
      if (watch != nullptr) watch->reached.store(at + static_cast<FilePos>(step));
    }
  }
}

}  // namespace ravelog::native
