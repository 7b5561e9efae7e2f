// Creation, on real files in a temporary folder.
#include "files/file_create.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "files/file_ops.h"
#include "files/file_test_support.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::write_file;

using FileCreatePosix = FileTest;

TEST_F(FileCreatePosix, CreateOnlyWhatIsNew) {
  write_file(path("old.log"), "kept");
  mkdir(path("Sub").c_str(), 0755);
  // The folder Sub holds its name against a file just as old.log does, so SUB gives the same code.
  const struct {
    std::string name;
    std::uint16_t code;
  } cases[] = {
      {"old.log", kErrFileExists},
      {"OLD.LOG", kErrFileExists},  // any case variant
      {"SUB", kErrFileExists},
      {"nodir/NEW.LOG", kErrPathNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_create(path(c.name).c_str(), 0), -1) << c.name;
    EXPECT_EQ(file_last_error(), c.code) << c.name;
  }
  // A refused creation must not have emptied the file it met.
  EXPECT_EQ(read_file(path("old.log")), "kept");

  // The last refusal left kErrPathNotFound behind; the attempt clears it first, so a success reads
  // 0. The path says sub and finds Sub.
  FileHandle h = file_create(path("sub/NEW.LOG").c_str(), 0);
  ASSERT_NE(h, -1);
  EXPECT_EQ(file_last_error(), 0);
  EXPECT_EQ(file_tell(h), 0);
  EXPECT_EQ(file_write_text(h, "x"), 1);
  file_close(h);
  EXPECT_EQ(read_file(path("Sub/NEW.LOG")), "x");

  h = file_create(path("RO.LOG").c_str(), kAttrReadOnly);
  ASSERT_NE(h, -1);
  file_close(h);
  // The attribute has to reach the file itself: no write bit for anyone, and a later open with
  // 0x42 refused.
  struct stat st;
  ASSERT_EQ(stat(path("RO.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(file_open(path("RO.LOG").c_str(), 0x42), -1);
  EXPECT_EQ(file_last_error(), kErrAccessDenied);
}

}  // namespace
}  // namespace ravelog
