/*
 * Checks the formed tail against the program's own split of it. Words go through tail_from_words,
 * a fake host serves the result as its command tail, and arg_count and arg_pointer read it back.
 * round_trip installs that host only for the reading and then restores the earlier one. The other
 * two tests call tail_from_words directly and look at what it refuses.
 */
#include "host/command_tail_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "process/command_line.h"

namespace ravelog {
namespace {

// Kept outside round_trip because the fake's command_tail captures nothing, yet must hand out a
// pointer to these bytes.
std::string formed;

// Splits the tail formed from words with the program's own split.
std::vector<std::string> round_trip(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  char out[kTailBytes];
  std::size_t length = 0;
  int bad = 0;
  EXPECT_EQ(tail_from_words(static_cast<int>(argv.size()), argv.data(), out, sizeof out,
                            &length, &bad),
            nullptr);
  formed.assign(out, length);
  Host fake = host_native();
  fake.command_tail = [](const char** chars) {
    *chars = formed.data();
    return formed.size();
  };
  const Host* before = host_install(&fake);
  // The reset follows the install so that the split starts from the fake's tail; the second one,
  // after the restore, keeps these words from lingering.
  command_line_reset();
  std::vector<std::string> back;
  for (std::uint16_t n = 1; n <= arg_count(); ++n) back.push_back(arg_pointer(n));
  host_install(before);
  command_line_reset();
  return back;
}

TEST(CommandTailPosix, WordsComeBackExactlyAsPassed) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"in.log", "out.txt"},
      {"my file", "out"},
      {"", "b"},
      {"tab\there", "x"},
      {"  lead", "trail  "},
      {"a\"b", "c\"d\"e"},
      {"\\dos\\path", "\x82\xff"},
      {"line\nfeed"},
  };
  for (const auto& words : cases) EXPECT_EQ(round_trip(words), words);
}

TEST(CommandTailPosix, RefusesWordsTheSplitCannotGiveBack) {
  const struct {
    std::vector<std::string> words;
    int bad;
  } cases[] = {
      {{"ok", "\"quoted"}, 2},
      {{"a \"b"}, 1},
      {{"\"\""}, 1},
      {{"cr\rhere"}, 1},
      {{"x", "y", "tab\t\""}, 3},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv;
    for (const auto& w : c.words) argv.push_back(w.c_str());
    char out[kTailBytes];
    std::size_t length = 0;
    int bad = 0;
    EXPECT_NE(tail_from_words(static_cast<int>(argv.size()), argv.data(), out, sizeof out,
                              &length, &bad),
              nullptr);
    EXPECT_EQ(bad, c.bad);
  }
}

TEST(CommandTailPosix, RefusesALineLongerThanTheStore) {
  std::string a(4095, 'a'), b(4095, 'b');
  const char* fits[] = {a.c_str(), b.c_str()};
  char out[kTailBytes];
  std::size_t length = 0;
  int bad = 0;
  // 4095 + 1 blank + 4095 makes 8191, and the NUL takes the last byte of the store. One more byte
  // is refused with bad left at 0, which tells a long line from a refused word.
  EXPECT_EQ(tail_from_words(2, fits, out, sizeof out, &length, &bad), nullptr);
  EXPECT_EQ(length, 8191u);
  std::string c = b + "b";
  const char* too_long[] = {a.c_str(), c.c_str()};
  EXPECT_NE(tail_from_words(2, too_long, out, sizeof out, &length, &bad), nullptr);
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace ravelog
