// The block cache of the POSIX host: runs of the built program with the cache
// on and off give the same bytes; in-process, reads see every write, a
// delayed write that failed is reported, and windows serve reads correctly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/e2e_support.h"
#include "host/block_cache_posix.h"
#include "host/host.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using testing::read_file;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;
using posix::kBufferBytes;
using posix::kWindowAlign;
using posix::kWindowBytes;

const Host& h() { return host_native(); }

// ---------------------------------------------------------------------------
// Whole runs, cached and uncached.

struct Outcome {
  RunResult run;
  std::string output;
};

Outcome run_once(const TempDir& dir, const std::string& old_output, bool cached,
                 long long size_limit) {
  std::remove(dir.file("OUT.TXT").c_str());
  if (!old_output.empty()) write_file(dir.file("OUT.TXT"), old_output);
  RunOptions options;
  if (cached) {
    options.unset_env = {"RAVELOG_CACHE"};
  } else {
    options.env = {"RAVELOG_CACHE=off"};
  }
  options.file_size_limit = size_limit;
  Outcome o;
  o.run = run_in(dir, {"IN.LOG", "OUT.TXT"}, options);
  o.output = read_file(dir.file("OUT.TXT"));
  return o;
}

// Runs both ways and checks that they agree; the cached outcome.
Outcome expect_same(const TempDir& dir, const std::string& old_output, long long size_limit,
                    const std::string& label) {
  Outcome off = run_once(dir, old_output, false, size_limit);
  Outcome on = run_once(dir, old_output, true, size_limit);
  EXPECT_EQ(on.run.exit_code, off.run.exit_code) << label;
  EXPECT_EQ(on.run.signal, off.run.signal) << label;
  EXPECT_EQ(on.run.out, off.run.out) << label;
  EXPECT_TRUE(on.output == off.output) << label << ": outputs of " << on.output.size() << " and "
                                       << off.output.size() << " bytes differ";
  return on;
}

std::string generated(int records, int seed) {
  return "generate " + std::to_string(records) + " " + std::to_string(seed) + "\n";
}

TEST(CacheRuns, SameBytesWithAndWithoutTheCache) {
  // Logs of several windows and outputs of several buffers.
  const struct {
    std::string name;
    std::string description;
    long junk;
    std::string old_output;
    int exit_code;
  } cases[] = {
      {"valid", generated(9000, 1), 0, "", 0},
      {"bad version in the middle", generated(4000, 2) + rec(99) + generated(4000, 3), 0, "", 4},
      {"junk at the start", generated(5000, 4), 123, "", 4},
      {"output holds text", generated(5000, 5), 0, "earlier run\r\nand a half", 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.description, c.junk);
    Outcome on = expect_same(dir, c.old_output, -1, c.name);
    EXPECT_EQ(on.run.exit_code, c.exit_code) << c.name;
    EXPECT_GT(on.output.size(), 2 * kBufferBytes) << c.name;
  }
}

TEST(CacheRuns, FullDiskGivesTheSameBytes) {
  TempDir dir;
  const std::string old_output = "kept\r\n";
  make_log(dir.file("IN.LOG"), generated(6000, 6));
  long long full = static_cast<long long>(run_once(dir, old_output, true, -1).output.size());
  ASSERT_GT(full, 3 * static_cast<long long>(kBufferBytes));
  const long long limits[] = {
      3,                        // below the text already there
      1000,                     // inside the first buffer
      kBufferBytes + 77,        // just past the first buffer
      full / 2,                 // in the middle
      full - 100,               // inside the last buffer: only the final commit sees it
      full,                     // exactly enough
  };
  for (long long limit : limits) {
    Outcome on = expect_same(dir, old_output, limit, "limit " + std::to_string(limit));
    EXPECT_EQ(on.run.exit_code, limit < full ? 2 : 0) << limit;
  }
}

