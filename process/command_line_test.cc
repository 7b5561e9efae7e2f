/*
 * The splitter runs against a replaced host whose answers come from the fake_ variables, so a test
 * picks the tail, the path and the version itself. The fixture installs that host before a test
 * and puts the previous one back afterwards. Because the tail and its split are cached, both are
 * forgotten on either side of a test, and feed forgets them again for each new tail.
 */
#include "process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace ravelog {
namespace {

// A host whose command tail, program path and DOS version the test chooses.
std::string fake_tail;
std::string fake_path;
bool fake_has_path = true;
std::uint8_t fake_major = 5;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting from the native host keeps the calls that are not replaced below.
    fake = host_native();
    fake.command_tail = [](const char** chars) {
      *chars = fake_tail.data();
      return fake_tail.size();
    };
    fake.program_path = [](char* buf, std::size_t cap) {
      // The size check counts the NUL, so a path of 4,095 bytes just fits a cap of 4,096.
      if (!fake_has_path || fake_path.size() + 1 > cap) return false;
      std::copy(fake_path.begin(), fake_path.end(), buf);
      buf[fake_path.size()] = '\0';
      return true;
    };
    fake.version = [] { return DosVersion{fake_major, 0}; };
    previous = host_install(&fake);
    fake_path = "/opt/ravelog/bin/ravelog";
    fake_has_path = true;
    fake_major = 5;
    command_line_reset();
  }
  void TearDown() override {
    host_install(previous);
    command_line_reset();
  }
  // Feeds a DOS-style tail: a length, then characters (maybe a CR).
  void feed(std::size_t length, const std::string& chars) {
    fake_tail = chars;
    // A length beyond the characters is filled up with X, a shorter one cuts them: 5 with "abc\r"
    // gives "abc\rX", and 2 with "abc" gives "ab".
    fake_tail.resize(std::max(length, chars.size()), 'X');
    fake_tail.resize(length);
    command_line_reset();
  }
  std::vector<std::string> words() {
    std::vector<std::string> out;
    for (std::uint16_t n = 1; n <= arg_count(); ++n) out.push_back(arg_pointer(n));
    return out;
  }
  Host fake{};
  const Host* previous = nullptr;
};

struct SplitCase {
  std::string tail;
  std::vector<std::string> words;
};

// A quote groups only where a word starts. Inside a plain word it is an ordinary character, so
// x"my file" splits at the blank and keeps both quotes.
TEST_F(CommandLine, SplitsTheTailIntoWords) {
  const SplitCase cases[] = {
      {"", {}},
      {" \t  ", {}},
      {"in \"my file\" out", {"in", "my file", "out"}},
      {"\"unterminated x", {"unterminated x"}},
      {"\"\"", {""}},
      {"\"my file\"out", {"my file", "out"}},
      {"my\"file", {"my\"file"}},
      {"x\"my file\"", {"x\"my", "file\""}},
      {"\ta  b\t", {"a", "b"}},
      {"a \"\" b", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    feed(c.tail.size(), c.tail);
    EXPECT_EQ(words(), c.words) << "tail [" << c.tail << "]";
  }
}

TEST_F(CommandLine, LengthAndCarriageReturnBoundTheTail) {
  char buf[kTailBytes];
  const struct {
    std::size_t length;
    std::string chars;
    std::string tail;
  } cases[] = {
      {5, "abc\r", "abc"},        // a CR ends the tail early
      {2, "abc", "ab"},           // the length cuts it
      {0, "abc", ""},             // no characters at all
      {4, "  \rx", ""},           // a CR among the leading blanks: empty
      {3, "   ", ""},             // the length used up by blanks
      {7, " ab cd ", "ab cd "},   // inner and trailing blanks stay
  };
  for (const auto& c : cases) {
    feed(c.length, c.chars);
    EXPECT_EQ(std::string(command_tail(buf)), c.tail) << c.chars;
  }
}

TEST_F(CommandLine, RawTailSurvivesTheSplit) {
  feed(16, "in \"my file\" out");
  // Counting first forces the split, so the read below would show any NUL written into the cache.
  ASSERT_EQ(arg_count(), 3);
  char buf[kTailBytes];
  EXPECT_STREQ(command_tail(buf), "in \"my file\" out");
}

TEST_F(CommandLine, MissingWordsGiveEmptyTextOrNull) {
  feed(0, "");
  char buf[kArgBytes];
  // A non-empty start, so the empty text below must come from arg_copy itself.
  buf[0] = 'x';
  EXPECT_EQ(arg_count(), 0);
  EXPECT_STREQ(arg_copy(1, buf), "");
  EXPECT_EQ(arg_pointer(1), nullptr);
  // n is unsigned, so 0x8000 is 32,768 and lies above the count instead of turning negative.
  EXPECT_STREQ(arg_copy(0x8000, buf), "");
  EXPECT_STREQ(arg_copy(0xFFFF, buf), "");
  EXPECT_STREQ(arg_copy(0, buf), "/OPT/RAVELOG/BIN/RAVELOG");
}

TEST_F(CommandLine, ProgramNameFoldsOnlyAtoZ) {
  fake_path = "d:\\logs\\ravelog.exe\x82";
  char buf[kProgramNameBytes];
  EXPECT_STREQ(program_name(buf), "D:\\LOGS\\RAVELOG.EXE\x82");
  // No reset is needed here: program_name asks the host on every call, and only word 0 is kept.
  fake_has_path = false;
  EXPECT_STREQ(program_name(buf), "");
}

TEST_F(CommandLine, BeforeDos3ThereIsNoProgramName) {
  // Set before word 0 is first asked for, since the split stores the program name once.
  fake_major = 2;
  feed(1, "a");
  char buf[kArgBytes];
  EXPECT_STREQ(arg_copy(0, buf), "");
}

TEST_F(CommandLine, SplitStopsAfterSixtyThreeWords) {
  std::string tail;
  for (int i = 0; i < 70; ++i) tail += (i ? " w" : "w") + std::to_string(i);
  feed(tail.size(), tail);
  // Of the 70 words w0 to w69 the first 63 are kept. Numbering starts at 1 for w0, so word 63 is
  // w62.
  EXPECT_EQ(arg_count(), 63);
  EXPECT_STREQ(arg_pointer(63), "w62");
}

TEST_F(CommandLine, WordsAsLongAsTheStoreAreKeptWhole) {
  // 8,191 characters and the NUL fill the word store exactly.
  std::string tail(kTailChars, 'p');
  feed(tail.size(), tail);
  char buf[kArgBytes];
  EXPECT_EQ(std::string(arg_copy(1, buf)), tail);
}

}  // namespace
}  // namespace ravelog
