// The rules every host shares: the extended error of each code, which
// entries a search finds, wildcard patterns and the search result's bytes.
#include "host/dos_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace ravelog {
namespace {

TEST(DosRules, ExtendedErrorOfEachCode) {
  const ExtendedError cases[] = {
      {1, 7, 4, 1},   {2, 8, 3, 2},   {3, 8, 3, 2},   {4, 1, 4, 1},   {5, 3, 3, 2},
      {6, 7, 4, 1},   {8, 1, 4, 5},   {12, 7, 4, 1},  {18, 8, 3, 2},  {29, 11, 7, 2},
      {30, 11, 7, 2}, {31, 13, 5, 2}, {32, 10, 2, 2}, {80, 12, 3, 2}, {256, 12, 3, 2}, {257, 3, 3, 2},
      {77, 13, 5, 1},
  };
  for (const ExtendedError& c : cases) {
    ExtendedError e = dos_extended(c.code);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.error_class, c.error_class) << c.code;
    EXPECT_EQ(e.action, c.action) << c.code;
    EXPECT_EQ(e.locus, c.locus) << c.code;
  }
}

TEST(DosRules, WhatASearchFinds) {
  EXPECT_TRUE(dos_search_finds(kAttrArchive | kAttrReadOnly, 0));
  EXPECT_FALSE(dos_search_finds(kAttrHidden, 0));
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
  for (const auto& c : cases)
    EXPECT_EQ(dos_pattern_matches(c.pattern, std::strlen(c.pattern), c.name), c.matches)
        << c.pattern << " " << c.name;
}

TEST(DosRules, SeekTargets) {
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
    if (c.code == 0) {
      EXPECT_EQ(target, c.target);
    }
  }
}

TEST(DosRules, ResultBytes) {
  std::uint8_t area[kFindResultBytes + 1];
  std::memset(area, 0xEE, sizeof area);
  dos_result_write(area, "longername.txt", 0x21, DosMoment{1996, 3, 14, 9, 5, 7}, 0x123456789ULL);
  EXPECT_EQ(area[kFindResultBytes], 0xEE);  // nothing past the 43 bytes
  EXPECT_EQ(area[21], 0x21);
  EXPECT_EQ(area[22] | area[23] << 8, 9 << 11 | 5 << 5 | 3);
  EXPECT_EQ(area[24] | area[25] << 8, 16 << 9 | 3 << 5 | 14);
  EXPECT_EQ(area[26] | area[27] << 8 | area[28] << 16 | area[29] << 24, 0xFFFFFFFF);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area + 30)), "LONGERNAME.T");
  dos_result_write(area, "x", 0, DosMoment{1970, 1, 1, 0, 0, 0}, 5);
  EXPECT_EQ(area[24] | area[25] << 8, 0 << 9 | 1 << 5 | 1);
  dos_result_write(area, "x", 0, DosMoment{2200, 1, 1, 0, 0, 0}, 5);
  EXPECT_EQ(area[24] | area[25] << 8, 127 << 9 | 12 << 5 | 31);
}

}  // namespace
}  // namespace ravelog
