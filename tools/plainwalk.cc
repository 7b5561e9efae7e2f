// plainwalk: the text lines of a log of valid records, newest first, by the
// plainest arrangement measured fast, on one thread: the benchmark's
// yardstick for Ravelog on one processor. Its output is the text form's,
// byte for byte, up to the first record whose version is out of range (the
// benchmark checks that before it times the two).
//
// Usage: plainwalk LOG OUTPUT   (OUTPUT is made anew)
//
// Each block of 3,168 records, from the log's end down, is read with one
// pread; each record's line is made by one walk: the date and time from a
// table of digit pairs, the three texts sixteen bytes a step (the two
// scrambled ones restored in the same step) up to their first NUL. A stop
// (SIGINT, SIGTERM) is looked at once a block. The lines go out in writes
// that end on a page boundary, each one's space reserved first; the part of
// a page past the last boundary is carried to the front of the next block's
// lines, and written alone at the end.
#include <cstdio>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#endif

#ifndef _WIN32
namespace {

constexpr long long kRecordBytes = 331;
constexpr long long kBlockRecords = 3168;
constexpr long long kPageBytes = 4096;
constexpr long long kMaxLineBytes = 339;
// A step stores sixteen bytes wherever its text ends.
constexpr long long kSlackBytes = 64;

alignas(kPageBytes) unsigned char block[kBlockRecords * kRecordBytes];
alignas(kPageBytes) char lines[kPageBytes + kBlockRecords * kMaxLineBytes + kSlackBytes];
alignas(16) unsigned char key[256];
char pairs[256][2];

volatile std::sig_atomic_t stop = 0;
void on_stop(int) { stop = 1; }

void make_tables() {
  const char* text = std::getenv("RAVELOG_SCRAMBLE_KEY");
  if (text == nullptr || std::strlen(text) != 27) text = "K Tumbleweed Harbour Engine";
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<unsigned char>(text[i % 27] | 0x80);
    pairs[i][0] = static_cast<char>('0' + i / 10);
    pairs[i][1] = static_cast<char>('0' + i % 10);
  }
}

unsigned word(const unsigned char* at) { return at[0] | static_cast<unsigned>(at[1]) << 8; }

// Two places of the date: the value's low byte, so 100 and up run past '9'.
void two_places(unsigned value, char* to) { std::memcpy(to, pairs[value & 0xFF], 2); }

// A time field: 00 to 99, -9 to -1 as a minus and a digit, else "**".
void time_field(unsigned stored, char* to) {
  auto value = static_cast<std::int16_t>(stored);
  if (value >= 0 && value < 100) {
    std::memcpy(to, pairs[value], 2);
  } else if (value >= -9 && value < 0) {
    to[0] = '-';
    to[1] = static_cast<char>('0' - value);
  } else {
    to[0] = to[1] = '*';
  }
}

// The text of width bytes at from written at to up to its first NUL, stored
// or (with marks) restored; returns its end. Up to 16 bytes past it are
// written over.
char* walk(char* to, const unsigned char* from, long long width, const unsigned char* marks) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (long long i = 0; i < width; i += 16) {
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    __m128i bytes = raw;
    __m128i ends = _mm_cmpeq_epi8(raw, zero);
    if (marks != nullptr) {
      bytes = _mm_xor_si128(raw, _mm_load_si128(reinterpret_cast<const __m128i*>(marks + i)));
      ends = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), bytes);
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (width - i < 16) bits |= 1u << (width - i);
    if (bits != 0) return to + i + __builtin_ctz(bits);
  }
  return to + width;
#else
  for (long long i = 0; i < width; ++i) {
    unsigned char b = marks != nullptr ? from[i] ^ marks[i] : from[i];
    if (from[i] == 0 || b == 0) return to + i;
    to[i] = static_cast<char>(b);
  }
  return to + width;
#endif
}

// The line of record at to; returns its end.
char* line(const unsigned char* r, char* to) {
  unsigned year = word(r + 2);
  two_places(year / 100, to);
  two_places(year % 100, to + 2);
  two_places(word(r + 4), to + 4);
  two_places(word(r + 6), to + 6);
  to[8] = ' ';
  time_field(word(r + 8), to + 9);
  to[11] = ':';
  time_field(word(r + 10), to + 12);
  to[14] = ':';
  time_field(word(r + 12), to + 15);
  to[17] = ' ';
  to = walk(to + 18, r + 14, 13, nullptr);
  *to++ = ' ';
  to = walk(to, r + 27, 48, key);
  *to++ = ' ';
  to = walk(to, r + 75, 256, key);
  to[0] = '\r';
  to[1] = '\n';
  return to + 2;
}

bool valid(const unsigned char* r) {
  auto version = static_cast<std::int16_t>(word(r));
  return version >= 100 && version <= 120;
}

// bytes of data at offset at of fd by call (pread or pwrite), again where a
// call is cut short or interrupted; false when one fails.
template <typename Call, typename Byte>
bool whole(Call call, int fd, Byte* data, long long bytes, long long at) {
  while (bytes > 0) {
    ssize_t n = call(fd, data, static_cast<size_t>(bytes), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    bytes -= n;
    at += n;
  }
  return true;
}

// bytes of data written at offset at of fd, their space reserved first.
bool put(int fd, const char* data, long long bytes, long long at) {
#ifdef FALLOC_FL_KEEP_SIZE
  if (bytes > 0) {
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, at, bytes) != 0 && errno == EINTR) {
    }
  }
#endif
  return whole(::pwrite, fd, data, bytes, at);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plainwalk LOG OUTPUT\n");
    return 2;
  }
#ifdef _WIN32
  std::fprintf(stderr, "plainwalk: %s: not on this system\n", argv[1]);
  return 1;
#else
  make_tables();
  std::signal(SIGINT, on_stop);
  std::signal(SIGTERM, on_stop);
  int in = ::open(argv[1], O_RDONLY);
  struct stat about {};
  if (in < 0 || ::fstat(in, &about) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    std::perror(argv[2]);
    return 1;
  }
  const long long first = about.st_size % kRecordBytes;  // a partial first record is left
  long long written = 0;
  long long carried = 0;
  bool ended = false;
  for (long long top = about.st_size; top > first && !ended && stop == 0;) {
    long long records = (top - first) / kRecordBytes;
    if (records > kBlockRecords) records = kBlockRecords;
    const long long start = top - records * kRecordBytes;
    if (!whole(::pread, in, block, top - start, start)) {
      std::perror(argv[1]);
      return 1;
    }
    char* to = lines + carried;
    for (long long i = records - 1; i >= 0; --i) {
      const unsigned char* r = block + i * kRecordBytes;
      if (!valid(r)) {
        ended = true;
        break;
      }
      to = line(r, to);
    }
    const long long held = to - lines;
    const long long whole = held / kPageBytes * kPageBytes;
    if (!put(out, lines, whole, written)) {
      std::perror(argv[2]);
      return 1;
    }
    written += whole;
    carried = held - whole;
    std::memmove(lines, lines + whole, static_cast<size_t>(carried));
    top = start;
  }
  if (!put(out, lines, carried, written) || ::close(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  ::close(in);
  return stop != 0 ? 130 : 0;
#endif
}
