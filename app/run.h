// What one run is to do, made once by the driver from the options and the
// settings and passed down to the opening and the scan (in the run's state,
// app/run_state.h), which read it and nothing else of the driver; and what
// every phase of a run shares: the two handles.
#pragma once

#include <cstdint>

#include "app/record_format.h"
#include "app/record_line.h"
#include "host/host.h"

namespace ravelog {

struct Run {
  bool resync;               // --resync: damaged bytes are skipped
  bool check;                // --check: only the input is named, nothing is written
  bool output_standard;      // the output's name is "-": the lines go to standard output
  OutputFormat format;       // the form of the lines
  std::uint16_t input_word;  // the command-line word that names the input
  std::uint16_t output_word; // the one that names the output (kNoWord: none)
  LineKey key;               // the scrambled fields' key
  bool oldest_first;         // --oldest-first: the same lines, the oldest record's first
  bool window;               // --since or --until: only records whose moment lies in
  std::int64_t since;        //   [since, until], as YYYYMMDDhhmmss
  std::int64_t until;
  std::int64_t newest;       // -n N: the N newest records that pass the window; -1: all
  const char* report;        // --report=FILE: the run told as JSON at its end, or null
  bool quiet;                // --quiet: no banner, no count, no progress line
  bool replace;              // --replace: the output is made anew, put in place at the end
};

// The input log and the output text file; -1 until opened.
extern FileHandle input_handle;
extern FileHandle output_handle;

}  // namespace ravelog
