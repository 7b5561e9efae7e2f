// The Windows host's handle requests on real files: positions anywhere, one
// request each at the handle's own position, cutting, open modes and
// sharing, creation, the same-file test and the hold of a run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/parts_win32.h"
#include "host/errors_win32.h"
#include "host/names_win32.h"
#include "testing/run_process.h"

namespace ravelog::native {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The buffer is static and every call overwrites it, but the result is returned as a std::wstring
// with its own copy. Two calls can therefore stand in one expression, as the hard link below needs
// for its two paths.
std::wstring wide(const std::string& text) {
  static wchar_t out[kWidePathChars];
  EXPECT_TRUE(utf8_to_wide(text.c_str(), out, kWidePathChars)) << text;
  return out;
}

// The names in a folder, as the file system spells them.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((wide(folder) + L"\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    // A UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for its two
    // units), so three bytes for each of MAX_PATH units hold the longest name, its terminator
    // included.
    char name[MAX_PATH * 3];
    if (wide_to_utf8(data.cFileName, -1, name, sizeof name) && name[0] != '.') names.push_back(name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

// An EXPECT rather than an ASSERT, which cannot be used in a function that returns a value. A
// failed open is reported and gives -1, so later requests on it answer kErrBadHandle.
FileHandle opened(const std::string& path, std::uint8_t mode) {
  FileHandle h = -1;
  EXPECT_EQ(request_open(path.c_str(), mode, &h), 0) << path;
  return h;
}

// Moves the handle: it stands at position plus the bytes got afterwards, so a test that goes on to
// write must seek first. A read that meets the end is no error, and the string is cut to what
// came: 10 bytes asked at 4 of a 6-byte file give 2.
std::string read_at(FileHandle h, FilePos position, std::uint32_t count) {
  FilePos at = 0;
  EXPECT_EQ(request_seek(h, position, 0, &at), 0);
  std::string bytes(count, '\0');
  std::uint32_t got = 99;
  EXPECT_EQ(request_read(h, bytes.data(), count, &got), 0);
  bytes.resize(got);
  return bytes;
}

TEST(FilesWin32, PositionsStandAnywhereAndBeforeTheStartMoveNothing) {
  TempDir dir;
  write_file(dir.file("DATA"), "abcdef");
  // Mode 0x42 is access 2 (read and write) in the low bits and sharing 4 in bits 4 to 6, which
  // lets other opens read, write and delete.
  FileHandle h = opened(dir.file("DATA"), 0x42);
  FilePos at = 0;
  ASSERT_EQ(request_seek(h, -5, 1, &at), 0);
  EXPECT_EQ(at, -5);
  char buf[8] = "zzzzzzz";
  std::uint32_t n = 99;
  // Before the start a read succeeds with 0 bytes and never reaches the system. The 99 in n shows
  // that the count is really set.
  EXPECT_EQ(request_read(h, buf, 4, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(request_write(h, "XY", 2, &n), 0);
  EXPECT_EQ(n, 0u);
  // A write of no bytes cuts the file at the position. The test for a negative position comes
  // first in request_write, so the six bytes stay.
  EXPECT_EQ(request_write(h, "", 0, &n), 0);  // no cut before the start either
  ASSERT_EQ(request_seek(h, 0, 1, &at), 0);
  EXPECT_EQ(at, -5);
  // Origin 2 counts from the end: 6 - 3 = 3.
  ASSERT_EQ(request_seek(h, -3, 2, &at), 0);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(read_at(h, 2, 3), "cde");
  EXPECT_EQ(read_at(h, 4, 10), "ef");
  EXPECT_EQ(read_at(h, 100, 10), "");
  // Each request at the handle's own position, not the system's.
  ASSERT_EQ(request_seek(h, 1, 0, &at), 0);
  EXPECT_EQ(request_write(h, "BC", 2, &n), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(read_at(h, 0, 6), "aBCdef");
  ASSERT_EQ(request_seek(h, 1LL << 33, 0, &at), 0);  // far past 4 GiB: positions are 64 bits
  EXPECT_EQ(at, 1LL << 33);
  EXPECT_EQ(request_close(h), 0);
  // The seek to 1 << 33 only set the position. Nothing was written there, so the file keeps its
  // six bytes.
  EXPECT_EQ(read_file(dir.file("DATA")), "aBCdef");
}

TEST(FilesWin32, NoSpaceIsReservedOnThisHost) {
  TempDir dir;
  write_file(dir.file("DATA"), "abcdef");
  FileHandle w = opened(dir.file("DATA"), 0x41);
  EXPECT_FALSE(request_reserve(w, 1 << 20));
  request_close(w);
}

TEST(FilesWin32, BadRequestsAnswerTheirDosCodes) {
  TempDir dir;
  write_file(dir.file("DATA"), "abc");
  FileHandle h = -1;
  // Access 3 is above 2, the last one known. The mode is tested before the name is looked up, so
  // the file plays no part in this refusal or the next.
  EXPECT_EQ(request_open(dir.file("DATA").c_str(), 0x43, &h), kErrBadAccessCode);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(request_open(dir.file("DATA").c_str(), 0x50, &h), kErrBadAccessCode);  // sharing 5
  EXPECT_EQ(request_open(dir.file("MISSING").c_str(), 0x40, &h), kErrFileNotFound);
  // Read straight after the open that failed, before another failing request records its own
  // error.
  ExtendedError e = extended_error();
  EXPECT_EQ(e.code, kErrFileNotFound);
  EXPECT_EQ(e.error_class, 8);
  EXPECT_EQ(e.action, 3);
  EXPECT_EQ(e.locus, 2);
  EXPECT_EQ(request_open(dir.file("NODIR/DATA").c_str(), 0x40, &h), kErrPathNotFound);
  EXPECT_EQ(request_open(dir.path().c_str(), 0x40, &h), kErrAccessDenied);  // a folder

  // Both opens share everything, so the refusals below come from the access each handle was opened
  // with, tested before the system is asked.
  FileHandle reader = opened(dir.file("DATA"), 0x40);
  FileHandle writer = opened(dir.file("DATA"), 0x41);
  char buf[4];
  std::uint32_t n = 0;
  FilePos at = 0;
  EXPECT_EQ(request_write(reader, "x", 1, &n), kErrAccessDenied);
  EXPECT_EQ(request_read(writer, buf, 1, &n), kErrAccessDenied);
  EXPECT_EQ(request_seek(reader, 0, 3, &at), kErrBadFunction);
  // The refused seek left the position at 0, so this one lands exactly on INT64_MAX and the next
  // would have to pass it.
  EXPECT_EQ(request_seek(reader, INT64_MAX, 1, &at), 0);
  EXPECT_EQ(request_seek(reader, 1, 1, &at), kErrBadFunction);  // past the largest position
  EXPECT_EQ(request_close(reader), 0);
  EXPECT_EQ(request_close(reader), kErrBadHandle);
  EXPECT_EQ(request_read(reader, buf, 1, &n), kErrBadHandle);
  EXPECT_EQ(request_seek(-1, 0, 0, &at), kErrBadHandle);
  EXPECT_EQ(request_write(4, "x", 1, &n), kErrBadHandle);  // the standard devices are not files here
  EXPECT_EQ(request_close(writer), 0);
}

// The table is one for the whole process. Counting 15 handles from 5 to 19 works only if no
// earlier test left a handle open.
TEST(FilesWin32, AreTheLowestFreeFromFiveUpToTheTable) {
  TempDir dir;
  write_file(dir.file("DATA"), "abc");
  std::vector<FileHandle> handles;
  FileHandle h = -1;
  while (request_open(dir.file("DATA").c_str(), 0x40, &h) == 0) handles.push_back(h);
  EXPECT_EQ(extended_error().code, kErrNoHandles);
  ASSERT_EQ(handles.size(), 15u);
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(request_close(9), 0);
  // With 5 to 8 and 10 to 19 still taken, the search from 5 upward stops at 9. The list still
  // holds 9, so the loop below closes the new handle with the rest.
  EXPECT_EQ(opened(dir.file("DATA"), 0x40), 9);
  for (FileHandle open_one : handles) request_close(open_one);
}

TEST(FilesWin32, SharingModesKeepOtherOpensOut) {
  TempDir dir;
  write_file(dir.file("DATA"), "abc");
  // The second open always has sharing 4, so only the first one's sharing field decides. 0x20
  // shares reading alone: 0x40 gets in, while 0x42 also wants to write and is refused. 0x30 shares
  // writing alone, so 0x41 gets in and 0x40 does not.
  const struct {
    std::uint8_t first, second;
    std::uint16_t code;
  } cases[] = {
      {0x40, 0x42, 0},          {0x42, 0x42, 0},           {0x20, 0x40, 0},
      {0x20, 0x42, kErrSharing}, {0x10, 0x40, kErrSharing}, {0x30, 0x41, 0},
      {0x30, 0x40, kErrSharing},
  };
  for (const auto& c : cases) {
    FileHandle first = opened(dir.file("DATA"), c.first);
    FileHandle second = -1;
    EXPECT_EQ(request_open(dir.file("DATA").c_str(), c.second, &second), c.code)
        << int(c.first) << " then " << int(c.second);
    // Both handles are closed before the next row, whose opens would otherwise meet this row's
    // sharing.
    if (second != -1) request_close(second);
    request_close(first);
  }
}

TEST(FilesWin32, CreationMakesNewNamesAsGivenAndEmptiesOldFiles) {
  TempDir dir;
  FileHandle h = -1;
  ASSERT_EQ(request_create(dir.file("new.txt").c_str(), 0, true, &h), 0);
  std::uint32_t n = 0;
  EXPECT_EQ(request_write(h, "abc", 3, &n), 0);
  EXPECT_EQ(request_close(h), 0);
  ASSERT_EQ(request_create(dir.file("caf\xc3\xa9.txt").c_str(), 0, true, &h), 0);
  EXPECT_EQ(request_close(h), 0);
  auto names = names_in(dir.path());
  // The order in which a folder lists its names depends on the file system.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xc3\xa9.txt", "new.txt"}));

  EXPECT_EQ(request_create(dir.file("New.Txt").c_str(), 0, true, &h), kErrFileExists);
  EXPECT_EQ(read_file(dir.file("new.txt")), "abc");
  // Without only_new, the failed CREATE_NEW is followed by an open of the existing file, whose end
  // is then set to 0. The entry itself stays, and with it the spelling new.txt.
  ASSERT_EQ(request_create(dir.file("New.Txt").c_str(), 0, false, &h), 0);
  EXPECT_EQ(request_close(h), 0);
  EXPECT_EQ(read_file(dir.file("new.txt")), "");
  EXPECT_EQ(names_in(dir.path()).size(), 2u);  // emptied, not made again in another case

  EXPECT_EQ(request_create(dir.file("DIR").c_str(), 0x10, true, &h), kErrAccessDenied);
  ASSERT_EQ(request_create(dir.file("ro.txt").c_str(), 0x01, true, &h), 0);
  EXPECT_EQ(request_write(h, "kept", 4, &n), 0);  // the new handle writes, the file is read-only after
  EXPECT_EQ(request_close(h), 0);
  EXPECT_NE(GetFileAttributesW(wide(dir.file("RO.TXT")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(request_create(dir.file("ro.txt").c_str(), 0, false, &h), kErrAccessDenied);
  EXPECT_EQ(request_open(dir.file("ro.txt").c_str(), 0x42, &h), kErrAccessDenied);
  // Both refusals came before anything was cut, so the four bytes are still there.
  EXPECT_EQ(read_file(dir.file("RO.TXT")), "kept");
  EXPECT_EQ(request_create(dir.file("nul.txt").c_str(), 0, true, &h), kErrFileExists);  // a device
}

// A file that was not asked to be hidden and that the file system hides of
// its own accord (wine's hides names starting with a full stop) is taken back.
TEST(FilesWin32, ANewFileTheFileSystemHidesIsTakenBack) {
  TempDir dir;
  FileHandle h = -1;
  // Asking for hidden (0x02) skips the check that takes a file back, so this create succeeds on
  // either kind of file system.
  ASSERT_EQ(request_create(dir.file(".shown").c_str(), 0x02, true, &h), 0);
  EXPECT_EQ(request_close(h), 0);
  const DWORD made = GetFileAttributesW(wide(dir.file(".SHOWN")).c_str());
  ASSERT_NE(made, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(made & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(DeleteFileW(wide(dir.file(".SHOWN")).c_str()));
  // As the file system does it: hidden of its own accord or not at all.
  const std::uint16_t code = request_create(dir.file(".new").c_str(), 0, true, &h);
  if (code == kErrHiddenName) {
    // h still held the number of the first create, so -1 shows that the refused request reset it.
    EXPECT_EQ(h, -1);
    EXPECT_TRUE(names_in(dir.path()).empty());
  } else {
    ASSERT_EQ(code, 0);
    EXPECT_EQ(request_close(h), 0);
    EXPECT_EQ(GetFileAttributesW(wide(dir.file(".NEW")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  }
}

TEST(FilesWin32, SameFileByVolumeAndFileIndex) {
  TempDir dir;
  write_file(dir.file("IN.LOG"), "abc");
  write_file(dir.file("OTHER.LOG"), "abc");
  // A hard link is a second name for one file, with the same volume serial number and file index.
  // OTHER.LOG has equal contents but an index of its own, so comparing bytes would give the wrong
  // answer.
  ASSERT_TRUE(CreateHardLinkW(wide(dir.file("ALIAS.LOG")).c_str(), wide(dir.file("IN.LOG")).c_str(), nullptr));
  FileHandle in = opened(dir.file("IN.LOG"), 0x40);
  FileHandle same = opened(dir.file("in.log"), 0x42);
  FileHandle alias = opened(dir.file("alias.log"), 0x42);
  FileHandle other = opened(dir.file("OTHER.LOG"), 0x42);
  EXPECT_TRUE(same_file(in, same));
  EXPECT_TRUE(same_file(in, alias));
  EXPECT_FALSE(same_file(in, other));
  request_close(same);
  // A closed handle is no longer in use, so the answer is false before the system is asked, though
  // the number named the same file a moment ago.
  EXPECT_FALSE(same_file(in, same));
  for (FileHandle h : {in, alias, other}) request_close(h);
}

}  // namespace
}  // namespace ravelog::native
