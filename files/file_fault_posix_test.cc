// The file services where real files cannot show the case: a full disk,
// failing transfers, DOS before 3, a hook that asks for retries, and the
// number of requests each operation makes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_create.h"
#include "files/file_exists.h"
#include "files/file_list.h"
#include "files/file_ops.h"
#include "files/file_test_support.h"
#include "files/token.h"
#include "testing/host_fault.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;

using FileFaultPosix = FileTest;

// The disk takes 12 bytes in all, and the writes use them up as 5, 5 and 2. A short write shows
// only in the result: the text write returns the count, while the line write turns anything less
// than the whole line into 0. No code is recorded in either case, because the request itself
// succeeded.
TEST_F(FileFaultPosix, FullDiskGivesShortWritesNotFailures) {
  FileHandle h = with("OUT", "");
  install("disk_bytes=12");
  EXPECT_EQ(file_write_text(h, "abcde"), 5);
  char line[] = "fgh\0#";
  EXPECT_EQ(file_write_line(h, line), 1);  // 5 of the 7 bytes left
  EXPECT_EQ(file_last_error(), 0);
  char rest[] = "ijklm\0#";
  EXPECT_EQ(file_write_line(h, rest), 0);  // 2 of its 7 bytes fit
  EXPECT_EQ(file_last_error(), 0);
  // The line end was written over the NUL and the '#' behind it, so all eight bytes of the array
  // are compared, to show that both came back although the write was short.
  EXPECT_EQ(std::string(rest, 8), std::string("ijklm\0#\0", 8));
  EXPECT_EQ(file_write_text(h, "nop"), 0);  // nothing fits
  EXPECT_EQ(file_write_byte(h, 'q'), 0);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_truncate(h), 1);  // a write of nothing still cuts
  // Exactly 12 bytes: the first text, the whole second line with its CR LF, and the two letters of
  // the third that still fitted.
  EXPECT_EQ(read_file(dir.file("OUT")), "abcdefgh\r\nij");
}

// The second read and the first write are made to fail. Each operation clears last_code when it
// starts, but class, action and locus are overwritten only when another failure is recorded, so
// they outlive the successes in between.
TEST_F(FileFaultPosix, FailedTransfersKeepTheExtendedFieldsAfterASuccess) {
  FileHandle h = with("IN", std::string("\x01\x00\x02\x00\x03\x00", 6));
  install("read_fail_nth=2,write_fail_nth=1");
  EXPECT_EQ(file_read_word(h), 1);
  EXPECT_EQ(file_read_word(h), 0);
  EXPECT_EQ(file_last_error(), kErrReadFault);
  EXPECT_EQ(file_error_class(), 11);
  EXPECT_EQ(file_error_action(), 7);
  EXPECT_EQ(file_error_locus(), 2);
  EXPECT_EQ(file_read_word(h), 2);  // the failed read moved nothing
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_error_class(), 11);
  EXPECT_EQ(file_error_action(), 7);
  EXPECT_EQ(file_error_locus(), 2);

  // The literal's own closing NUL gives the array a fifth byte. The CR goes over the NUL at index
  // 2 and the LF over the '!' at index 3, and both must be back even though the write failed.
  char line[] = "xy\0!";
  EXPECT_EQ(file_write_line(h, line), 0);
  EXPECT_EQ(file_last_error(), kErrWriteFault);
  EXPECT_EQ(std::string(line, 5), std::string("xy\0!\0", 5));
  EXPECT_EQ(file_write_text(h, "z"), 1);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_error_class(), 11);
}

// A read fails when its range takes in offset 4, wherever it starts: bytes 0 to 3 pass, 4 to 7
// fail, 3 to 6 fail, and 5 onward pass. The relative seek by -1 relies on the failed read having
// left the position at 4.
TEST_F(FileFaultPosix, ReadsFailOverABadSpot) {
  FileHandle h = with("IN", "abcdefgh");
  install("read_fail_at=4");
  char buf[8];
  EXPECT_STREQ(file_read_block(h, buf, 4), "abcd");
  EXPECT_STREQ(file_read_block(h, buf, 4), "");
  EXPECT_EQ(file_last_error(), kErrReadFault);
  file_seek(h, -1, 1);
  EXPECT_STREQ(file_read_block(h, buf, 4), "");  // covers the spot from before it
  file_seek(h, 5, 0);
  EXPECT_STREQ(file_read_block(h, buf, 4), "fgh");  // past the spot
  EXPECT_EQ(file_last_error(), 0);
  // The position is 8 here, so this moves to -92. Reading before the start finds nothing but is no
  // failure, so the word is 0 and no code is recorded.
  file_seek(h, -100, 1);
  EXPECT_EQ(file_read_word(h), 0);
  EXPECT_EQ(file_last_error(), 0);
}

