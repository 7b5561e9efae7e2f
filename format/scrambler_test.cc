/*
 * Checks text_scramble against results worked out by hand or by a plain byte loop, both into a
 * separate destination and in place. Many cases go through scrambled, which also watches the
 * source, the terminator and a guard byte behind it. Keys are held in writable storage, since a
 * call may change them, and several cases then check what the call left there.
 */
#include "format/scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ravelog {
namespace {

// Taken before main: the default key as this module ships it.
const std::string default_key_at_load = scramble_default_key;

constexpr char kGuard = '\x5A';

// Scrambles text with key into a fresh destination and returns the bytes
// before its terminator; checks that nothing else was written.
std::string scrambled(const std::string& text, char* key) {
  std::string source = text;
  // One place for the terminator and one for the guard. Filled with the guard value, so a
  // terminator left out shows too.
  std::string destination(text.size() + 2, kGuard);
  char* result = text_scramble(source.data(), key, destination.data());
  EXPECT_EQ(result, destination.data());
  EXPECT_EQ(source, text) << "the source changed";
  EXPECT_EQ(destination[text.size() + 1], kGuard) << "wrote past the terminator";
  EXPECT_EQ(destination[text.size()], '\0');
  // Cut by the known length, since a scrambled byte may itself be NUL.
  return destination.substr(0, text.size());
}

TEST(Scrambler, DefaultKeyAtLoadIs86Printable7BitCharacters) {
  ASSERT_EQ(default_key_at_load.size(), 86u);
  EXPECT_LE(default_key_at_load.size() + 1, kScrambleDefaultKeyBytes);
  for (char c : default_key_at_load) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << int(c);
}

TEST(Scrambler, SevenBitTextRoundTrips) {
  // The key counts as CBh, B3h, F9h: 'H' 48h ^ CBh = 83h, 'e' 65h ^ B3h = D6h, 'l' 6Ch ^ F9h =
  // 95h.
  std::string key = "K3y";
  const std::string plain = "Hello, World! ~\x7F\x01";
  const std::string once = scrambled(plain, key.data());
  // t XOR (k | 0x80), by hand for the first three bytes.
  EXPECT_EQ(once.substr(0, 3), "\x83\xD6\x95");
  // Plain bytes have bit 7 clear and effective key bytes have it set, so each result has it set
  // and none is NUL. The second call therefore finds the same length and restores the whole text.
  for (char c : once) {
    EXPECT_NE(c, '\0');
    EXPECT_TRUE(static_cast<unsigned char>(c) & 0x80);
  }
  std::string buffer = once;
  EXPECT_EQ(text_scramble(buffer.data(), key.data(), nullptr), buffer.data());
  EXPECT_EQ(buffer, plain);
  EXPECT_EQ(key, "K3y");
}

TEST(Scrambler, ByteEqualToItsKeyByteBecomesNul) {
  std::string key = "AB";  // effective bytes C1h and C2h
  char buffer[] = {'x', '\xC2', 'y', 'z', '\0', kGuard};
  text_scramble(buffer, key.data(), nullptr);
  const char once[] = {'x' ^ '\xC1', '\0', 'y' ^ '\xC1', 'z' ^ '\xC2', '\0', kGuard};
  // Compared with explicit sizes, since a comparison as C strings would stop at the NUL in the
  // middle.
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(once, sizeof once));
  EXPECT_EQ(std::strlen(buffer), 1u);

  // A second call sees the text end at the new NUL and restores only what
  // stands before it.
  text_scramble(buffer, key.data(), nullptr);
  const char twice[] = {'x', '\0', 'y' ^ '\xC1', 'z' ^ '\xC2', '\0', kGuard};
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(twice, sizeof twice));
}

TEST(Scrambler, KeyBytesWithBit7SetTakePartAndAreCleared) {
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  std::string key = "\xC1" "b\xFF";
  const std::string plain = "plain text";
  std::string same_effect = "Ab\x7F";
  EXPECT_EQ(scrambled(plain, key.data()), scrambled(plain, same_effect.data()));
  EXPECT_EQ(key, "Ab\x7F");

  std::string buffer = plain;
  std::string marked = "\xC1" "b\xFF";
  text_scramble(buffer.data(), marked.data(), nullptr);
  text_scramble(buffer.data(), marked.data(), nullptr);  // with the cleared key
  EXPECT_EQ(buffer, plain);
}