// A log over 4 GiB, sparse: valid records at its end, a hole before them.
TEST(CacheRuns, LogOver4GiB) {
  TempDir dir;
  const int kRecords = 40;
  make_log(dir.file("TAIL.LOG"), generated(kRecords, 7));
  const std::string tail = read_file(dir.file("TAIL.LOG"));
  ASSERT_EQ(tail.size(), 331u * kRecords);
  const long long size = 4608LL << 20;  // 4.5 GiB
  int fd = ::open(dir.file("IN.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<long long>(tail.size())),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);

  // The same records in a log of their own give the lines expected.
  auto small = run_in(dir, {"TAIL.LOG", "TAIL.TXT"});
  ASSERT_EQ(small.exit_code, 0);
  Outcome on = expect_same(dir, "", -1, "sparse");
  EXPECT_EQ(on.run.exit_code, 4);
  EXPECT_TRUE(on.output == read_file(dir.file("TAIL.TXT")));
  EXPECT_EQ(e2e::after_banner(on.run), e2e::summary(kRecords) +
                                           "Input file position: ********\r\n"
                                           "Reported version #:    0\r\n"
                                           "Wrong version of MORVEN for this logfile\r\n");
}

// ---------------------------------------------------------------------------
// In process, through the real host.

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!posix::cache_enabled()) GTEST_SKIP() << "RAVELOG_CACHE=off";
  }
  FileHandle open(const std::string& name, std::uint8_t mode) {
    FileHandle handle = -1;
    EXPECT_EQ(h().open(dir.file(name).c_str(), mode, &handle), 0);
    return handle;
  }
  TempDir dir;
};

std::string read_at(FileHandle handle, FilePos at, std::uint32_t count) {
  FilePos position = 0;
  EXPECT_EQ(h().seek(handle, at, 0, &position), 0);
  std::string bytes(count, '?');
  std::uint32_t got = 0;
  EXPECT_EQ(h().read(handle, bytes.data(), count, &got), 0);
  bytes.resize(got);
  return bytes;
}

void write_at(FileHandle handle, FilePos at, const std::string& bytes) {
  FilePos position = 0;
  EXPECT_EQ(h().seek(handle, at, 0, &position), 0);
  std::uint32_t written = 0;
  EXPECT_EQ(h().write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written),
            0);
  EXPECT_EQ(written, bytes.size());
}

TEST_F(Cache, ReadsSeeEveryWriteOfEveryHandle) {
  write_file(dir.file("F"), "0123456789");
  FileHandle a = open("F", 2);
  FileHandle b = open("F", 2);
  EXPECT_EQ(read_at(a, 0, 10), "0123456789");  // a's window holds the old bytes
  EXPECT_EQ(read_at(b, 0, 10), "0123456789");
  write_at(b, 2, "ab");                          // held in b's buffer
  EXPECT_EQ(read_at(a, 0, 10), "01ab456789");
  write_at(a, 9, "XYZ");                         // a's buffer, growing the file
  write_at(b, 4, "cd");                          // after a's, so a's goes first
  EXPECT_EQ(read_at(b, 0, 20), "01abcd678XYZ");
  FilePos end = 0;
  write_at(a, 12, "!");
  EXPECT_EQ(h().seek(b, 0, 2, &end), 0);
  EXPECT_EQ(end, 13);
  EXPECT_EQ(h().close(a), 0);
  EXPECT_EQ(h().close(b), 0);
  EXPECT_EQ(read_file(dir.file("F")), "01abcd678XYZ!");
}

