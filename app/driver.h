// The program's driver: `ravelog::main` makes the run's record from the
// options and the settings, then runs the phases of a translation in their
// fixed order (banner, word count, opening, scan, the scan's end reported),
// passing the record down. It owns the two file handles the phases share
// (app/run.h), the banner and usage texts, and `fatal_exit`.
#pragma once

#include <cstdint>

namespace ravelog {

// Runs the whole program; returns 0, or ends the process itself: in
// fatal_exit when the run fails, and in the scan when a stop signal ends it
// or a resync run skipped damaged bytes (exit code 4).
// (The program's entry, program/main.cc, calls it; it is not the C++ entry
// point.)
std::int16_t main();

// Chooses where the console goes for the whole run, from the command-line
// words, and returns it: standard error (true) where standard output
// carries data ("-" as the output, --report=-), standard output else.
// Called by the program's entry before any console text, so the start-up's
// refusal of a setting takes the same way; main chooses the same again.
bool console_choose_stream();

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

}  // namespace ravelog
