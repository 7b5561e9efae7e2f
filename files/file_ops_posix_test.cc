// The handle operations on real files in a temporary folder.
#include "files/file_ops.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_test_support.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;

using FileOpsPosix = FileTest;

// Each case reads two words from one handle. A lone last byte becomes the low byte with a zero
// high byte: 34 12 41 gives 1234h, then 0041h. Reading at the end gives 0 with no error, so the
// result alone can't tell a stored zero word from the end or from a bad handle; only the last
// error marks the bad handle.
TEST_F(FileOpsPosix, ReadWord) {
  const struct {
    std::string bytes;
    std::uint16_t first, second;
  } cases[] = {
      {"\x34\x12", 0x1234, 0},
      {"\x34\x12\x41", 0x1234, 0x0041},
      {"A", 0x0041, 0},
      {"", 0, 0},
      {std::string("\0\0\xff\xff", 4), 0, 0xFFFF},
  };
  for (const auto& c : cases) {
    FileHandle h = with("W", c.bytes);
    EXPECT_EQ(file_read_word(h), c.first) << c.bytes;
    EXPECT_EQ(file_read_word(h), c.second) << c.bytes;
    EXPECT_EQ(file_last_error(), 0);
    file_close(h);
    // with() listed the handle for TearDown. It is closed already, so the list is emptied to keep
    // TearDown from closing it a second time.
    opened.clear();
  }
  EXPECT_EQ(file_read_word(-1), 0);
  EXPECT_EQ(file_last_error(), kErrBadHandle);
}

TEST_F(FileOpsPosix, ReadBlockPutsANulAfterWhatWasRead) {
  FileHandle h = with("B", "abcdef");
  char buf[8];
  // The filler shows which bytes the call touches: after a read of 4, the NUL is at index 4 and
  // index 5 still holds '#'.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(file_read_block(h, buf, 4), buf);
  EXPECT_EQ(std::string(buf, 6), std::string("abcd\0#", 6));
  // Seven is the largest count this buffer allows, as the NUL needs the eighth byte. Only two
  // bytes are left in the file, and the NUL follows those two.
  EXPECT_STREQ(file_read_block(h, buf, 7), "ef");
  EXPECT_STREQ(file_read_block(h, buf, 7), "");  // the end is not a failure
  EXPECT_EQ(file_last_error(), 0);
  // Old text in the buffer proves that a failed read also empties it, so a caller who ignores the
  // error does not take the previous block for a new one.
  std::strcpy(buf, "stale");
  EXPECT_STREQ(file_read_block(-1, buf, 3), "");
  EXPECT_EQ(file_last_error(), kErrBadHandle);
}

TEST_F(FileOpsPosix, Writes) {
  FileHandle h = with("OUT", "");
  file_read_word(-1);  // a failure before: every write clears it
  // The result is the number of bytes written, so 0 for an empty text is a success; a failure
  // gives -1.
  EXPECT_EQ(file_write_text(h, ""), 0);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_write_text(h, "one"), 3);
  char line[] = "two\0!";
  EXPECT_EQ(file_write_line(h, line), 1);
  // The caller's buffer must come back unchanged, including the '!' behind the NUL, although the
  // file receives CR and LF after the text.
  EXPECT_EQ(std::string(line, 6), std::string("two\0!\0", 6));
  char empty[] = "\0?";
  EXPECT_EQ(file_write_line(h, empty), 1);
  EXPECT_EQ(std::string(empty, 3), std::string("\0?\0", 3));
  EXPECT_EQ(file_write_byte(h, 0x1241), 1);  // the low byte only
  // The 1 reports success, not the byte: a 00h byte is written like any other. The file then holds
  // 3 + 3 + 2 + 2 + 2 = 12 bytes.
  EXPECT_EQ(file_write_byte(h, 0x0100), 1);
  EXPECT_EQ(file_last_error(), 0);
  // Every byte is in the file, for anyone to read, as soon as the call returns.
  EXPECT_EQ(read_file(dir.file("OUT")), std::string("onetwo\r\n\r\nA\0", 12));
}

