// The POSIX file services on real files in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;

const Host& h() { return host_native(); }

FileHandle open_file(const std::string& name, std::uint8_t mode, std::uint16_t* code = nullptr) {
  FileHandle handle = 99;
  std::uint16_t c = h().open(name.c_str(), mode, &handle);
  if (code != nullptr) *code = c;
  return handle;
}

std::uint16_t open_code(const std::string& name, std::uint8_t mode) {
  std::uint16_t code = 0;
  FileHandle handle = open_file(name, mode, &code);
  if (handle >= 0) h().close(handle);
  return code;
}

std::string read_all(FileHandle handle, std::uint32_t count = 64) {
  char buf[64];
  std::uint32_t got = 99;
  EXPECT_EQ(h().read(handle, buf, count, &got), 0);
  return std::string(buf, got);
}

FilePos seek(FileHandle handle, FilePos offset, std::uint8_t origin) {
  FilePos position = 12345;
  EXPECT_EQ(h().seek(handle, offset, origin, &position), 0);
  return position;
}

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
  for (FileHandle bad : {-1, 0, 4, 5, 6, 19, 20, 300}) {
    EXPECT_EQ(h().close(bad), kErrBadHandle) << bad;
    EXPECT_EQ(h().read(bad, buf, 4, &n), kErrBadHandle) << bad;
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(h().write(bad, "x", 1, &n), kErrBadHandle) << bad;
    EXPECT_EQ(h().seek(bad, 0, 0, &position), kErrBadHandle) << bad;
    EXPECT_FALSE(h().same_file(bad, bad));
    EXPECT_EQ(h().extended_error().code, kErrBadHandle);
  }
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
      {"P", 0x01, kErrGeneralFailure},  // nor one with no reader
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

TEST(FilesPosix, NamesAreFoundWithoutRegardToCase) {
  TempDir dir;
  mkdir(dir.file("Logs").c_str(), 0755);
  write_file(dir.file("Logs/Data.Log"), "data");
  write_file(dir.file("Logs/ab"), "ab");
  write_file(dir.file("Logs/Ab"), "Ab");
  write_file(dir.file("Logs/AB"), "AB");
  write_file(dir.file("Logs/caf\x82"), "caf82");
  write_file(dir.file("Logs/x\xC4\x85.txt"), "x-ogonek");  // UTF-8 names
  write_file(dir.file("Logs/\xD1\x81.txt"), "es");
  mkdir(dir.file("Two").c_str(), 0755);
  mkdir(dir.file("two").c_str(), 0755);
  write_file(dir.file("Two/in"), "Two/in");
  write_file(dir.file("two/in"), "two/in");
  const struct {
    std::string name, content;  // the content of the file opened, or "" for none
    std::uint16_t code;
  } cases[] = {
      {"Logs/Data.Log", "data", 0},
      {"LOGS\\DATA.LOG", "data", 0},
      {"logs//data.log", "data", 0},
      {"LOGS/ab", "ab", 0},     // as spelled when it exists
      {"LOGS/Ab", "Ab", 0},
      {"LOGS/AB", "AB", 0},
      {"LOGS/aB", "", kErrAmbiguousName},  // else only when one entry folds to it
      {"Two/IN", "Two/in", 0},  // every part: a folder as spelled
      {"two/In", "two/in", 0},
      {"TWO/in", "", kErrAmbiguousName},
      {"TWO/nothing", "", kErrAmbiguousName},
      {"LOGS/CAF\x82", "caf82", 0},  // bytes from 80h up are never folded
      {"LOGS/CAFE", "", kErrFileNotFound},
      {"LOGS/caf\x90", "", kErrFileNotFound},
      {"logs/X\xC4\x85.TXT", "x-ogonek", 0},
      {"logs/X\xC4\x84.TXT", "", kErrFileNotFound},  // the capital is another letter
      {"logs/x\xC4\x83.txt", "", kErrFileNotFound},
      {"Logs/\xD1\x81.TXT", "es", 0},
      {"Logs/\xD0\xA1.txt", "", kErrFileNotFound},
  };
  for (const auto& c : cases) {
    std::uint16_t code = 99;
    FileHandle handle = open_file(dir.path() + "\\" + c.name, 0, &code);
    EXPECT_EQ(code, c.code) << c.name;
    if (c.code != 0) {
      EXPECT_EQ(handle, -1) << c.name;
      EXPECT_EQ(h().extended_error().code, c.code) << c.name;
      continue;
    }
    ASSERT_GE(handle, 5) << c.name;
    EXPECT_EQ(read_all(handle), c.content) << c.name;
    h().close(handle);
  }
  open_code(dir.file("TWO/in"), 0);
  ExtendedError e = h().extended_error();
  EXPECT_EQ(e.error_class, 12);
  EXPECT_EQ(e.action, 3);
  EXPECT_EQ(e.locus, 2);
}

