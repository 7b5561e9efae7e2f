// The POSIX file services on real files in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/host_test_support.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;


TEST(FilesPosix, HandlesStartAtFiveAndBadOnesAreCodeSix) {
  TempDir dir;
  write_file(dir.file("A"), "abc");
  FileHandle a = open_file(dir.file("A"), 2);
  FileHandle b = open_file(dir.file("A"), 0);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(h().close(a), 0);
  EXPECT_EQ(open_file(dir.file("A"), 0), 5);  // the lowest free one again
  EXPECT_EQ(h().close(5), 0);
  EXPECT_EQ(h().close(b), 0);
  char buf[4];
  std::uint32_t n = 7;
  FilePos position = 0;
  for (FileHandle bad : {-1, 2, 3, 4, 5, 6, 19, 20, 300}) {
    EXPECT_EQ(h().close(bad), kErrBadHandle) << bad;
    EXPECT_EQ(h().read(bad, buf, 4, &n), kErrBadHandle) << bad;
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(h().write(bad, "x", 1, &n), kErrBadHandle) << bad;
    EXPECT_EQ(h().seek(bad, 0, 0, &position), kErrBadHandle) << bad;
    EXPECT_FALSE(h().same_file(bad, bad));
    EXPECT_EQ(h().extended_error().code, kErrBadHandle);
  }
  // Handle 0 is standard input: open for reading only, and a close leaves
  // it open.
  EXPECT_EQ(h().write(kStandardInput, "x", 1, &n), kErrAccessDenied);
  EXPECT_EQ(h().close(kStandardInput), 0);
  EXPECT_EQ(h().seek(kStandardInput, 0, 0, &position), 0);
}

TEST(FilesPosix, NoHandleLeftIsCodeFour) {
  TempDir dir;
  write_file(dir.file("A"), "");
  std::vector<FileHandle> open;
  std::uint16_t code = 0;
  for (;;) {
    FileHandle handle = open_file(dir.file("A"), 0, &code);
    if (handle < 0) break;
    open.push_back(handle);
  }
  EXPECT_EQ(code, kErrNoHandles);
  EXPECT_EQ(open.size(), 15u);  // 5 to 19
  FileHandle created = 0;
  EXPECT_EQ(h().create(dir.file("B").c_str(), 0, true, &created), kErrNoHandles);
  EXPECT_EQ(created, -1);
  EXPECT_FALSE(testing::file_exists(dir.file("B")));
  for (FileHandle handle : open) h().close(handle);
}

TEST(FilesPosix, OpenModesAndWhatEachHandleMayDo) {
  TempDir dir;
  write_file(dir.file("A"), "abc");
  mkdir(dir.file("D").c_str(), 0755);
  write_file(dir.file("RO"), "r");
  chmod(dir.file("RO").c_str(), 0444);
  mkfifo(dir.file("P").c_str(), 0644);
  const struct {
    std::string name;
    std::uint8_t mode;
    std::uint16_t code;
  } cases[] = {
      {"A", 0x00, 0},  {"A", 0x01, 0},  {"A", 0x02, 0},
      {"A", 0x42, 0},  {"A", 0x72, 0},  {"A", 0xC2, 0},  // sharing and inheritance bits
      {"A", 0x03, kErrBadAccessCode},   {"A", 0x07, kErrBadAccessCode},
      {"MISSING", 0x00, kErrFileNotFound},
      {"NODIR/A", 0x00, kErrPathNotFound},
      {"A/B", 0x00, kErrPathNotFound},  // a file on the way
      {"D", 0x00, kErrAccessDenied},    {"D", 0x02, kErrAccessDenied},
      {"RO", 0x00, 0},
      {"RO", 0x01, kErrAccessDenied},   {"RO", 0x42, kErrAccessDenied},  // even for root
      {"P", 0x00, 0},                   // a FIFO with no writer does not hang
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_code(dir.file(c.name), c.mode), c.code) << c.name << " " << int(c.mode);
  }
  char buf[4];
  std::uint32_t n = 9;
  FileHandle reader = open_file(dir.file("A"), 0);
  EXPECT_EQ(h().write(reader, "x", 1, &n), kErrAccessDenied);
  EXPECT_EQ(h().write(reader, "", 0, &n), kErrAccessDenied);
  h().close(reader);
  FileHandle writer = open_file(dir.file("A"), 1);
  EXPECT_EQ(h().read(writer, buf, 1, &n), kErrAccessDenied);
  h().close(writer);
  EXPECT_EQ(read_file(dir.file("A")), "abc");
}

