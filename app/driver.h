// The program's driver: `ravelog::main` runs the phases of a translation in
// their fixed order (banner, word count, opening, scan) and owns the two file
// handles they share, the banner and usage texts, and the one way out of a
// failed run, `fatal_exit`.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog {

// The input log and the output text file; -1 until opened.
extern FileHandle input_handle;
extern FileHandle output_handle;

// Set before the opening: true when the first word is --resync, which puts
// the two names in words 2 and 3 and makes the scan skip damaged bytes.
extern bool resync_mode;

// The word that names the input log; the output's is the next.
inline std::uint16_t first_name_word() { return resync_mode ? 2 : 1; }

// Runs the whole program; returns 0, or ends the process in fatal_exit.
// (The process start-up calls it; it is not the C++ entry point.)
std::int16_t main();

// Writes the four banner texts.
void show_banner();

// Rings the bell and writes the usage texts.
void show_usage();

// Writes the message and CR LF, then ends the process with the exit code.
// Files still open keep everything written to them.
[[noreturn]] void fatal_exit(std::int16_t code, const char* message);

}  // namespace ravelog
