// The rules every host shares: the extended error of each code, which
// entries a search finds, wildcard patterns and the search result's bytes.
#include "host/dos_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/run_process.h"

namespace ravelog {
namespace {

// What a failure's code answers, by what the failure means: its class
// (what went wrong), the action a program is to take, and where it lies.
TEST(DosRules, ExtendedErrorOfEachCode) {
  // Rows are grouped by meaning, so codes that share one answer stand together. The last row holds
  // codes absent from the table, which get the fallback; it differs from the general failure only
  // in its locus, 1 instead of 2.
  const struct {
    const char* meaning;
    std::vector<std::uint16_t> codes;
    std::uint8_t error_class, action, locus;
  } meanings[] = {
      {"not found: enter it again; on the disk",
       {kErrFileNotFound, kErrPathNotFound, kErrNoMoreFiles}, 8, 3, 2},
      {"a request the program got wrong: clean up and stop",
       {kErrBadFunction, kErrBadHandle, kErrBadAccessCode}, 7, 4, 1},
      {"no handle left", {kErrNoHandles}, 1, 4, 1},
      {"no memory left; in memory", {kErrNoMemory}, 1, 4, 5},
      {"not allowed: enter it again", {kErrAccessDenied, kErrHiddenName}, 3, 3, 2},
      {"the disk failed: try again once the user has seen to it", {kErrWriteFault, kErrReadFault},
       11, 7, 2},
      {"a failure of no known kind: stop at once", {kErrGeneralFailure}, 13, 5, 2},
      {"held by another: try again after a while", {kErrSharing}, 10, 2, 2},
      {"the name is taken, or names more than one: enter it again",
       {kErrFileExists, kErrAmbiguousName}, 12, 3, 2},
      {"a code with no meaning here: unknown, stop at once; anywhere", {7, 77, 255, 1000}, 13, 5, 1},
  };
  for (const auto& m : meanings) {
    for (std::uint16_t code : m.codes) {
      ExtendedError e = dos_extended(code);
      EXPECT_EQ(e.code, code) << m.meaning;
      EXPECT_EQ(e.error_class, m.error_class) << code << " " << m.meaning;
      EXPECT_EQ(e.action, m.action) << code << " " << m.meaning;
      EXPECT_EQ(e.locus, m.locus) << code << " " << m.meaning;
    }
  }
}

// And what the host answers after real failures of those kinds.
TEST(DosRules, TheHostsLastFailureAnswersAsItsCode) {
  // The directory starts without either name. In the second case NODIR itself is missing, which
  // must be told apart from a missing file in a directory that exists.
  testing::TempDir dir;
  const Host& host = host_native();
  FileHandle handle = 0;
  const struct {
    std::string name;
    std::uint16_t code;
    std::uint8_t error_class;
  } opens[] = {
      {dir.file("MISSING.LOG"), kErrFileNotFound, 8},
      {dir.file("NODIR/X.LOG"), kErrPathNotFound, 8},
  };
  for (const auto& o : opens) {
    EXPECT_EQ(host.open(o.name.c_str(), 0, &handle), o.code) << o.name;
    // Asked straight after the failure it describes, since the next failing call replaces the
    // answer; the second round relies on that.
    const ExtendedError e = host.extended_error();
    EXPECT_EQ(e.code, o.code) << o.name;
    EXPECT_EQ(e.error_class, o.error_class) << o.name;
    EXPECT_EQ(e.action, 3) << o.name;
    EXPECT_EQ(e.locus, 2) << o.name;
  }
  // 4000 stands for a handle that was never opened. The close must both return the code and leave
  // it as the last failure, with the details the table gives.
  EXPECT_EQ(host.close(4000), kErrBadHandle);
  const ExtendedError e = host.extended_error();
  EXPECT_EQ(e.code, kErrBadHandle);
  EXPECT_EQ(e.error_class, 7);
  EXPECT_EQ(e.action, 4);
  EXPECT_EQ(e.locus, 1);
}

TEST(DosRules, WhatASearchFinds) {
  EXPECT_TRUE(dos_search_finds(kAttrArchive | kAttrReadOnly, 0));
  EXPECT_FALSE(dos_search_finds(kAttrHidden, 0));
  // Asking for one special bit does not open the others: the system bit is still unasked here,
  // while the archive bit plays no part. The next line asks for both bits and finds the entry.
  EXPECT_FALSE(dos_search_finds(kAttrSystem | kAttrArchive, kAttrHidden));
  EXPECT_TRUE(dos_search_finds(kAttrSystem | kAttrHidden, kAttrSystem | kAttrHidden));
  EXPECT_FALSE(dos_search_finds(kAttrDirectory, 0));
  EXPECT_TRUE(dos_search_finds(kAttrDirectory, kAttrDirectory));
}

TEST(DosRules, Patterns) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "anything", true},   {"*.*", "noext", true},      {"*.LOG", "a.log", true},
      {"*.LOG", "a.log.txt", false}, {"A?C", "abc", true},      {"A?C", "ac", false},
      {"*", "", true},             {"", "", true},              {"", "a", false},
      {"a*b*c", "aXXbYYc", true},  {"a*b*c", "aXXbYY", false},  {"\xC4\x85*", "\xC4\x84x", false},
      {"caf\x82", "CAF\x82", true},
  };
  // The cases cover the ends of the matching as well as its middle: `*` matches an empty name
  // because trailing stars are skipped, `?` must take a byte, so A?C fails on "ac", and *.LOG
  // fails on "a.log.txt" because the pattern has to reach the end of the name. Bytes above 0x7F
  // are compared exactly, so \x85 and \x84 differ.
  for (const auto& c : cases)
    EXPECT_EQ(dos_pattern_matches(c.pattern, std::strlen(c.pattern), c.name), c.matches)
        << c.pattern << " " << c.name;
}

