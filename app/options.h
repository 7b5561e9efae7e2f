// The run's options and the words that name its files, read from the
// command-line words: a word that begins with a dash is an option wherever
// it stands, up to the word "--", after which every word is a name; "-"
// alone is a name too. The first two other words are the names, and later
// ones are not read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/record_format.h"

namespace ravelog {

enum class OptionProblem {
  kNone,
  kUnknownOption,  // a word beginning with "--" that is no option, or a letter
                   // of a short option word that is none
  kUnknownFormat,  // a --format that names no form
  kBadSince,       // a --since that is no moment
  kBadUntil,       // an --until that is no moment
  kBadCount,       // a -n or --newest that is no whole number
  kCountTooLarge,  // a -n or --newest beyond kLargestCount
  kNoValue,        // an option that takes a value, last of the words
  kEmptyWindow,    // a --since later than the --until
};

// The largest count -n and --newest take: 2^63 - 1.
inline constexpr std::int64_t kLargestCount = 0x7FFFFFFFFFFFFFFF;

// A moment as one number that orders moments: YYYYMMDDhhmmss.
using MomentKey = std::int64_t;
inline constexpr MomentKey kNoMoment = -1;

// A word number past every word: arg_pointer gives null for it and arg_copy
// the empty text.
inline constexpr std::uint16_t kNoWord = 0xFFFF;

struct RunOptions {
  bool resync;          // --resync: damaged bytes are skipped
  OutputFormat format;  // --format=FORMAT or --format FORMAT; text by default
  bool check;           // --check: the log is read, nothing is written
  bool help;            // --help
  bool version;         // --version
  bool oldest_first;    // --oldest-first
  MomentKey since;      // --since=TIME, or kNoMoment
  MomentKey until;      // --until=TIME, or kNoMoment
  std::int64_t newest;  // -n N or --newest=N, or -1
  const char* report;   // --report=FILE, or null
  bool quiet;           // --quiet or -q
  bool replace;         // --replace
  std::uint16_t input_word;   // the word that names the input log, or kNoWord
  std::uint16_t output_word;  // the word that names the output, or kNoWord
  const char* since_text;     // the value of the --since that counts, or null
  const char* until_text;     // the value of the --until that counts, or null
  OptionProblem problem;      // the first problem met; the words after it are still read
  const char* word;           // with a problem: the option's word, or its value
  // An unknown short option: the bytes of its letter (one UTF-8 character)
  // at word, which points into its word; 0 when word is the whole word.
  std::uint8_t letter_bytes;
  // An unknown option: the option it is close to ("--format", "-V"); an
  // unknown format: the form's name it is close to; else null.
  const char* suggestion;
};

// The moment a TIME names: YYYY-MM-DD (its midnight), YYYY-MM-DDTHH:MM or
// YYYY-MM-DDTHH:MM:SS, a blank allowed for the T; kNoMoment for any other
// text or a moment that does not exist (2023-02-30, 24:00).
MomentKey moment_parse(const char* text);

// The options of the command-line words. Before the word "--", a word that
// begins with "--" is a long option and any other that begins with a dash
// but "-" is a cluster of the short letters h, V, q and n ("-qn10", "-hq"),
// n taking the rest of the word as its value; every other word is a name
// ("-", "./-notes.log"). A value is the rest of the word ("--since=TIME",
// "-n10") or else the next word. Cannot fail; the first problem is told in
// the result, and the words after it are read all the same (so a --quiet
// after it counts); a window whose --since is later than its --until is a
// problem only when there is no other.
RunOptions options_read();

// The distance between two option names as edits of one letter (an insert,
// a removal, a change, or two neighbours swapped), letters compared without
// regard to case; a name longer than 32 letters is taken as far from all.
int option_distance(const char* a, std::size_t a_length, const char* b);

}  // namespace ravelog