// Nothing is held back either way: a write is in the file for anyone the
// moment it returns, and a read gives what is on disk at that moment.
TEST_F(FileOpsPosix, BlocksGoToAndComeFromTheDiskAtOnce) {
  FileHandle h = with("BLOCKS", "abcdefgh");
  char buffer[16] = {};
  EXPECT_EQ(file_read_bytes(h, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  write_file(dir.file("BLOCKS"), "ABCDEFGH");  // changed by someone else
  // The first read left the position at 4; without this seek the next read would return only
  // "EFGH".
  file_seek(h, 0, 0);
  EXPECT_EQ(file_read_bytes(h, buffer, 16), 8);  // short only at the end
  EXPECT_EQ(std::string(buffer, 8), "ABCDEFGH");
  file_seek(h, 2, 0);
  EXPECT_EQ(file_write_bytes(h, "xyz", 3), 3);
  EXPECT_EQ(read_file(dir.file("BLOCKS")), "ABxyzFGH");
  // A seek before the start is accepted. Reads and writes there transfer 0 bytes and leave the
  // last error at 0, whereas a bad handle gives -1.
  file_seek(h, -5, 0);
  EXPECT_EQ(file_read_bytes(h, buffer, 4), 0);  // nothing before the start
  EXPECT_EQ(file_write_bytes(h, "q", 1), 0);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_read_bytes(-1, buffer, 4), -1);
  EXPECT_EQ(file_write_bytes(-1, "q", 1), -1);
  EXPECT_EQ(file_last_error(), kErrBadHandle);
}

TEST_F(FileOpsPosix, TruncateCutsAtThePosition) {
  FileHandle h = with("T", "0123456789");
  // The position is the new length: cutting at 3 keeps bytes 0 to 2.
  EXPECT_EQ(file_seek(h, 3, 0), 3);
  EXPECT_EQ(file_truncate(h), 1);
  EXPECT_EQ(read_file(dir.file("T")), "012");
  EXPECT_EQ(file_truncate(-1), 0);
  EXPECT_EQ(file_last_error(), kErrBadHandle);
}

TEST_F(FileOpsPosix, Positions) {
  // The file is 71 bytes long, with a word at offset 69 that shows later whether the position
  // really is where file_tell says.
  FileHandle h = with("P", std::string(69, 'x') + "\x01\x02");
  const struct {
    FilePos offset;
    std::uint16_t origin;
    FilePos expected;
  } steps[] = {
      {0, 2, 71},      {-2, 2, 69},   {0, 1, 69},
      {-331, 1, -262},                 // before the start: no failure
      {0, 0x0101, -262},               // only the low byte of the origin counts
      {331, 0x0001, 69},
      {5, 0x0200, 5},
      {-400, 2, -329},
      {69, 0, 69},
  };
  // The steps depend on their order, because a relative seek starts where the step before it
  // ended: 69 - 331 = -262, and 331 more leads back to 69. Origin 0200h has a low byte of 0 and so
  // counts from the start, giving 5. The last step must end at 69 for the word read below.
  for (const auto& s : steps) {
    EXPECT_EQ(file_seek(h, s.offset, s.origin), s.expected) << s.offset << " " << s.origin;
    EXPECT_EQ(file_tell(h), s.expected);
    EXPECT_EQ(file_last_error(), 0);
  }
  EXPECT_EQ(file_read_word(h), 0x0201);
  // The word read moved the position to 71, so this lands on -260. Neither read below may move it
  // from there.
  file_seek(h, -331, 1);
  EXPECT_EQ(file_tell(h), -260);
  EXPECT_EQ(file_at_start(h), 0);
  EXPECT_EQ(file_read_word(h), 0);
  char buf[4] = "abc";
  EXPECT_STREQ(file_read_block(h, buf, 3), "");
  EXPECT_EQ(file_tell(h), -260);
  EXPECT_EQ(file_last_error(), 0);
  // An unknown origin is a failure, unlike a negative position, and leaves the position as it was.
  EXPECT_EQ(file_seek(h, 0, 3), -1);
  EXPECT_EQ(file_last_error(), kErrBadFunction);
  EXPECT_EQ(file_tell(h), -260);

  EXPECT_EQ(file_seek_end(h), 1);  // not the size
  EXPECT_EQ(file_tell(h), 71);
  EXPECT_EQ(file_at_start(h), 0);
  EXPECT_EQ(file_seek_start(h), 1);
  EXPECT_EQ(file_at_start(h), 1);
  FileHandle empty = with("E", "");
  // In an empty file the start and the end are the same position, so the test for the start holds
  // even after seeking to the end.
  EXPECT_EQ(file_at_start(empty), 1);
  EXPECT_EQ(file_seek_end(empty), 1);
  EXPECT_EQ(file_at_start(empty), 1);
}

TEST_F(FileOpsPosix, PositionsPastFourGigabytes) {
  // An offset cut to 32 bits would turn this into 331, where the file holds zeros, and the word
  // read would be 0 instead of 65h.
  const FilePos at = (FilePos{4} << 30) + 331;
  // The leading colons are needed: inside the fixture, a plain open would name its own member.
  int fd = ::open(dir.file("BIG").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, at + 2), 0);
  ASSERT_EQ(pwrite(fd, "\x65\x00", 2, at), 2);
  ::close(fd);
  FileHandle h = open("BIG", 0x40);
  EXPECT_EQ(file_seek_end(h), 1);
  EXPECT_EQ(file_tell(h), at + 2);
  EXPECT_EQ(file_seek(h, -2, 1), at);
  EXPECT_EQ(file_read_word(h), 0x65);
  // The read ended at at + 2, so 333 back is exactly 4 GiB, the first offset that needs more than
  // 32 bits.
  EXPECT_EQ(file_seek(h, -333, 1), at - 331);
  EXPECT_EQ(file_seek(h, at, 0), at);
  EXPECT_EQ(file_read_word(h), 0x65);
}

