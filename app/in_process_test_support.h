// Runs of the driver in the test's own process, where no process is needed
// to show a case: the words as its command line, over the substitute host
// with a plan of faults, standard output and error kept, and the steps of
// the run's files (opened, closed, removed, renamed, put in place) kept in
// their order among the console's lines. Nothing ends the process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/run_state.h"
#include "testing/host_fault.h"

namespace ravelog::testing {

struct InProcessOptions {
  FaultPlan faults;
  // Standard output is a stream (a pipe) whose bytes are kept in `out`
  // when the run writes its lines there ("-"), or one whose reader goes
  // away after it has taken this many bytes (-1: never).
  long long out_reader_takes = -1;
};

struct InProcessRun {
  RunExit exit;
  std::string out;  // the console's bytes to standard output, and the lines of "-"
  std::string err;  // the console's bytes to standard error
  // In order: each console line ("console: TEXT", its CR LF taken off) and
  // each step of a file in the run's folder, named as in it ("close OUT.TXT",
  // "remove OUT.TXT.tmp", "replace R.JSON.tmp R.JSON", "rename A B"); a
  // name of a file of the run's own (NAME.PID@HOST.SUFFIX) as NAME.SUFFIX,
  // the temporary copy of a piped input as "(copy)".
  std::vector<std::string> steps;
};

// Runs the driver once over state (a fresh one when null) with words as
// its command line, in folder: every name of the words is taken in folder.
// The handles the run leaves open are closed after it, as the process end
// would close them.
InProcessRun run_in_process(const std::string& folder, const std::vector<std::string>& words,
                            const InProcessOptions& options = {}, RunState* state = nullptr);

// The same host, words and folder for a test that calls the phases itself:
// in force from in_process_begin, which keeps what it sees in run, to
// in_process_end, which closes what the run left open and puts back the
// host and the folder of before. One at a time.
void in_process_begin(InProcessRun& run, const std::string& folder,
                      const std::vector<std::string>& words, const InProcessOptions& options = {});
void in_process_end();

// The steps of run that are in want, in want's order (others may come
// between them): empty when all are there, else what is missing and the
// steps there were.
std::string steps_missing(const InProcessRun& run, const std::vector<std::string>& want);

}  // namespace ravelog::testing
