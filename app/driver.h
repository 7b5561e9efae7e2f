// The program's driver: `ravelog::main` runs the phases of a translation in
// their fixed order (banner, word count, opening, scan) and owns the two file
// handles they share, the banner and usage texts, and `fatal_exit`, which
// ends a failed run with its message.
#pragma once

#include <cstdint>

#include "app/record_format.h"
#include "host/host.h"

namespace ravelog {

// The input log and the output text file; -1 until opened.
extern FileHandle input_handle;
extern FileHandle output_handle;

// Set from the options before the opening. resync_mode: --resync, the scan
// skips damaged bytes. output_format: the form of the lines. check_mode:
// --check, only the input is named and nothing is written. output_standard:
// the output's name is "-", the lines go to standard output and the console
// to standard error.
extern bool resync_mode;
extern OutputFormat output_format;
extern bool check_mode;
extern bool output_standard;

// The word that names the input log; the output's is the next.
std::uint16_t first_name_word();

// Runs the whole program; returns 0, or ends the process itself: in
// fatal_exit when the run fails, and in the scan when a stop signal ends it
// or a resync run skipped damaged bytes (exit code 4).
// (The program's entry, program/main.cc, calls it; it is not the C++ entry
// point.)
std::int16_t main();

// Keeps the console out of the input named on the command line (a shell's
// `>> in.log` for the input in.log) from the first text on, the start-up's
// refusal of a setting included; nothing for a run that names no input
// (--help, --version, a word that is no option, too few words). Called by
// the program's entry before any console text.
void console_keep_out_of_input();

// Writes the four banner texts.
void show_banner();

// Rings the bell and writes the usage texts.
void show_usage();

// Writes the message and CR LF, then ends the process with the exit code.
// Files still open keep everything written to them.
[[noreturn]] void fatal_exit(std::int16_t code, const char* message);

}  // namespace ravelog