TEST_F(FileOpsPosix, EveryOperationOnMinusOneFails) {
  char buf[4] = "abc";
  char line[5] = "abc";  // writable one byte past the NUL
  const struct {
    const char* what;
    bool (*failed)(char*, char*);
  } cases[] = {
      {"close", [](char*, char*) { return file_close(-1) == 0; }},
      {"seek", [](char*, char*) { return file_seek(-1, 0, 0) == -1; }},
      {"tell", [](char*, char*) { return file_tell(-1) == -1; }},
      {"seek_start", [](char*, char*) { return file_seek_start(-1) == 0; }},
      {"seek_end", [](char*, char*) { return file_seek_end(-1) == 0; }},
      {"at_start", [](char*, char*) { return file_at_start(-1) == 0; }},
      {"read_block", [](char* b, char*) { return file_read_block(-1, b, 3)[0] == '\0'; }},
      {"read_word", [](char*, char*) { return file_read_word(-1) == 0; }},
      {"write_text", [](char*, char*) { return file_write_text(-1, "x") == -1; }},
      {"write_line", [](char*, char* l) { return file_write_line(-1, l) == 0; }},
      {"write_byte", [](char*, char*) { return file_write_byte(-1, 'x') == 0; }},
      {"truncate", [](char*, char*) { return file_truncate(-1) == 0; }},
  };
  for (const auto& c : cases) {
    // Clearing the state before each case means the error found afterwards comes from this call
    // and not from the case before.
    file_error_state_reset();
    EXPECT_TRUE(c.failed(buf, line)) << c.what;
    EXPECT_EQ(file_last_error(), kErrBadHandle) << c.what;
    EXPECT_EQ(file_error_class(), 7) << c.what;
  }
  EXPECT_STREQ(line, "abc");
  // Equal handle values are not enough: two bad handles do not name the same file.
  EXPECT_FALSE(file_same(-1, -1));
}

TEST_F(FileOpsPosix, ExtendedFieldsOutliveALaterSuccess) {
  EXPECT_EQ(open("MISSING"), -1);
  EXPECT_EQ(file_last_error(), kErrFileNotFound);
  EXPECT_EQ(file_error_class(), 8);
  EXPECT_EQ(file_error_action(), 3);
  EXPECT_EQ(file_error_locus(), 2);
  FileHandle h = with("A", "a");
  EXPECT_NE(h, -1);
  // A success clears only the last error. Class, action and locus keep describing the failed open
  // until the next failure replaces them, as the bad access code does below.
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_error_class(), 8);
  EXPECT_EQ(file_error_action(), 3);
  EXPECT_EQ(file_error_locus(), 2);
  EXPECT_EQ(file_open(dir.file("A").c_str(), 0x43), -1);  // bad access code
  EXPECT_EQ(file_last_error(), kErrBadAccessCode);
  EXPECT_EQ(file_error_class(), 7);
  EXPECT_EQ(file_error_action(), 4);
  EXPECT_EQ(file_error_locus(), 1);
}