// A FIFO that is to be written waits for its reader, as a shell's `>`
// does, where it once failed at once.
TEST(FilesPosix, AFifoToBeWrittenWaitsForItsReader) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("P").c_str(), 0644), 0);
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int fd = ::open(dir.file("P").c_str(), O_RDONLY);
    char buf[16];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  FileHandle writer = open_file(dir.file("P"), 1);
  std::uint32_t n = 0;
  EXPECT_EQ(h().write(writer, "abc", 3, &n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(h().close(writer), 0);
  reader.join();
  EXPECT_EQ(got, "abc");
}

TEST(FilesPosix, InheritanceBitMeansCloseOnExec) {
  TempDir dir;
  write_file(dir.file("A"), "");
  auto cloexec_fds = [] {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      int flags = fcntl(fd, F_GETFD);
      if (flags >= 0 && (flags & FD_CLOEXEC)) ++count;
    }
    return count;
  };
  int before = cloexec_fds();
  FileHandle inherited = open_file(dir.file("A"), 0x42);
  EXPECT_EQ(cloexec_fds(), before);
  FileHandle private_one = open_file(dir.file("A"), 0xC2);
  EXPECT_EQ(cloexec_fds(), before + 1);
  h().close(inherited);
  h().close(private_one);
}

// A hold asked for again through the handle that has it is still its own.
TEST(FilesPosix, LockAskedAgainIsStillTheHandles) {
  TempDir dir;
  write_file(dir.file("OUT"), "kept");
  FileHandle a = open_file(dir.file("OUT"), 2);
  EXPECT_EQ(h().lock(a), 0);
  EXPECT_EQ(h().lock(a), 0);
  EXPECT_EQ(h().close(a), 0);
}

TEST(FilesPosix, CreateNewAndCreate) {
  TempDir dir;
  mkdir(dir.file("Out").c_str(), 0755);
  write_file(dir.file("Out/old.txt"), "old");
  FileHandle handle = -1;
  // A new name is made as given, inside the directory found without case.
  ASSERT_EQ(h().create((dir.path() + "/OUT/NEW.TXT").c_str(), 0, true, &handle), 0);
  EXPECT_EQ(handle, 5);
  std::uint32_t n = 0;
  EXPECT_EQ(h().write(handle, "new", 3, &n), 0);
  h().close(handle);
  EXPECT_EQ(read_file(dir.file("Out/NEW.TXT")), "new");
  // Any case variant of the name is taken.
  EXPECT_EQ(h().create((dir.path() + "/OUT/OLD.TXT").c_str(), 0, true, &handle), kErrFileExists);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(h().extended_error().code, kErrFileExists);
  EXPECT_EQ(h().extended_error().error_class, 12);
  EXPECT_EQ(read_file(dir.file("Out/old.txt")), "old");
  // A create that may take an existing name empties the file of that name,
  // whatever its case.
  ASSERT_EQ(h().create((dir.path() + "/OUT/OLD.TXT").c_str(), 0, false, &handle), 0);
  EXPECT_EQ(read_all(handle), "");
  h().close(handle);
  EXPECT_EQ(read_file(dir.file("Out/old.txt")), "");
  EXPECT_FALSE(testing::file_exists(dir.file("Out/OLD.TXT")));

  const struct {
    std::string name;
    std::uint16_t attributes;
    bool only_new;
    std::uint16_t code;
  } refused[] = {
      {"Out/v", 0x08, true, kErrAccessDenied},
      {"Out/d", 0x10, true, kErrAccessDenied},
      {"Out", 0, false, kErrAccessDenied},  // a directory
      {"Out", 0, true, kErrFileExists},
      {"NODIR/x", 0, true, kErrPathNotFound},
      {"Out/.new", 0, true, kErrHiddenName},  // a new name that would be hidden
      {"Out/.new", 0x01, false, kErrHiddenName},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(h().create(dir.file(c.name).c_str(), c.attributes, c.only_new, &handle), c.code)
        << c.name;
    EXPECT_EQ(handle, -1);
  }
  EXPECT_FALSE(testing::file_exists(dir.file("Out/v")));
  EXPECT_FALSE(testing::file_exists(dir.file("Out/.new")));
  EXPECT_FALSE(testing::file_exists(dir.file("Out/.NEW")));
  // Asked to be hidden, it may; an existing one is taken as before.
  ASSERT_EQ(h().create(dir.file("Out/.new").c_str(), 0x02, true, &handle), 0);
  h().close(handle);
  EXPECT_TRUE(testing::file_exists(dir.file("Out/.new")));
  EXPECT_EQ(h().create(dir.file("Out/.new").c_str(), 0, true, &handle), kErrFileExists);
  ASSERT_EQ(h().create(dir.file("Out/.new").c_str(), 0, false, &handle), 0);
  h().close(handle);
}

