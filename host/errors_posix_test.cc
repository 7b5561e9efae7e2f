// The extended error: the code, class, action and locus of the last
// failed request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/host_test_support.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;

TEST(ErrorsPosix, ExtendedErrorAnswersTheLastFailure) {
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

}  // namespace
}  // namespace ravelog