TEST(DosRules, SeekTargets) {
  // The position and the end differ (50 and 90), so a mixed-up origin shows in the target: 50 -
  // 331 gives -281 and 90 - 100 gives -10. The last two rows step just past either end of the
  // 64-bit range and must be refused, not wrapped.
  const struct {
    std::uint8_t origin;
    FilePos position, end, offset;
    std::uint16_t code;
    FilePos target;
  } cases[] = {
      {0, 50, 90, 7, 0, 7},
      {1, 50, 90, -331, 0, -281},  // before the start is taken
      {2, 50, 90, 0, 0, 90},
      {2, 50, 90, -100, 0, -10},
      {3, 50, 90, 0, kErrBadFunction, 0},
      {1, INT64_MAX, 0, 1, kErrBadFunction, 0},
      {1, INT64_MIN, 0, -1, kErrBadFunction, 0},
  };
  for (const auto& c : cases) {
    FilePos target = 0;
    EXPECT_EQ(dos_seek_target(c.origin, c.position, c.end, c.offset, &target), c.code);
    // The target means something only on success; after an overflow it holds a wrapped value.
    if (c.code == 0) {
      EXPECT_EQ(target, c.target);
    }
  }
}

TEST(DosRules, ResultBytes) {
  std::uint8_t area[kFindResultBytes + 1];
  // The fill makes untouched bytes visible: the extra last byte must keep it, while bytes inside
  // the result must lose it.
  std::memset(area, 0xEE, sizeof area);
  dos_result_write(area, "longername.txt", 0x21, DosMoment{1996, 3, 14, 9, 5, 7}, 0x123456789ULL);
  EXPECT_EQ(area[kFindResultBytes], 0xEE);  // nothing past the 43 bytes
  EXPECT_EQ(area[21], 0x21);
  // Seconds are held in steps of two, so 7 is stored as 3 and reads back as 6.
  EXPECT_EQ(area[22] | area[23] << 8, 9 << 11 | 5 << 5 | 3);
  EXPECT_EQ(area[24] | area[25] << 8, 16 << 9 | 3 << 5 | 14);
  // The size needs 33 bits; cutting it to 32 would give 0x23456789, so the largest value is
  // expected instead.
  EXPECT_EQ(area[26] | area[27] << 8 | area[28] << 16 | area[29] << 24, 0xFFFFFFFF);
  // The 14-byte name is cut to 12, filling bytes 30 to 41. Reading it as a string also proves that
  // byte 42 was cleared, or the text would run on into the fill.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area + 30)), "LONGERNAME.T");
  dos_result_write(area, "x", 0, DosMoment{1970, 1, 1, 0, 0, 0}, 5);
  // 1970 is held as 1 January 1980, whose year field is 0.
  EXPECT_EQ(area[24] | area[25] << 8, 0 << 9 | 1 << 5 | 1);
  dos_result_write(area, "x", 0, DosMoment{2200, 1, 1, 0, 0, 0}, 5);
  // The whole moment is replaced, not just the year: 1 January 2200 becomes 31 December 2107, the
  // latest day that fits.
  EXPECT_EQ(area[24] | area[25] << 8, 127 << 9 | 12 << 5 | 31);
}

}  // namespace
}  // namespace ravelog
