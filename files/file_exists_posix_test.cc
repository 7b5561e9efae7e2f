// Existence tests with their masks, on real files in a temporary folder.
#include "files/file_exists.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "files/dta.h"
#include "files/file_ops.h"
#include "files/file_test_support.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::write_file;

using FileExistsPosix = FileTest;

TEST_F(FileExistsPosix, ExistsWithMasks) {
  write_file(path("normal"), "");
  write_file(path(".hidden"), "");
  mkdir(path("dir").c_str(), 0755);
  mkfifo(path("fifo").c_str(), 0644);
  const struct {
    std::string name;
    std::int16_t mask;
    std::int16_t expected;
    bool settled;
  } cases[] = {
      {"NORMAL", 0, 1, true},       {"DIR", 0x10, 1, true},     {"NORMAL", 0x10, 0, false},
      {".HIDDEN", 0x12, 1, true},   {"DIR", 0x12, 1, true},     {"NORMAL", 0x12, 0, false},
      {"NORMAL", -1, 1, true},      {"DIR", -5, 0, true},       {".HIDDEN", -32768, 0, true},
      {"NORMAL", 0x80, 0, false},   {"NORMAL", 0xA0, 1, true},  {"NORMAL", 0x20, 1, true},
      {"FIFO", 0x04, 1, true},      {"FIFO", 0x80, 0, true},    {"ABSENT", 0x3F, 0, true},
      {"N*", 0, 1, true},           {"*.*", 0x10, 1, true},     {"?ORMAL", 0x02, 0, false},
  };
  for (const auto& c : cases) {
    bool settled = !c.settled;
    EXPECT_EQ(file_exists(path(c.name).c_str(), c.mask, &settled), c.expected)
        << c.name << " " << c.mask;
    EXPECT_EQ(settled, c.settled) << c.name << " " << c.mask;
    EXPECT_EQ(file_last_error(), 0) << c.name << " " << c.mask;
  }
  bool settled = true;
  EXPECT_EQ(file_exists(path("nodir/x").c_str(), 0, &settled), 0);
  EXPECT_FALSE(settled);
  EXPECT_EQ(file_last_error(), kErrPathNotFound);
  EXPECT_EQ(file_error_class(), 8);
}

// The run reads only the attributes of a search's result, so the search
// leaves the time and date at their lowest (1 January 1980, 00:00:00) and
// the time zone unread.
TEST_F(FileExistsPosix, LeavesTheMomentOut) {
  write_file(path("normal"), "");
  ASSERT_EQ(file_exists(path("normal").c_str(), 0), 1);
  const std::uint8_t* area = dta_use_private();  // the last search's result is still there
  dta_restore();
  EXPECT_EQ(area[21], 0x20);
  EXPECT_EQ(area[22] | area[23] << 8, 0);
  EXPECT_EQ(area[24] | area[25] << 8, 1 << 5 | 1);
}

}  // namespace
}  // namespace ravelog
