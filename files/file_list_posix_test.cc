// Lists of names, on real files in a temporary folder.
#include "files/file_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "files/file_ops.h"
#include "files/file_test_support.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::write_file;

using FileListPosix = FileTest;

// With mask 0, a directory, a hidden file and a FIFO are left out by the search itself. It then
// reports that there are no more files, which file_exists takes as an answer, so the code is 0 for
// excluded and absent names alike.
TEST_F(FileListPosix, ListExistsForNormalFilesOnly) {
  write_file(path("normal"), "");
  write_file(path("ro"), "");
  chmod(path("ro").c_str(), 0444);
  write_file(path(".hidden"), "");
  mkdir(path("dir").c_str(), 0755);
  mkfifo(path("fifo").c_str(), 0644);
  const struct {
    std::string name;
    std::int16_t expected;
  } cases[] = {
      {"NORMAL", 1}, {"RO", 1}, {"DIR", 0}, {".HIDDEN", 0}, {"FIFO", 0}, {"ABSENT", 0},
  };
  for (const auto& c : cases) {
    file_close(-1);  // a code that the test must clear
    EXPECT_EQ(file_list_exists(path(c.name).c_str(), 0), c.expected) << c.name;
    EXPECT_EQ(file_last_error(), 0) << c.name;
  }
}

TEST_F(FileListPosix, ListOfSeveralNames) {
  write_file(path("A.LOG"), "");
  write_file(path("B.LOG"), "");
  const std::string a = path("A.LOG"), b = path("B.LOG"), c = path("C.LOG");
  const struct {
    std::string list;
    std::int16_t expected;
  } cases[] = {
      {a + ";" + b, 1},
      {a + "," + b, 1},
      {a + "   " + b, 1},
      {" ;" + a + ";;, " + b + " ,", 1},
      {a + ";" + c, 0},
      {c + ";" + a, 0},
      {a + ";" + path("nodir/x"), 0},
  };
  // The row with the missing folder has to stay last. A merely absent name leaves 0, and each
  // lookup clears the code, so a later row would wipe out the one checked below.
  for (const auto& t : cases) EXPECT_EQ(file_list_exists(t.list.c_str(), 0), t.expected) << t.list;
  EXPECT_EQ(file_last_error(), kErrPathNotFound);  // the extended code of the failed search
}

// No first name is found, so the function returns before it reaches file_exists, where the code
// would have been cleared.
TEST_F(FileListPosix, ListWithoutANameMakesNoRequest) {
  file_close(-1);
  for (const char* list : {"", " ", " ;,; ,"}) {
    EXPECT_EQ(file_list_exists(list, 0), 0) << "'" << list << "'";
    EXPECT_EQ(file_last_error(), kErrBadHandle);  // untouched
  }
}

TEST_F(FileListPosix, ListNameLongerThanTheBufferMatchesNothing) {
  // This is the shortest length refused: the buffer has 8192 bytes and the NUL needs one, so 8191
  // characters would still be looked up.
  std::string list = std::string(kListNameBytes, 'x');
  file_close(-1);
  EXPECT_EQ(file_list_exists(list.c_str(), 0), 0);
  EXPECT_EQ(file_last_error(), 0);
}

}  // namespace
}  // namespace ravelog
