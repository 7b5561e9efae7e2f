// The run's options: the command-line words before the names that begin with
// "--", in any order, up to the first word that is not one or the word "--"
// itself, after which every word is a name. Read from the command-line words.
#pragma once

#include <cstdint>

#include "app/record_format.h"

namespace ravelog {

enum class OptionProblem {
  kNone,
  kUnknownOption,  // a word beginning with "--" that is no option
  kUnknownFormat,  // a --format that names no form
};

struct RunOptions {
  bool resync;          // --resync: damaged bytes are skipped
  OutputFormat format;  // --format=FORMAT or --format FORMAT; text by default
  bool check;           // --check: the log is read, nothing is written
  bool help;            // --help
  bool version;         // --version
  std::uint16_t first_name;  // the word that names the input log
  OptionProblem problem;     // the first problem met; the options after it are not read
  const char* word;          // with a problem: the option's word, or the format's name
};

// The options of the command-line words. A --format without a word after it
// takes none, and the names start past the end. Cannot fail; a problem is
// told in the result.
RunOptions options_read();

}  // namespace ravelog
