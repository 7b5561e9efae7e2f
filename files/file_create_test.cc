// Creation, existence tests and tokens, on real files in a temporary folder.
#include "files/file_create.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "files/file_ops.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::read_file;
using ravelog::testing::TempDir;
using ravelog::testing::write_file;

// The '#' fill replaces whatever the stack held, so a result that token_get leaves without its NUL
// shows up as extra '#' bytes instead of passing by luck.
std::string token(const char* text, const char* delimiters, std::int16_t n) {
  char out[64];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(token_get(text, delimiters, n, out), out);
  return out;
}

// Tokens count from 1 and a run of delimiters separates only once, so 2 gives Q despite the ";;"
// before it. -2 means the last token, not the second from the end: it gives R here, and "one"
// where there is a single token. 0, -1, -3 and numbers past the end give the empty text.
TEST(TokenGet, SelectsTheNthTokenOrTheLast) {
  const char* pqr = "  P  ;; Q ,, R  ";
  // The literal with \x8a is split into pieces because a hex escape takes every hex digit after
  // it: an unsplit "\x8ab" would be read as one escape.
  const struct {
    const char* text;
    const char* delimiters;
    std::int16_t n;
    std::string expected;
  } cases[] = {
      {pqr, " ;,", 1, "P"},    {pqr, " ;,", 2, "Q"},   {pqr, " ;,", 3, "R"},
      {pqr, " ;,", -2, "R"},   {pqr, " ;,", 0, ""},    {pqr, " ;,", -1, ""},
      {pqr, " ;,", -3, ""},    {pqr, " ;,", 4, ""},    {pqr, " ;,", 32767, ""},
      {"A.LOG", nullptr, 1, "A"}, {"A.LOG", nullptr, 2, "LOG"}, {"A.LOG", nullptr, -2, "LOG"},
      {"A.LOG", "", 2, "LOG"},    // the empty text also means the default set
      {"A.LOG", " ;,", 1, "A.LOG"},
      {" ;,;; ", " ;,", 1, ""},   {" ;,;; ", " ;,", -2, ""},
      {"", nullptr, 1, ""},       {"", nullptr, -2, ""},
      {"one", nullptr, 1, "one"}, {"one", nullptr, -2, "one"},
      {"a\x8a" "b\x8d" "c\x1a" "d", nullptr, -2, "d"},
      {"x\x80y", nullptr, 1, "x\x80y"},  // bytes above 7Fh are not delimiters
      {"a b", "b", 1, "a "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(token(c.text, c.delimiters, c.n), c.expected)
        << "'" << c.text << "' n=" << c.n;
  }
}

TEST(TokenGet, DefaultSetIsExactlyTheTwentyFiveDelimiters) {
  // The same set serves as the measure for all the bytes below, so its size is checked first,
  // against a character lost or doubled in the literal.
  const std::string set(" .,-\t\n\r\x8a\x8d!?/;:()^#&%+*\"'\x1a");
  ASSERT_EQ(set.size(), 25u);
  // Starts at 1 because a 0 byte would end the text. With '.' the text is "a.b" and the first
  // token "a"; with 80h the three bytes come back as one token.
  for (int c = 1; c < 256; ++c) {
    char text[4] = {'a', static_cast<char>(c), 'b', '\0'};
    bool delimiter = set.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(token(text, nullptr, 1), delimiter ? "a" : std::string(text)) << c;
  }
}

class FileCreate : public ::testing::Test {
 protected:
  // The last error code outlives the call that set it, so it is reset on both sides of a test:
  // none inherits a code or leaves one behind.
  void SetUp() override { file_error_state_reset(); }
  void TearDown() override { file_error_state_reset(); }
  std::string path(const std::string& name) const { return dir.file(name); }
  TempDir dir;
};

// With mask 0 a read-only file still counts as normal, while a folder, a dot file and a fifo do
// not. The names are asked for in upper case, so the search must also ignore case.
TEST_F(FileCreate, ListExistsForNormalFilesOnly) {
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

// The answer is 1 only when every name in the list is found, wherever the missing one stands.
// Delimiters may be repeated, mixed, or put at either end.
TEST_F(FileCreate, ListOfSeveralNames) {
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
  // The order of the cases matters: the check after the loop reads the code left by the last one,
  // whose folder does not exist. A case added after it would change that code.
  for (const auto& t : cases) EXPECT_EQ(file_list_exists(t.list.c_str(), 0), t.expected) << t.list;
  EXPECT_EQ(file_last_error(), kErrPathNotFound);  // the extended code of the failed search
}

TEST_F(FileCreate, ListWithoutANameMakesNoRequest) {
  file_close(-1);
  // The code is set once, before the loop, and must survive all three lists: without a name no
  // search starts, so nothing clears it.
  for (const char* list : {"", " ", " ;,; ,"}) {
    EXPECT_EQ(file_list_exists(list, 0), 0) << "'" << list << "'";
    EXPECT_EQ(file_last_error(), kErrBadHandle);  // untouched
  }
}

TEST_F(FileCreate, ListNameLongerThanTheBufferMatchesNothing) {
  // As many characters as the buffer has bytes, which leaves no room for the NUL. Unlike a list
  // without names, this one does clear the earlier code.
  std::string list = std::string(kListNameBytes, 'x');
  file_close(-1);
  EXPECT_EQ(file_list_exists(list.c_str(), 0), 0);
  EXPECT_EQ(file_last_error(), 0);
}

// The result alone does not tell why it is 0. NORMAL with 0x10 gives 0 unsettled, as the entry is
// there but lacks the attribute asked for; ABSENT gives 0 settled. file_create relies on that
// difference on hosts before version 3, where only a settled 0 lets it create the file. With the
// negative masks tried here NORMAL is found, but the folder and the dot file are not.
TEST_F(FileCreate, ExistsWithMasks) {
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
    // Starts as the opposite of what is expected, so a call that never sets it fails.
    bool settled = !c.settled;
    EXPECT_EQ(file_exists(path(c.name).c_str(), c.mask, &settled), c.expected)
        << c.name << " " << c.mask;
    EXPECT_EQ(settled, c.settled) << c.name << " " << c.mask;
    EXPECT_EQ(file_last_error(), 0) << c.name << " " << c.mask;
  }
  // A failed search is unsettled too; the error code, 0 in every row above, is what sets it apart.
  bool settled = true;
  EXPECT_EQ(file_exists(path("nodir/x").c_str(), 0, &settled), 0);
  EXPECT_FALSE(settled);
  EXPECT_EQ(file_last_error(), kErrPathNotFound);
  EXPECT_EQ(file_error_class(), 8);
}

TEST_F(FileCreate, TransferAddressIsTheCallersAfterwards) {
  write_file(path("A"), "");
  std::uint8_t mine[kFindResultBytes];
  // A known pattern, so that a search result written into the caller's area shows.
  std::memset(mine, 0x5A, sizeof mine);
  const Host& h = host();
  std::uint8_t* before = h.get_dta();
  h.set_dta(mine);
  // Found, missing and failing searches each have to put the area back, the failing one included.
  for (const std::string& name : {path("A"), path("MISSING"), path("nodir/A")}) {
    file_exists(name.c_str(), 0);
    EXPECT_EQ(h.get_dta(), mine) << name;
  }
  for (std::uint8_t b : mine) EXPECT_EQ(b, 0x5A);
  // The pair does not nest: the first restore puts the caller's area back.
  std::uint8_t* area = dta_use_private();
  // The second call must not save the private area as the caller's, or the restore below would put
  // back the wrong one.
  EXPECT_EQ(h.get_dta(), area);
  EXPECT_EQ(dta_use_private(), area);
  dta_restore();
  EXPECT_EQ(h.get_dta(), mine);
  // A restore with nothing installed leaves the current area alone.
  dta_restore();
  EXPECT_EQ(h.get_dta(), mine);
  // mine is on the stack, so the host must not keep its address once the test returns.
  h.set_dta(before);
}

TEST_F(FileCreate, CreateOnlyWhatIsNew) {
  write_file(path("old.log"), "kept");
  mkdir(path("Sub").c_str(), 0755);
  const struct {
    std::string name;
    std::uint16_t code;
  } cases[] = {
      {"old.log", kErrFileExists},
      {"OLD.LOG", kErrFileExists},  // any case variant
      {"SUB", kErrFileExists},
      {"nodir/NEW.LOG", kErrPathNotFound},
  };
  // file_create returns -1 only after the hook has answered 0; any other answer would make it try
  // again.
  for (const auto& c : cases) {
    EXPECT_EQ(file_create(path(c.name).c_str(), 0), -1) << c.name;
    EXPECT_EQ(file_last_error(), c.code) << c.name;
  }
  EXPECT_EQ(read_file(path("old.log")), "kept");

  // The folder is found in another case than it was made in, and the code left by the last refusal
  // must be gone.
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
  struct stat st;
  ASSERT_EQ(stat(path("RO.LOG").c_str(), &st), 0);
  // No write bit may be set for owner, group or others.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(file_open(path("RO.LOG").c_str(), 0x42), -1);
  EXPECT_EQ(file_last_error(), kErrAccessDenied);
}

}  // namespace
}  // namespace ravelog