// A new name keeps its bytes from 80h up and gets its ASCII letters in upper
// case; a name that folds to two entries is not taken for new.
TEST(FilesPosix, NewNamesHaveTheirAsciiLettersInUpperCase) {
  TempDir dir;
  write_file(dir.file("Ab"), "");
  write_file(dir.file("ab"), "");
  const struct {
    std::string name, created;
  } cases[] = {
      {"new.txt", "NEW.TXT"},
      {"x\xC4\x85.txt", "X\xC4\x85.TXT"},
      {"z\xC5\x82oty.txt", "Z\xC5\x82OTY.TXT"},
      {"\xD1\x81.txt", "\xD1\x81.TXT"},
      {"\xC4\x81.txt", "\xC4\x81.TXT"},
      {"\xE6\x97\xA5.txt", "\xE6\x97\xA5.TXT"},
      {"caf\x82", "CAF\x82"},
  };
  for (const auto& c : cases) {
    FileHandle handle = -1;
    ASSERT_EQ(h().create(dir.file(c.name).c_str(), 0, true, &handle), 0) << c.name;
    h().close(handle);
    EXPECT_TRUE(testing::file_exists(dir.file(c.created))) << c.name;
    EXPECT_EQ(h().create(dir.file(c.name).c_str(), 0, true, &handle), kErrFileExists) << c.name;
  }
  FileHandle handle = -1;
  EXPECT_EQ(h().create(dir.file("AB").c_str(), 0, true, &handle), kErrAmbiguousName);
  EXPECT_EQ(h().create(dir.file("AB").c_str(), 0, false, &handle), kErrAmbiguousName);
  EXPECT_EQ(handle, -1);
  EXPECT_FALSE(testing::file_exists(dir.file("AB")));
}

// The hold of a run: one open file at a time, released with its handle.
TEST(FilesPosix, LockHoldsTheFileForOneOpenFileAtATime) {
  TempDir dir;
  write_file(dir.file("OUT"), "kept");
  FileHandle a = open_file(dir.file("OUT"), 2);
  FileHandle b = open_file(dir.file("OUT"), 2);
  FileHandle r = open_file(dir.file("OUT"), 0);
  EXPECT_EQ(h().lock(a), 0);
  EXPECT_EQ(h().lock(a), 0);  // held already: still this handle's
  EXPECT_EQ(h().lock(b), kErrSharing);
  EXPECT_EQ(h().extended_error().code, kErrSharing);
  EXPECT_EQ(h().extended_error().error_class, 10);
  EXPECT_EQ(h().lock(r), kErrAccessDenied);  // only a handle that may write holds
  EXPECT_EQ(h().close(r), 0);  // closing another handle of the file keeps the hold
  EXPECT_EQ(h().lock(b), kErrSharing);
  EXPECT_EQ(h().close(a), 0);
  EXPECT_EQ(h().lock(b), 0);
  EXPECT_EQ(h().close(b), 0);
  EXPECT_EQ(h().lock(a), kErrBadHandle);
  EXPECT_EQ(read_file(dir.file("OUT")), "kept");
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
  // Function 3Ch empties the existing file of that name, whatever its case.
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
  };
  for (const auto& c : refused) {
    EXPECT_EQ(h().create(dir.file(c.name).c_str(), c.attributes, c.only_new, &handle), c.code)
        << c.name;
    EXPECT_EQ(handle, -1);
  }
  EXPECT_FALSE(testing::file_exists(dir.file("Out/v")));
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

