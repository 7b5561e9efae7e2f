// The command-line words. The command tail the host hands over is read once
// into a cache that lasts the whole run; on first demand a copy of it is split
// into words (blanks and tabs separate, a double quote groups). Word 0 is the
// path of the running program. All storage is fixed and process-wide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ravelog {

// A path runs to 4,095 bytes and a command line holds two of them: the tail
// and the words hold up to 8,191 characters, the program path up to 4,095.
inline constexpr std::size_t kTailBytes = 8192;
inline constexpr std::size_t kTailChars = kTailBytes - 1;
inline constexpr std::size_t kArgBytes = kTailBytes;  // any word and its NUL fit
inline constexpr std::size_t kProgramNameBytes = 4096;
inline constexpr std::size_t kWordSlots = 64;  // word 0 and up to 63 tail words
inline constexpr std::uint16_t kWordsNotBuilt = 255;

struct CommandLine {
  std::uint16_t word_count;
  std::array<const char*, kWordSlots> words;
  std::array<char, kTailBytes> word_store;
  std::array<char, kProgramNameBytes> program_name_store;
};

// Copies the tail, leading blanks and tabs removed, into buffer (at least
// kTailBytes); returns buffer. The host is asked once, on the first call.
char* command_tail(char* buffer);

// The number of tail words, word 0 not counted; 0 for an empty tail.
std::uint16_t arg_count();

// Copies word n into buffer (at least kArgBytes), or the empty text when n is
// greater than the count; returns buffer.
char* arg_copy(std::uint16_t n, char* buffer);

// Word n inside the word table, or null when n is greater than the count.
const char* arg_pointer(std::uint16_t n);

// The path of the running program with a to z upper-cased, or the empty text
// when the host reports a version before 3 or has none; returns buffer (at least
// kProgramNameBytes).
char* program_name(char* buffer);

// Forgets the cached tail and the split, as at load; for tests that feed
// several tails to one process.
void command_line_reset();

}  // namespace ravelog