TEST_F(FileOpsPosix, SameFile) {
  FileHandle a = with("A", "");
  FileHandle b = with("B", "");
  // Only "A" was written, so the lookup must ignore case for this to open it. The two opens are
  // separate, and file_same must compare the files behind them.
  FileHandle a2 = open("a");
  EXPECT_TRUE(file_same(a, a2));
  EXPECT_FALSE(file_same(a, b));
}

// The hook: what it is called with and what its answer does.
TEST_F(FileOpsPosix, HookSetAndGet) {
  EXPECT_EQ(file_get_error_hook(), nullptr);
  // Setting a hook returns the one it replaces, so a caller can put that back later.
  EXPECT_EQ(file_set_error_hook(recording_hook), nullptr);
  EXPECT_EQ(file_get_error_hook(), recording_hook);
  EXPECT_EQ(file_set_error_hook(nullptr), recording_hook);
  EXPECT_EQ(file_get_error_hook(), nullptr);
}

TEST_F(FileOpsPosix, OpenAsksTheHookWithKindZero) {
  const std::string name = dir.file("MISSING");
  // The recorder is global and the fixture does not clear it, so calls and answers left by another
  // test are dropped here.
  HookRecorder& r = hook_recorder = {};
  EXPECT_EQ(file_open(name.c_str(), 0), -1);  // no hook: one attempt
  EXPECT_TRUE(r.calls.empty());

  file_set_error_hook(recording_hook);
  // An answer of 1 asks for another attempt and 0 gives up: fail, 1, fail, 0 makes two calls.
  r.answers = {1, 0};
  EXPECT_EQ(file_open(name.c_str(), 0), -1);
  ASSERT_EQ(r.calls.size(), 2u);
  for (const auto& c : r.calls) {
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.code, kErrFileNotFound);
    EXPECT_EQ(c.name, name);
  }
  EXPECT_EQ(file_last_error(), kErrFileNotFound);

  // A retry that finds the file: last_code 0, the extended fields still tell
  // of the failure before it.
  r.calls.clear();
  r.answers = {1};
  // The file appears while the hook runs, between the failed attempt and the retry, so the second
  // attempt succeeds after a single call.
  r.before_answer = [&name] { write_file(name, "late"); };
  FileHandle h = file_open(name.c_str(), 0);
  // The function refers to the local name, while the recorder outlives this test; it must not stay
  // behind.
  r.before_answer = nullptr;
  EXPECT_NE(h, -1);
  // This handle came from file_open directly and not from the fixture's open, so it is listed by
  // hand for TearDown to close.
  opened.push_back(h);
  EXPECT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_error_class(), 8);
}

TEST_F(FileOpsPosix, ConsultHookRecordsFirstAndPassesTheCodeAsGiven) {
  HookRecorder& r = hook_recorder = {};
  r.answers = {7};
  file_set_error_hook(recording_hook);
  // This sets the host's failure apart from the 77 passed below, so the test can tell which code
  // goes to the hook and which is recorded.
  file_close(-1);  // the host's last failure is now a bad handle
  EXPECT_EQ(file_consult_hook(2, 77, "N"), 7);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].kind, 2);
  EXPECT_EQ(r.calls[0].code, 77);
  EXPECT_EQ(r.calls[0].name, "N");
  EXPECT_EQ(file_last_error(), kErrBadHandle);  // the extended code, not 77
  // The 99 does not come back either: the host's last failure takes its place.
  EXPECT_EQ(file_record_error(99), kErrBadHandle);
  file_set_error_hook(nullptr);
  // With no hook set, the answer is 0, the same one that ends the attempts in the test above.
  EXPECT_EQ(file_consult_hook(0, 77, "N"), 0);
}

}  // namespace
}  // namespace ravelog