TEST(Scrambler, KeyIsCycledOrCutToTheText) {
  const struct {
    const char* text;
    const char* key;
    const char* equivalent_key;
  } cases[] = {
      {"abc", "ABCDEFGH", "ABC"},
      {"abcdefg", "AB", "ABABABA"},
      {"abcdefg", "A", "AAAAAAA"},
      {"abc", "ABC", "ABCxyz"},
  };
  for (const auto& c : cases) {
    std::string key = c.key;
    std::string equivalent = c.equivalent_key;
    EXPECT_EQ(scrambled(c.text, key.data()), scrambled(c.text, equivalent.data()))
        << c.text << " with " << c.key;
    EXPECT_EQ(key, c.key);
  }
}

TEST(Scrambler, EveryLengthAgainstTheByteRule) {
  // Text lengths across every step and tail of a word-wise pass and past
  // a pattern's run; key lengths on both sides of the longest pattern.
  for (std::size_t key_length : {1u, 7u, 27u, 86u, 128u, 129u, 200u}) {
    std::string key(key_length, '\0');
    // At most '!' + 89, which is 'z': 7-bit and not NUL, so the key keeps its full length and
    // comes back unchanged.
    for (std::size_t i = 0; i < key_length; ++i) key[i] = static_cast<char>('!' + (i * 7) % 90);
    // A pattern's run is the whole keys that fit in 512 bytes: 486 for a key of 27, 430 for 86,
    // 512 for 128. Lengths up to 600 therefore start a second run; keys of 129 and 200 take the
    // byte walk.
    for (std::size_t length = 0; length <= 600; ++length) {
      std::string text(length, '\0');
      for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(' ' + (i * 13) % 95);
      std::string expected = text;
      for (std::size_t i = 0; i < length; ++i)
        expected[i] = static_cast<char>(text[i] ^ (key[i % key_length] | '\x80'));
      std::string used = key;
      ASSERT_EQ(scrambled(text, used.data()), expected) << length << " with key " << key_length;
      std::string in_place = text + '\0' + kGuard;
      text_scramble(in_place.data(), used.data(), nullptr);
      ASSERT_EQ(in_place, expected + '\0' + kGuard) << length << " with key " << key_length;
      ASSERT_EQ(used, key);
    }
  }
}

TEST(Scrambler, NullAndEmptyKeySelectTheDefaultKey) {
  const std::string saved = scramble_default_key;
  const std::string plain = "A text longer than any key would need to be, so that it wraps "
                            "round the default key at least once: 0123456789.";
  // Passed as an explicit key, so the expected text does not depend on the selection being tested.
  std::string copy_of_default = scramble_default_key;
  const std::string expected = scrambled(plain, copy_of_default.data());
  std::string empty;
  EXPECT_EQ(scrambled(plain, nullptr), expected);
  EXPECT_EQ(scrambled(plain, empty.data()), expected);
  EXPECT_EQ(std::string(scramble_default_key), saved);

  // The choice follows the pointer, not the text it held at load.
  char other[] = "other";
  // Put back at the end: other is local to this test, and a later null key would read through the
  // pointer.
  char* const previous = scramble_default_key;
  scramble_default_key = other;
  std::string other_copy = "other";
  EXPECT_EQ(scrambled(plain, nullptr), scrambled(plain, other_copy.data()));
  scramble_default_key = previous;
}

TEST(Scrambler, EmptyTextWritesOnlyTheTerminatorAndStillClearsTheKey) {
  char text[] = "";
  char destination[] = {kGuard, kGuard};
  // Both bytes have bit 7 set, so the clearing shows although there is no text byte to XOR.
  char key[] = "\xC1\xC2";
  EXPECT_EQ(text_scramble(text, key, destination), destination);
  EXPECT_EQ(destination[0], '\0');
  EXPECT_EQ(destination[1], kGuard);
  EXPECT_STREQ(key, "AB");

  char in_place[] = {'\0', kGuard};
  char key2[] = "\xC1";
  EXPECT_EQ(text_scramble(in_place, key2, nullptr), in_place);
  EXPECT_EQ(in_place[1], kGuard);
  EXPECT_STREQ(key2, "A");
}

TEST(Scrambler, MarkAndUnmarkReachAtMost65535KeyBytes) {
  // One character more than the unmark reaches. C1h already has bit 7 set, so marking changes
  // nothing, and afterwards 65535 bytes read 'A' while the last is still C1h.
  std::string key(kScrambleKeyMaxChars + 1, '\xC1');
  char text[] = "abc";
  text_scramble(text, key.data(), nullptr);
  EXPECT_EQ(key.find_first_not_of('A'), kScrambleKeyMaxChars);
  EXPECT_EQ(key[kScrambleKeyMaxChars], '\xC1');
  const char expected[] = {'a' ^ '\xC1', 'b' ^ '\xC1', 'c' ^ '\xC1', '\0'};
  EXPECT_STREQ(text, expected);
}

}  // namespace
}  // namespace ravelog
