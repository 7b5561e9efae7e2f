// Tokens of texts, with the default delimiters and with sets of their own.
#include "files/token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ravelog {
namespace {

// The '#' filler leaves no stray NUL in the buffer, so the string ends only where token_get puts
// its own. Tokens must stay under 64 bytes.
std::string token(const char* text, const char* delimiters, std::int16_t n) {
  char out[64];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(token_get(text, delimiters, n, out), out);
  return out;
}

TEST(Token, SelectsTheNthTokenOrTheLast) {
  // A run of delimiters separates once and makes no empty tokens, so this text has exactly three,
  // and token 4 gives the empty text.
  const char* pqr = "  P  ;; Q ,, R  ";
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

TEST(Token, DefaultSetIsExactlyTheTwentyFiveDelimiters) {
  const std::string set(" .,-\t\n\r\x8a\x8d!?/;:()^#&%+*\"'\x1a");
  // The count guards the list itself: a hex escape that swallowed the character after it would
  // shorten the set.
  ASSERT_EQ(set.size(), 25u);
  // Each byte value except NUL, which would end the text, is put between 'a' and 'b'. A delimiter
  // leaves "a" as the first token; any other byte leaves all three bytes together.
  for (int c = 1; c < 256; ++c) {
    char text[4] = {'a', static_cast<char>(c), 'b', '\0'};
    bool delimiter = set.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(token(text, nullptr, 1), delimiter ? "a" : std::string(text)) << c;
  }
}

}  // namespace
}  // namespace ravelog
