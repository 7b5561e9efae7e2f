// The rows of the opening tests both platforms run (app/opening_test.cc)
// that each platform makes its own way: inputs that are no normal file and
// outputs that cannot be opened, beside the rows every platform makes alike;
// and a file held as another run holds its output.
// One source per platform (opening_cases_posix.cc, opening_cases_win32.cc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/run_process.h"

namespace ravelog::testing {

// One refused name: what is made in the folder first (beside IN.LOG, for an
// output), the word typed for it, and what the run says after the banner
// (null for the usual refusal). A file the case makes holding "kept" stays
// so, and the run makes nothing.
struct OpeningCase {
  const char* name;
  void (*make)(const TempDir& dir);
  const char* word;
  const char* console;
};

// Inputs that end the run with exit code 3.
std::vector<OpeningCase> platform_inputs_refused();
// Outputs that end the run with exit code 2.
std::vector<OpeningCase> platform_outputs_refused();

// A file held the way a run holds its output. On POSIX by a child process,
// which release kills, so a test shows that a killed run holds nothing; on
// Windows, whose holds belong to a handle, by this process, and release
// closes the handle.
struct FileHold {
  std::int64_t holder;  // the child's process id, or the handle; -1: none
  int stay;             // POSIX: the child ends when this closes
};
// Holds the file at path; the test fails when it cannot.
FileHold hold_file(const std::string& path);
// Ends the hold; nothing when there is none.
void release_file(FileHold* hold);

}  // namespace ravelog::testing
