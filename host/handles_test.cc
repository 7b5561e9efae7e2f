// The requests on an open handle, written once for both hosts (handles.cc),
// on real files in a temporary folder through the platform's own host.
#include <gtest/gtest.h>

#include <string>

#include "host/host_test_support.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;

TEST(Handles, AWriteOfNothingCutsOrExtendsToThePosition) {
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

// A handle that appends writes at the file's end as others leave it; the
// others keep writing at their positions, and a cut is still at its own.
TEST(Handles, AnAppendingHandleWritesAtTheEndOthersLeave) {
  TempDir dir;
  write_file(dir.file("A"), "old");
  FileHandle a = open_file(dir.file("A"), 2);
  FileHandle b = open_file(dir.file("A"), 2);
  FileHandle r = open_file(dir.file("A"), 0);
  std::uint32_t n = 0;
  EXPECT_EQ(h().append(a), 0);
  EXPECT_EQ(h().write(a, "abc", 3, &n), 0);  // at the end, not at position 0
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(seek(a, 0, 1), 6);
  seek(b, 0, 2);
  EXPECT_EQ(h().write(b, "XY", 2, &n), 0);
  EXPECT_EQ(h().write(a, "def", 3, &n), 0);
  EXPECT_EQ(read_file(dir.file("A")), "oldabcXYdef");
  EXPECT_EQ(seek(a, 0, 1), 11);
  seek(b, 1, 0);
  EXPECT_EQ(h().write(b, "Z", 1, &n), 0);  // b still writes at its position
  EXPECT_EQ(read_file(dir.file("A")), "oZdabcXYdef");
  seek(b, 0, 0);
  EXPECT_EQ(h().write(b, nullptr, 0, &n), 0);  // emptied by another, as a rotation does
  EXPECT_EQ(h().write(a, "gh", 2, &n), 0);
  EXPECT_EQ(read_file(dir.file("A")), "gh");  // no gap where the old end was
  EXPECT_EQ(seek(a, 0, 1), 2);
  seek(a, 1, 0);
  EXPECT_EQ(h().write(a, nullptr, 0, &n), 0);  // a cut at the position
  EXPECT_EQ(read_file(dir.file("A")), "g");
  EXPECT_EQ(h().append(r), kErrAccessDenied);
  EXPECT_EQ(h().append(19), kErrBadHandle);
  for (FileHandle x : {a, b, r}) h().close(x);
}

// A positioned read moves nothing and records nothing, whatever it answers.
TEST(Handles, PositionedReadsLeaveThePositionAndTheLastFailure) {
  TempDir dir;
  write_file(dir.file("A"), "abcdef");
  FileHandle r = open_file(dir.file("A"), 0);
  FileHandle w = open_file(dir.file("A"), 1);
  seek(r, 1, 0);
  EXPECT_EQ(h().close(19), kErrBadHandle);  // the last failure from here on
  char buf[16] = {};
  std::uint32_t got = 9;
  EXPECT_EQ(h().read_at(r, 3, buf, 10, &got), 0);
  EXPECT_EQ(std::string(buf, got), "def");
  EXPECT_EQ(h().read_at(r, 6, buf, 4, &got), 0);
  EXPECT_EQ(got, 0u);  // the end
  EXPECT_EQ(h().read_at(r, -5, buf, 4, &got), 0);
  EXPECT_EQ(got, 0u);  // before the start
  EXPECT_EQ(h().read_at(w, 0, buf, 4, &got), kErrAccessDenied);
  EXPECT_EQ(h().read_at(18, 0, buf, 4, &got), kErrBadHandle);
  EXPECT_EQ(h().extended_error().code, kErrBadHandle);
  EXPECT_EQ(seek(r, 0, 1), 1);
  EXPECT_EQ(read_all(r, 2), "bc");
  h().read_ahead(r, 0, 6, nullptr);  // a hint: nothing to see, nothing to fail
  h().read_ahead(19, 0, 6, nullptr);
  for (FileHandle x : {r, w}) h().close(x);
}

// The hold of a run: one handle at a time, released with it; it keeps out
// only other holds, so every byte stays open to the other handles.
TEST(Handles, AHoldIsOneHandlesAtATimeAndKeepsOnlyOtherHoldsOut) {
  TempDir dir;
  write_file(dir.file("OUT"), "old\r\n");
  FileHandle a = open_file(dir.file("OUT"), 0x42);
  FileHandle b = open_file(dir.file("OUT"), 0x42);
  FileHandle r = open_file(dir.file("OUT"), 0x40);
  EXPECT_EQ(h().lock(a), 0);
  EXPECT_EQ(h().lock(b), kErrSharing);
  EXPECT_EQ(h().extended_error().code, kErrSharing);
  EXPECT_EQ(h().extended_error().error_class, 10);  // locked
  EXPECT_EQ(h().lock(r), kErrAccessDenied);  // only a handle that may write holds
  std::uint32_t n = 0;
  seek(b, 0, 2);
  EXPECT_EQ(h().write(b, "new\r\n", 5, &n), 0);
  EXPECT_EQ(n, 5u);
  seek(r, 0, 0);
  EXPECT_EQ(read_all(r, 10), "old\r\nnew\r\n");
  EXPECT_EQ(h().close(r), 0);  // closing another handle of the file keeps the hold
  EXPECT_EQ(h().lock(b), kErrSharing);
  EXPECT_EQ(h().close(a), 0);
  EXPECT_EQ(h().lock(b), 0);
  EXPECT_EQ(h().close(b), 0);
  EXPECT_EQ(h().lock(a), kErrBadHandle);
  EXPECT_EQ(read_file(dir.file("OUT")), "old\r\nnew\r\n");
}

}  // namespace
}  // namespace ravelog