// A read that fails partway: the byte count hands over what lay in front of
// the bad spot, the word and text reads give their failure results as ever.
TEST_F(FileFaultPosix, ReadThatFailsPartwayKeepsTheBytesInFront) {
  // Here offsets 4 and 5 are bad, and a read that runs into them first delivers what lies before
  // them.
  FileHandle h = with("IN", "abcdefgh");
  install("read_bad_at=4,read_bad_bytes=2");
  char buf[9] = {};
  // Starts at a value that no outcome here gives, so the 4 checked below must have been stored by
  // the call.
  std::uint32_t in_front = 99;
  EXPECT_EQ(file_read_bytes(h, buf, 8, &in_front), -1);
  EXPECT_EQ(file_last_error(), kErrReadFault);
  EXPECT_EQ(in_front, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(file_tell(h), 4);
  // The position now stands on the bad spot itself, so nothing lies in front and the count is 0.
  // The call after this one leaves the count argument out, which has to work on a failure too.
  EXPECT_EQ(file_read_bytes(h, buf, 8, &in_front), -1);
  EXPECT_EQ(in_front, 0u);
  EXPECT_EQ(file_read_bytes(h, buf, 2), -1);
  file_seek(h, 6, 0);
  // A success also stores 0 through in_front: the 2 bytes read are told by the return value, and
  // the extra count speaks only of a read that failed partway.
  EXPECT_EQ(file_read_bytes(h, buf, 8, &in_front), 2);
  EXPECT_EQ(in_front, 0u);
  file_seek(h, 0, 0);
  // file_read_block drops the partial count on a failure and puts its NUL at index 0, so the four
  // good bytes never show as text.
  EXPECT_STREQ(file_read_block(h, buf, 8), "");
  EXPECT_EQ(file_last_error(), kErrReadFault);
  file_seek(h, 3, 0);
  // The word spans offsets 3 and 4, so one byte is read before the failure. The result is still 0
  // and not 'd', which is what a word cut short by the end of the file would give.
  EXPECT_EQ(file_read_word(h), 0);
  EXPECT_EQ(file_last_error(), kErrReadFault);
}

// With a major version below 3, file_record_error stores the code it is given and returns before
// it asks for extended information, so class, action and locus keep the zeros they start with.
TEST_F(FileFaultPosix, BeforeDosThreeTheCodeIsTheRequestsOwn) {
  install("dos_major=2");
  EXPECT_EQ(file_close(-1), 0);
  EXPECT_EQ(file_last_error(), kErrBadHandle);
  EXPECT_EQ(file_record_error(55), 55);
  EXPECT_EQ(file_last_error(), 55);
  EXPECT_EQ(file_error_class(), 0);
  EXPECT_EQ(file_error_action(), 0);
  EXPECT_EQ(file_error_locus(), 0);
  EXPECT_EQ(fault_host_counts().version, 1);  // asked once, at the first failure
  EXPECT_EQ(fault_host_counts().extended_error, 0);
}

// The major version lives in the error state and is not asked of the host at each failure, so a
// host installed later cannot change how failures are recorded.
TEST_F(FileFaultPosix, VersionIsKeptFromTheFirstFailure) {
  install("dos_major=5");
  file_close(-1);
  EXPECT_EQ(file_error_class(), 7);
  install("dos_major=2");  // too late: the error state keeps DOS 5
  // Because DOS 5 is remembered, the 55 passed in is replaced by the extended code, which here is
  // still that of the failed close.
  EXPECT_EQ(file_record_error(55), kErrBadHandle);
  EXPECT_EQ(fault_host_counts().version, 0);
}

// Before DOS 3 a create first searches for the name. The last two columns show how far each
// attempt came: the create request follows only when the search gives the definite answer that
// nothing matches.
TEST_F(FileFaultPosix, CreateBeforeDosThree) {
  write_file(dir.file("OLD"), "kept");
  mkdir(dir.file("Dir").c_str(), 0755);
  install("dos_major=2");
  const struct {
    std::string name;
    std::uint16_t attributes;
    std::uint16_t code;
    int find_first, create;  // requests made
  } cases[] = {
      {"OLD", 0, kErrFileExists, 1, 0},
      {"old", 0x20, kErrFileExists, 1, 0},
      {"DIR", 0x10, kErrFileExists, 1, 0},
      {"DIR", 0, kErrAccessDenied, 1, 1},     // not found with mask 0: the create refuses
      {"OLD", 0x02, kErrFileExists, 1, 0},    // found but outside the mask
      {"nodir/NEW", 0, kErrFileNotFound, 1, 0},  // the failed search records 2
  };
  for (const auto& c : cases) {
    // This sets the remembered version back to 0, so the first failure of each case asks for it
    // again. Without it, the version count of 2 below would hold for the first case only.
    file_error_state_reset();
    install("dos_major=2");
    EXPECT_EQ(file_create(dir.file(c.name).c_str(), c.attributes), -1) << c.name;
    EXPECT_EQ(file_last_error(), c.code) << c.name;
    // The attempt asks, and so does the first failure recorded.
    EXPECT_EQ(fault_host_counts().version, 2) << c.name;
    EXPECT_EQ(fault_host_counts().find_first, c.find_first) << c.name;
    EXPECT_EQ(fault_host_counts().create, c.create) << c.name;
    EXPECT_EQ(fault_host_counts().extended_error, 0) << c.name;
  }
  // None of the refused creates may have emptied the file that was already there.
  EXPECT_EQ(read_file(dir.file("OLD")), "kept");
  EXPECT_EQ(file_error_class(), 0);

  // The host of the last case still answers as DOS 2. The search finds the name absent, which is
  // an answer and not a failure, so no code is left behind.
  FileHandle h = file_create(dir.file("NEW").c_str(), 0);
  ASSERT_NE(h, -1);
  opened.push_back(h);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(read_file(dir.file("NEW")), "");
}

// From DOS 3 on, one create request both tests for the name and makes the file, so no search goes
// before it. An existing file and a missing folder are told apart by the code of that single
// request.
TEST_F(FileFaultPosix, CreateFromDosThreeOnUsesCreateNew) {
  write_file(dir.file("OLD"), "kept");
  install("dos_major=3");
  EXPECT_EQ(file_create(dir.file("OLD").c_str(), 0), -1);
  EXPECT_EQ(file_last_error(), kErrFileExists);
  EXPECT_EQ(file_error_class(), 12);
  EXPECT_EQ(fault_host_counts().find_first, 0);
  EXPECT_EQ(fault_host_counts().create, 1);
  install("dos_major=3");
  EXPECT_EQ(file_create(dir.file("nodir/NEW").c_str(), 0), -1);
  EXPECT_EQ(file_last_error(), kErrPathNotFound);
}

// Each non-zero answer of the hook brings one more attempt, so the answers 1, 1, 0 give three
// attempts and three hook calls. With no answers prepared, the first failure is final.
TEST_F(FileFaultPosix, HookRetriesOpenAndCreate) {
  write_file(dir.file("OLD"), "");
  const std::string old_name = dir.file("OLD"), missing = dir.file("MISSING");
  const struct {
    const char* plan;
    bool create;
    const std::string* name;
    std::vector<std::int16_t> answers;
    std::int16_t kind, code;
    int attempts;
  } cases[] = {
      {"", false, &missing, {}, 0, kErrFileNotFound, 1},
      {"", false, &missing, {1, 1, 0}, 0, kErrFileNotFound, 3},
      {"", true, &old_name, {}, 2, kErrFileExists, 1},
      {"", true, &old_name, {1, 0}, 2, kErrFileExists, 2},
      {"dos_major=2", true, &old_name, {1, 0}, 2, kErrFileExists, 2},
      {"dos_major=2", false, &missing, {1, 0}, 0, kErrFileNotFound, 2},
  };
  HookRecorder& r = hook_recorder = {};
  file_set_error_hook(recording_hook);
  for (const auto& c : cases) {
    file_error_state_reset();
    // The reset above removes the hook together with the error state, so it has to be installed
    // again for each case.
    file_set_error_hook(recording_hook);
    install(c.plan);
    r.calls.clear();
    r.answers = c.answers;
    FileHandle h = c.create ? file_create(c.name->c_str(), 0) : file_open(c.name->c_str(), 0);
    EXPECT_EQ(h, -1);
    const FaultCounts& n = fault_host_counts();
    // A refused create costs one request either way: before DOS 3 the search finds the file and no
    // create follows, later the create is made without a search. The sum therefore counts the
    // attempts for both.
    int attempts = c.create ? (n.create + n.find_first) : n.open;
    EXPECT_EQ(attempts, c.attempts) << c.plan << " " << *c.name;
    ASSERT_EQ(r.calls.size(), static_cast<std::size_t>(c.attempts));
    for (const auto& call : r.calls) {
      EXPECT_EQ(call.kind, c.kind);
      EXPECT_EQ(call.code, c.code);
      EXPECT_EQ(call.name, *c.name);
    }
    EXPECT_EQ(file_last_error(), c.code);
  }

  // A hook that clears the way: the retry succeeds and leaves 0.
  file_error_state_reset();
  file_set_error_hook(recording_hook);
  install("");
  r.calls.clear();
  r.answers = {1};
  // Runs during the hook call, between the refused create and its repetition, so the second
  // attempt finds the name free.
  r.before_answer = [&old_name] { unlink(old_name.c_str()); };
  FileHandle h = file_create(old_name.c_str(), 0);
  // The recorder outlives this test, while the function refers to a local string, so it is dropped
  // before that string goes away.
  r.before_answer = nullptr;
  ASSERT_NE(h, -1);
  opened.push_back(h);
  EXPECT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(fault_host_counts().create, 2);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_error_class(), 12);  // still the failure before
}

