// The run's options: the command-line words before the names that begin with
// "--" (and -n), in any order, up to the first word that is not one or the
// word "--" itself, after which every word is a name. Read from the
// command-line words.
#pragma once

#include <cstdint>

#include "app/record_format.h"

namespace ravelog {

enum class OptionProblem {
  kNone,
  kUnknownOption,  // a word beginning with "--" that is no option
  kUnknownFormat,  // a --format that names no form
  kBadSince,       // a --since that is no moment
  kBadUntil,       // an --until that is no moment
  kBadCount,       // a -n or --newest that is no whole number
  kNoValue,        // an option that takes a value, last of the words
};

// A moment as one number that orders moments: YYYYMMDDhhmmss.
using MomentKey = std::int64_t;
inline constexpr MomentKey kNoMoment = -1;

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
  std::uint16_t first_name;  // the word that names the input log
  OptionProblem problem;     // the first problem met; the options after it are not read
  const char* word;          // with a problem: the option's word, or its value
};

// The moment a TIME names: YYYY-MM-DD (its midnight), YYYY-MM-DDTHH:MM or
// YYYY-MM-DDTHH:MM:SS, a blank allowed for the T; kNoMoment for any other
// text or a moment that does not exist (2023-02-30, 24:00).
MomentKey moment_parse(const char* text);

// The options of the command-line words. A --format without a word after it
// takes none, and the names start past the end. Cannot fail; a problem is
// told in the result.
RunOptions options_read();

}  // namespace ravelog