TEST(FilesPosix, ReadOnlyAttribute) {
  TempDir dir;
  FileHandle handle = -1;
  // Hidden, system and archive have no effect here; read-only takes every write bit.
  ASSERT_EQ(h().create(dir.file("RO").c_str(), 0x27, true, &handle), 0);
  std::uint32_t n = 0;
  EXPECT_EQ(h().write(handle, "kept", 4, &n), 0);  // the creating handle may still write
  h().close(handle);
  struct stat st;
  ASSERT_EQ(stat(dir.file("RO").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(read_file(dir.file("RO")), "kept");
  EXPECT_EQ(h().create(dir.file("RO").c_str(), 0, false, &handle), kErrAccessDenied);
  EXPECT_EQ(open_code(dir.file("RO"), 2), kErrAccessDenied);
  EXPECT_EQ(read_file(dir.file("RO")), "kept");
  // Any one write bit is enough to be writable.
  chmod(dir.file("RO").c_str(), 0404 | 0020);
  EXPECT_EQ(open_code(dir.file("RO"), 2), 0);
}

TEST(FilesPosix, PositionsBeforeTheStartTouchNothing) {
  TempDir dir;
  write_file(dir.file("A"), "0123456789");
  FileHandle handle = open_file(dir.file("A"), 2);
  EXPECT_EQ(seek(handle, 4, 0), 4);
  EXPECT_EQ(seek(handle, -7, 1), -3);
  EXPECT_EQ(seek(handle, 0, 1), -3);
  EXPECT_EQ(read_all(handle), "");
  EXPECT_EQ(seek(handle, 0, 1), -3);
  std::uint32_t n = 9;
  EXPECT_EQ(h().write(handle, "xyz", 3, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(h().write(handle, "", 0, &n), 0);
  EXPECT_EQ(seek(handle, 0, 1), -3);
  EXPECT_EQ(seek(handle, -331, 2), -321);
  EXPECT_EQ(seek(handle, -5, 0), -5);
  EXPECT_EQ(read_file(dir.file("A")), "0123456789");
  EXPECT_EQ(seek(handle, 8, 1), 3);
  EXPECT_EQ(read_all(handle, 2), "34");
  EXPECT_EQ(seek(handle, 0, 1), 5);
  FilePos position = 77;
  EXPECT_EQ(h().seek(handle, 0, 3, &position), kErrBadFunction);
  EXPECT_EQ(position, 77);
  EXPECT_EQ(seek(handle, 0, 1), 5);
  h().close(handle);
}

// A read that fails partway, made by the system itself: this process's own
// memory, read through /proc/self/mem, over a page that is mapped and the
// page after it, which is not. The system hands over the first page as a
// short read and fails the next; the host reports the failure with that
// page counted and the position past it.
TEST(FilesPosix, ReadThatFailsPartwayReportsTheFailureAndTheBytesInFront) {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* pages = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(pages);
  std::memset(bytes, 'x', page);
  ASSERT_EQ(::munmap(bytes + page, page), 0);
  FileHandle handle = open_file("/proc/self/mem", 0);
  if (handle < 0) {
    ::munmap(pages, page);
    GTEST_SKIP() << "no /proc/self/mem to read";
  }
  const auto at = static_cast<FilePos>(reinterpret_cast<std::uintptr_t>(bytes));
  std::vector<unsigned char> buf(2 * page + 1, 0);
  std::uint32_t got = 0;
  EXPECT_EQ(seek(handle, at + page / 2, 0), at + page / 2);
  EXPECT_EQ(h().read(handle, buf.data(), static_cast<std::uint32_t>(page), &got), kErrReadFault);
  EXPECT_EQ(got, static_cast<std::uint32_t>(page / 2));
  EXPECT_EQ(std::memcmp(buf.data(), bytes, page / 2), 0);
  EXPECT_EQ(seek(handle, 0, 1), at + page);
  EXPECT_EQ(h().extended_error().code, kErrReadFault);
  got = 99;
  EXPECT_EQ(h().read(handle, buf.data(), 16, &got), kErrReadFault);  // on the bad page itself
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(seek(handle, 0, 1), at + page);
  EXPECT_EQ(seek(handle, at, 0), at);
  EXPECT_EQ(read_all(handle, 64), std::string(64, 'x'));  // the good page still reads
  h().close(handle);
  ::munmap(pages, page);
}

TEST(FilesPosix, PositionsPastFourGigabytes) {
  TempDir dir;
  const FilePos size = (FilePos{5} << 30) + 3;
  const FilePos at = (FilePos{4} << 30) + 10;
  int fd = ::open(dir.file("BIG").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  ASSERT_EQ(pwrite(fd, "far", 3, at), 3);
  ::close(fd);
  FileHandle handle = open_file(dir.file("BIG"), 2);
  EXPECT_EQ(seek(handle, 0, 2), size);
  EXPECT_EQ(seek(handle, at - size, 2), at);
  EXPECT_EQ(read_all(handle, 3), "far");
  EXPECT_EQ(seek(handle, 0, 1), at + 3);
  EXPECT_EQ(seek(handle, -331, 1), at + 3 - 331);
  EXPECT_EQ(seek(handle, at, 0), at);
  std::uint32_t n = 0;
  EXPECT_EQ(h().write(handle, "FAR", 3, &n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(seek(handle, at, 0), at);
  EXPECT_EQ(read_all(handle, 3), "FAR");
  h().close(handle);
}

TEST(FilesPosix, WritesTheDiskCannotTakeReportWhatWent) {
  TempDir dir;
  FileHandle full = open_file("/dev/full", 1);
  ASSERT_GE(full, 5);
  std::uint32_t n = 9;
  EXPECT_EQ(h().write(full, "abc", 3, &n), 0);
  EXPECT_EQ(n, 0u);
  h().close(full);
  // Past the largest size a file may have.
  write_file(dir.file("A"), "a");
  FileHandle handle = open_file(dir.file("A"), 2);
  seek(handle, FilePos{1} << 62, 0);
  n = 9;
  EXPECT_EQ(h().write(handle, "abc", 3, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(h().write(handle, nullptr, 0, &n), 0);
  EXPECT_EQ(read_all(handle), "");
  EXPECT_EQ(seek(handle, 0, 1), FilePos{1} << 62);
  h().close(handle);
  EXPECT_EQ(read_file(dir.file("A")), "a");
}

// Space reserved past the end keeps the size and the bytes; a file system
// without reservations says so.
TEST(FilesPosix, ReservedSpaceKeepsTheSizeAndTheBytes) {
  TempDir dir;
  write_file(dir.file("A"), "abc");
  FileHandle a = open_file(dir.file("A"), 2);
  FileHandle r = open_file(dir.file("A"), 0);
  EXPECT_FALSE(h().reserve(r, 1 << 20));  // only a handle that may write
  struct stat st;
  if (h().reserve(a, 1 << 20)) {
    ASSERT_EQ(stat(dir.file("A").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_GE(st.st_blocks * 512, 1 << 20);
  }
  EXPECT_EQ(read_file(dir.file("A")), "abc");
  for (FileHandle x : {a, r}) h().close(x);
}

// A cut back is made only while nothing else has the file open for writing
// and its end is where the caller says: the space reserved past it goes
// with it. Otherwise the file is left as it is and 32 says why.
TEST(FilesPosix, TrimCutsOnlyWhileNoOtherCanWrite) {
  const struct {
    const char* name;
    bool other_writer;  // another open file that may write
    FilePos end;        // the end the caller names
    std::uint16_t code;
    const char* left;
  } cases[] = {
      {"alone", false, 6, 0, "abc"},
      {"another writer", true, 6, kErrSharing, "abcdef"},
      {"the end moved", false, 5, kErrSharing, "abcdef"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("A"), "abcdef");
    FileHandle a = open_file(dir.file("A"), 2);
    int other = -1;
    if (c.other_writer) other = ::open(dir.file("A").c_str(), O_WRONLY | O_APPEND);
    h().reserve(a, 1 << 20);
    EXPECT_EQ(h().trim(a, 3, c.end), c.code) << c.name;
    EXPECT_EQ(read_file(dir.file("A")), c.left) << c.name;
    struct stat st;
    ASSERT_EQ(stat(dir.file("A").c_str(), &st), 0);
    if (c.code == 0) {
      EXPECT_LT(st.st_blocks * 512, 64 << 10) << c.name;
    }
    if (other >= 0) ::close(other);
    h().close(a);
  }
}

TEST(FilesPosix, SameFileComparesDeviceAndFile) {
  TempDir dir;
  write_file(dir.file("A"), "");
  write_file(dir.file("B"), "");
  link(dir.file("A").c_str(), dir.file("C").c_str());
  FileHandle a = open_file(dir.file("A"), 0);
  FileHandle b = open_file(dir.file("B"), 0);
  FileHandle c = open_file(dir.file("C"), 0);
  FileHandle a2 = open_file(dir.file("a"), 0);
  EXPECT_TRUE(h().same_file(a, a2));
  EXPECT_TRUE(h().same_file(a, c));
  EXPECT_FALSE(h().same_file(a, b));
  for (FileHandle x : {a, b, c, a2}) h().close(x);
}

}  // namespace
}  // namespace ravelog