// Sums the counters, so that a case can subtract the one it names and see whether anything else
// was requested. A kind of request missing from this sum would escape the check.
int total(const FaultCounts& c) {
  return c.open + c.create + c.close + c.seek + c.read + c.write + c.extended_error +
         c.version + c.get_dta + c.set_dta + c.find_first + c.same_file;
}

// The rows run in order on one open handle and one error state. The last two depend on that: no
// earlier row may fail, because the first recorded failure asks for the version and the extended
// information (2 others) and the next one for the extended information alone (1).
TEST_F(FileFaultPosix, OneRequestPerOperation) {
  FileHandle h = with("F", "0123456789");
  write_file(dir.file("G"), "");
  const std::string f = dir.file("F"), g = dir.file("G"), list = f + ";" + g;
  // The table holds plain function pointers, and a lambda converts to one only when it captures
  // nothing, so what the calls need is kept in statics.
  static std::string new_name;
  new_name = dir.file("NEW");
  static FileHandle handle;
  handle = h;
  static const std::string* names[] = {&f, &g, &list};
  // The array leaves room behind the text for the line end, which file_write_line puts at indexes
  // 4 and 5 for the time of the request.
  static char line[16];
  std::strcpy(line, "line");
  const struct {
    const char* what;
    void (*call)();
    // Points to the counter the row is about. The count is its expected value, and others is the
    // expected sum of the rest: 1 for open, whose file is also closed.
    int FaultCounts::*kind;
    int count, others;
  } cases[] = {
      {"seek", [] { file_seek(handle, 2, 0); }, &FaultCounts::seek, 1, 0},
      {"tell", [] { file_tell(handle); }, &FaultCounts::seek, 1, 0},
      {"seek_start", [] { file_seek_start(handle); }, &FaultCounts::seek, 1, 0},
      {"seek_end", [] { file_seek_end(handle); }, &FaultCounts::seek, 1, 0},
      {"at_start", [] { file_at_start(handle); }, &FaultCounts::seek, 1, 0},
      {"read_word", [] { file_read_word(handle); }, &FaultCounts::read, 1, 0},
      {"read_block", [] { char b[9]; file_read_block(handle, b, 8); }, &FaultCounts::read, 1, 0},
      {"write_text", [] { file_write_text(handle, "ab"); }, &FaultCounts::write, 1, 0},
      {"write_text empty", [] { file_write_text(handle, ""); }, &FaultCounts::write, 0, 0},
      {"write_line", [] { file_write_line(handle, line); }, &FaultCounts::write, 1, 0},
      {"write_byte", [] { file_write_byte(handle, 'c'); }, &FaultCounts::write, 1, 0},
      {"truncate", [] { file_truncate(handle); }, &FaultCounts::write, 1, 0},
      {"same", [] { file_same(handle, handle); }, &FaultCounts::same_file, 1, 0},
      {"exists", [] { file_exists(names[0]->c_str(), 0); }, &FaultCounts::find_first, 1, 3},
      {"list of two", [] { file_list_exists(names[2]->c_str(), 0); }, &FaultCounts::find_first, 2, 6},
      {"empty list", [] { file_list_exists(" ; ", 0); }, &FaultCounts::find_first, 0, 0},
      {"token", [] { char b[8]; token_get("a b", nullptr, 2, b); }, &FaultCounts::find_first, 0, 0},
      {"open", [] { file_close(file_open(names[1]->c_str(), 0)); }, &FaultCounts::open, 1, 1},
      {"create", [] { file_close(file_create(new_name.c_str(), 0)); }, &FaultCounts::create, 1, 2},
      // The first failure also asks for the version; every failure asks for
      // the extended information.
      {"first failure", [] { file_close(-1); }, &FaultCounts::close, 1, 2},
      {"next failure", [] { file_close(-1); }, &FaultCounts::close, 1, 1},
  };
  for (const auto& c : cases) {
    // Starts the counts afresh for the row but leaves the error state alone, so a version once
    // learned stays known.
    install("");
    c.call();
    const FaultCounts& n = fault_host_counts();
    EXPECT_EQ(n.*c.kind, c.count) << c.what;
    EXPECT_EQ(total(n) - n.*c.kind, c.others) << c.what;
  }
  // These are the counts of the last row alone, whose failure found the version already known.
  EXPECT_EQ(fault_host_counts().version, 0);
}

}  // namespace
}  // namespace ravelog
