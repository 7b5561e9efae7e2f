// The program's driver: `ravelog::main` makes the run's record from the
// options and the settings, then runs the phases of a translation in their
// fixed order (banner, word count, opening, report, scan), passing the
// run's state down; the phase that ends the run returns its end, which the
// closing sequence (app/run_end.h) tells, and the driver's last step writes
// the message line and finishes the report. It owns the two file handles
// the phases share (app/run.h), the program's one RunState, the banner and
// usage texts, and `fatal_exit`.
#pragma once

#include <cstdint>

#include "app/options.h"
#include "app/run.h"
#include "app/run_end.h"

namespace ravelog {

struct RunState;

// Runs the whole program over its one state and returns how the process is
// to end (the exit code, or the signal it ends as killed by), which the
// program's entry, program/main.cc, then does; an end with a message line
// ends the process in fatal_exit instead. (Not the C++ entry point.)
RunExit main();

// The run's record from the options and the settings (the scrambled
// fields' key).
Run run_of_options(const RunOptions& options);

// Runs a whole run over state, every step of it but the process's end
// (the message line and the report included), and returns how the process
// would end; nothing ends the process. For tests, over a host of their own.
RunExit driver_run(RunState& state);

// Writes the message and CR LF, finishes the report (--report) with that
// exit code, and ends the process with the exit code: the program's last
// step at an end with a message, once the closing sequence is done. Files
// still open keep everything written to them. Never returns.
[[noreturn]] void fatal_exit(std::int16_t code, const char* message);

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