// Runs steps in a child whose files may not grow past limit bytes, and
// hands back what it wrote to the pipe.
template <typename Steps>
std::string in_limited_child(long long limit, Steps steps) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);  // as the start-up does
    struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::string report = steps();
    ssize_t ignored = ::write(pipe_fds[1], report.data(), report.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char chunk[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return report;
}

TEST_F(Cache, DelayedWriteThatFailedIsReportedOnce) {
  // 1200 bytes go into the buffer; the disk takes 1000 of them when the
  // request that follows hands them over.
  const std::string kBytes(600, 'x');
  const struct {
    std::string request;
    std::string expected;  // the request's answer, then the next one's
  } cases[] = {
      {"close", "close 29"},
      {"commit", "commit 29 commit 0"},
      {"write elsewhere", "wrote 0 code 0 wrote 3 code 0"},
      {"seek to the end", "seek 29 seek 0 at 1000"},
      {"read", "read 29 read 0 got 5"},
  };
  for (const auto& c : cases) {
    std::string name = dir.file("OUT");
    std::remove(name.c_str());
    std::string report = in_limited_child(1000, [&] {
      FileHandle f = -1;
      if (h().create(name.c_str(), 0, false, &f) != 0) return std::string("no create");
      std::uint32_t n = 0;
      std::string out;
      for (int i = 0; i < 2; ++i) {
        if (h().write(f, kBytes.data(), 600, &n) != 0 || n != 600) return std::string("no write");
      }
      FilePos at = 0;
      char buf[8];
      if (c.request == "close") {
        out = "close " + std::to_string(h().close(f));
      } else if (c.request == "commit") {
        out = "commit " + std::to_string(h().commit(f));
        out += " commit " + std::to_string(h().commit(f));
      } else if (c.request == "write elsewhere") {
        h().seek(f, 0, 0, &at);
        for (int i = 0; i < 2; ++i) {
          std::uint16_t code = h().write(f, "abc", 3, &n);
          out += (i ? " " : "") + std::string("wrote ") + std::to_string(n) + " code " +
                 std::to_string(code);
        }
      } else if (c.request == "seek to the end") {
        out = "seek " + std::to_string(h().seek(f, 0, 2, &at));
        std::uint16_t code = h().seek(f, 0, 2, &at);
        out += " seek " + std::to_string(code) + " at " + std::to_string(at);
      } else {
        h().seek(f, 0, 0, &at);
        out = "read " + std::to_string(h().read(f, buf, 5, &n));
        std::uint16_t code = h().read(f, buf, 5, &n);
        out += " read " + std::to_string(code) + " got " + std::to_string(n);
      }
      if (c.request != "close") h().close(f);
      return out;
    });
    EXPECT_EQ(report, c.expected) << c.request;
    EXPECT_EQ(read_file(name).size(), 1000u) << c.request;
  }
}

TEST_F(Cache, WindowsServeReadsAcrossTheirEdges) {
  // A size that is no multiple of the alignment, so the last window is short.
  const std::size_t kSize = 3 * kWindowBytes + 12345;
  std::string bytes(kSize, '\0');
  std::mt19937 random(17);
  for (char& c : bytes) c = static_cast<char>(random());
  write_file(dir.file("R"), bytes);
  int fd = ::open(dir.file("R").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto expected = [&](FilePos at, std::uint32_t count) {
    std::string want(count, '\0');
    ssize_t n = at < 0 ? 0 : ::pread(fd, want.data(), count, at);
    want.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return want;
  };
  // Backward in records of fields read upwards, as the scan reads; then
  // forwards; then anywhere, with sizes up to past a window and positions
  // before the start and past the end.
  std::vector<std::pair<FilePos, std::uint32_t>> reads;
  const std::uint32_t kFields[] = {2, 2, 2, 2, 2, 2, 2, 13, 48, 256};
  for (FilePos record = static_cast<FilePos>(kSize) - 331; record > -331; record -= 331) {
    FilePos at = record;
    for (std::uint32_t field : kFields) {
      reads.emplace_back(at, field);
      at += field;
    }
  }
  for (FilePos at = 0; at < static_cast<FilePos>(kSize) + 5000; at += 4099) reads.emplace_back(at, 4099);
  std::uniform_int_distribution<FilePos> where(-1000, static_cast<FilePos>(kSize) + 1000);
  std::uniform_int_distribution<std::uint32_t> size(1, kWindowBytes + 10);
  for (int i = 0; i < 300; ++i) reads.emplace_back(where(random), i % 3 == 0 ? size(random) : 300);
  for (FilePos edge = 0; edge <= static_cast<FilePos>(kSize); edge += kWindowAlign) {
    reads.emplace_back(edge - 1, 2);
    reads.emplace_back(edge - 100, 331);
  }

  FileHandle handle = open("R", 0);
  std::string got(kWindowBytes + 10, '\0');
  int wrong = 0;
  for (const auto& [at, count] : reads) {
    FilePos position = 0;
    ASSERT_EQ(h().seek(handle, at, 0, &position), 0);
    std::uint32_t n = 0;
    ASSERT_EQ(h().read(handle, got.data(), count, &n), 0);
    if (got.compare(0, n, expected(at, count)) != 0 || n != expected(at, count).size()) {
      if (++wrong < 5) ADD_FAILURE() << "read of " << count << " at " << at << " gave " << n;
    }
    ASSERT_EQ(h().seek(handle, 0, 1, &position), 0);
    EXPECT_EQ(position, at < 0 ? at : at + n);
  }
  EXPECT_EQ(wrong, 0);
  h().close(handle);
  ::close(fd);
}


// Random steps, reads, writes, cuts and commits on one or two handles of one
// file, against a model of the file's bytes: whatever the cache holds, every
// request answers as the file would.
TEST_F(Cache, RandomRequestsAnswerAsTheFileWould) {
  for (int seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    write_file(dir.file("R"), "");
    const int handles = seed % 3 == 0 ? 2 : 1;
    FileHandle hs[2] = {open("R", 2), handles == 2 ? open("R", 2) : FileHandle{-1}};
    FilePos pos[2] = {0, 0};
    std::string model;
    for (int step = 0; step < 6000; ++step) {
      const int k = static_cast<int>(rng() % handles);
      const FileHandle fh = hs[k];
      const int op = static_cast<int>(rng() % 10);
      FilePos p = 0;
      if (op < 2) {
        FilePos offset = rng() % 4 == 0 ? 0 : static_cast<FilePos>(rng() % 700) - 400;
        ASSERT_EQ(h().seek(fh, offset, 1, &p), 0);
        pos[k] += offset;
        ASSERT_EQ(p, pos[k]) << seed << " " << step;
      } else if (op == 2) {
        pos[k] = static_cast<FilePos>(rng() % (model.size() + 300));
        ASSERT_EQ(h().seek(fh, pos[k], 0, &p), 0);
      } else if (op == 3) {
        ASSERT_EQ(h().seek(fh, 0, 2, &p), 0);
        ASSERT_EQ(p, static_cast<FilePos>(model.size())) << seed << " " << step;
        pos[k] = p;
      } else if (op < 6) {
        std::uint32_t count = rng() % 300, got = 0;
        char bytes[300];
        ASSERT_EQ(h().read(fh, bytes, count, &got), 0);
        std::string want;
        if (pos[k] >= 0 && pos[k] < static_cast<FilePos>(model.size()))
          want = model.substr(static_cast<std::size_t>(pos[k]), count);
        ASSERT_EQ(std::string(bytes, got), want) << seed << " " << step;
        pos[k] += got;
      } else if (op < 9) {
        std::string bytes(1 + rng() % 300, '\0');
        for (char& c : bytes) c = static_cast<char>('a' + rng() % 26);
        std::uint32_t written = 0;
        ASSERT_EQ(h().write(fh, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written), 0);
        if (pos[k] >= 0) {
          ASSERT_EQ(written, bytes.size());
          auto at = static_cast<std::size_t>(pos[k]);
          if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
          model.replace(at, bytes.size(), bytes);
          pos[k] += static_cast<FilePos>(bytes.size());
        }
      } else if (rng() % 2 == 0) {
        ASSERT_EQ(h().commit(fh), 0);
      } else if (pos[k] >= 0 && rng() % 4 == 0) {
        std::uint32_t written = 0;
        ASSERT_EQ(h().write(fh, "", 0, &written), 0);
        model.resize(static_cast<std::size_t>(pos[k]), '\0');
      }
    }
    for (int i = 0; i < handles; ++i) ASSERT_EQ(h().close(hs[i]), 0);
    ASSERT_EQ(read_file(dir.file("R")), model) << seed;
  }
}

}  // namespace
}  // namespace ravelog