TEST(FilesPosix, WriteOfNothingCutsOrExtendsAtThePosition) {
  TempDir dir;
  write_file(dir.file("A"), "0123456789");
  FileHandle handle = open_file(dir.file("A"), 1);
  std::uint32_t n = 9;
  seek(handle, 4, 0);
  EXPECT_EQ(h().write(handle, nullptr, 0, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(read_file(dir.file("A")), "0123");
  seek(handle, 6, 0);
  EXPECT_EQ(h().write(handle, nullptr, 0, &n), 0);
  EXPECT_EQ(read_file(dir.file("A")), std::string("0123\0\0", 6));
  EXPECT_EQ(seek(handle, 0, 1), 6);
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

TEST(FilesPosix, ExtendedErrorAnswersTheLastFailure) {
  TempDir dir;
  write_file(dir.file("A"), "");
  const struct {
    std::string name;
    std::uint8_t mode;
    ExtendedError expected;
  } cases[] = {
      {"MISSING", 0, {2, 8, 3, 2}},
      {"NODIR/A", 0, {3, 8, 3, 2}},
      {".", 0, {5, 3, 3, 2}},
      {"A", 4, {12, 7, 4, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_code(dir.file(c.name), c.mode), c.expected.code);
    EXPECT_EQ(open_code(dir.file("A"), 0), 0);  // a success does not change it
    ExtendedError e = h().extended_error();
    EXPECT_EQ(e.code, c.expected.code) << c.name;
    EXPECT_EQ(e.error_class, c.expected.error_class) << c.name;
    EXPECT_EQ(e.action, c.expected.action) << c.name;
    EXPECT_EQ(e.locus, c.expected.locus) << c.name;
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

// --- The directory search ---

struct Found {
  std::uint16_t code;
  std::string name;  // the name in the result
  int attributes;
};

Found find(const std::string& name, std::uint16_t attributes) {
  std::uint8_t area[kFindResultBytes + 1];
  std::memset(area, 0xEE, sizeof area);
  std::uint8_t* before = h().get_dta();
  h().set_dta(area);
  std::uint16_t code = h().find_first(name.c_str(), attributes);
  h().set_dta(before);
  EXPECT_EQ(area[kFindResultBytes], 0xEE);
  if (code != 0) return {code, "", -1};
  return {code, reinterpret_cast<const char*>(area + 30), area[21]};
}

TEST(FilesPosix, SearchFindsByDosAttributeRules) {
  TempDir dir;
  write_file(dir.file("normal"), "12345");
  write_file(dir.file(".hidden"), "");
  write_file(dir.file("ro"), "");
  chmod(dir.file("ro").c_str(), 0444);
  mkdir(dir.file("sub").c_str(), 0755);
  mkdir(dir.file(".hsub").c_str(), 0755);
  mkfifo(dir.file("fifo").c_str(), 0644);
  write_file(dir.file("dup"), "");
  write_file(dir.file("DUP"), "");
  const struct {
    std::string name;
    std::uint16_t attributes;
    Found expected;
  } cases[] = {
      {"NORMAL", 0x00, {0, "NORMAL", 0x20}},
      {"NORMAL", 0x37, {0, "NORMAL", 0x20}},
      {"RO", 0x00, {0, "RO", 0x21}},
      {".HIDDEN", 0x00, {18, "", -1}},
      {".HIDDEN", 0x02, {0, ".HIDDEN", 0x22}},
      {".HIDDEN", 0x14, {18, "", -1}},
      {"SUB", 0x00, {18, "", -1}},
      {"SUB", 0x10, {0, "SUB", 0x10}},
      {".HSUB", 0x10, {18, "", -1}},
      {".HSUB", 0x12, {0, ".HSUB", 0x12}},
      {"FIFO", 0x00, {18, "", -1}},
      {"FIFO", 0x04, {0, "FIFO", 0x04}},
      {"MISSING", 0x3F, {18, "", -1}},
      {"NODIR/X", 0x00, {3, "", -1}},
      {"NORMAL/X", 0x00, {3, "", -1}},
      {"dup", 0x00, {0, "DUP", 0x20}},
      {"Dup", 0x00, {kErrAmbiguousName, "", -1}},
      {"DUP/X", 0x00, {3, "", -1}},
      {"Dup/X", 0x00, {kErrAmbiguousName, "", -1}},
  };
  for (const auto& c : cases) {
    Found f = find(dir.path() + "/" + c.name, c.attributes);
    EXPECT_EQ(f.code, c.expected.code) << c.name << " " << c.attributes;
    EXPECT_EQ(f.name, c.expected.name) << c.name << " " << c.attributes;
    EXPECT_EQ(f.attributes, c.expected.attributes) << c.name << " " << c.attributes;
  }
}

TEST(FilesPosix, SearchWithWildcards) {
  TempDir dir;
  for (const char* name : {"b.log", "A.LOG", "a.txt", "ab", "README", "c.log", "x\xC4\x85.txt"}) {
    write_file(dir.file(name), "");
  }
  write_file(dir.file(".aa.log"), "");
  mkdir(dir.file("0dir.log").c_str(), 0755);
  const struct {
    std::string pattern;
    std::uint16_t attributes;
    Found expected;
  } cases[] = {
      {"*.*", 0x00, {0, "A.LOG", 0x20}},   // first in byte order
      {"*.*", 0x12, {0, ".AA.LOG", 0x22}},
      {"*", 0x10, {0, "0DIR.LOG", 0x10}},
      {"*.log", 0x00, {0, "A.LOG", 0x20}},
      {"?.LOG", 0x00, {0, "A.LOG", 0x20}},
      {"B*", 0x00, {0, "B.LOG", 0x20}},
      {"*.TXT", 0x00, {0, "A.TXT", 0x20}},
      {"a?", 0x00, {0, "AB", 0x20}},
      {"*E", 0x00, {0, "README", 0x20}},
      {"x*", 0x00, {0, "X\xC4\x85.TXT", 0x20}},  // bytes from 80h up as they are
      {"*\xC4\x83*", 0x00, {18, "", -1}},
      {"*\xC4\x85.TXT", 0x00, {0, "X\xC4\x85.TXT", 0x20}},
      {"R*M?", 0x00, {0, "README", 0x20}},
      {"??", 0x00, {0, "AB", 0x20}},
      {"???", 0x00, {18, "", -1}},
      {"*.DOC", 0x3F, {18, "", -1}},
  };
  for (const auto& c : cases) {
    Found f = find(dir.path() + "\\" + c.pattern, c.attributes);
    EXPECT_EQ(f.code, c.expected.code) << c.pattern;
    EXPECT_EQ(f.name, c.expected.name) << c.pattern;
    EXPECT_EQ(f.attributes, c.expected.attributes) << c.pattern;
  }
  EXPECT_EQ(find(dir.path() + "/NODIR/*.*", 0x00).code, kErrPathNotFound);
}

TEST(FilesPosix, SearchResultInTheCurrentArea) {
  TempDir dir;
  write_file(dir.file("LongerName.Data"), std::string(70000, 'x'));
  std::uint8_t* start_area = h().get_dta();
  ASSERT_NE(start_area, nullptr);
  std::uint8_t area[kFindResultBytes];
  h().set_dta(area);
  EXPECT_EQ(h().get_dta(), area);
  ASSERT_EQ(h().find_first(dir.file("longername.data").c_str(), 0), 0);
  EXPECT_EQ(area[21], 0x20);
  EXPECT_EQ(area[26] | area[27] << 8 | area[28] << 16 | area[29] << 24, 70000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area + 30)), "LONGERNAME.D");  // 12 at most
  int date = area[24] | area[25] << 8;
  EXPECT_GE(date >> 9, 2020 - 1980);
  h().set_dta(start_area);
  EXPECT_EQ(h().get_dta(), start_area);
}

}  // namespace
}  // namespace ravelog
