// The output made anew (--replace): the lines go to a new file beside the
// named output (beside the file it leads to, when it is a link), which
// stays held as an output is and as it was until the scan has done its
// work; then the new file, with the old one's owner, group and permission
// bits and every line another program added to the old one meanwhile,
// takes its place in one step, or, at any other end, is removed. The new
// file's name and the named output's handle, while a run makes one, are the
// run's `Anew`, which these functions take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/run.h"
#include "app/run_end.h"
#include "files/file_ops.h"

namespace ravelog {

struct RunState;

// Room for a name, the run's process and its machine's name (up to 255
// bytes) beside it.
inline constexpr std::size_t kAnewNameBytes = kFollowedNameBytes + 300;

struct Anew {
  bool under_way;
  bool made;                 // the named output did not exist: this run made it, empty
  bool temp_made;            // the new file exists
  FileHandle named = -1;     // the named output, held
  FileHandle temp_file = -1; // the new file, while it is open
  FilePos named_end;         // where it ended when the new file was begun
  char path[kFollowedNameBytes];
  char temp[kAnewNameBytes];
};

// With the named output opened (or created, made) and held as output_handle,
// and every check of it made: the new file is made beside the file target
// names (the output's name, its links followed), readable by its owner
// alone, given the old file's owner and group, held, and becomes
// output_handle. Ends the run with 2 when it cannot be made, when this run
// may not give it the old file's owner and group, or when another program
// has the old file open or cannot be kept out of it. The run's lock files
// (state.locks) hold the new file where the file system keeps no locks.
RunEnd anew_begin(RunState& state, const char* target, bool made);

// True while a run makes its output anew, until the new file has taken the
// old one's place or been removed.
bool anew_under_way(const Anew& anew);

// The output as it is named: while a run makes it anew, the old file's
// handle; else output_handle.
FileHandle anew_named_output(const Anew& anew);

// With every line in output_handle: the new file takes the named output's
// place, its bytes on the disk first, and stays open (so held) until the
// process ends. 0 when it did, or when no output is made anew; else the
// code of the failure, the new file removed and the named output left as
// it was: 29 when the system lost bytes of the new file, 32 when another
// program has the old one open.
std::uint16_t anew_commit(Anew& anew);

// The run ends before its work is done: the new file is removed, and the
// named output too when this run made it, empty; the old output stays as it
// was. Nothing when no output is made anew.
void anew_abandon(Anew& anew);

}  // namespace ravelog
