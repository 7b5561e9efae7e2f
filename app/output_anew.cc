#include "app/output_anew.h"

#include <cstdio>

#include "app/run_state.h"
#include "files/file_create.h"
#include "files/file_ops.h"
#include "files/lock_file.h"

namespace ravelog {
namespace {

// The new file, and the named output when this run made it, removed: each
// while still open where it is, so no other run takes its name meanwhile;
// where an open file's name cannot go, once closed.
void remove_files(Anew& anew) {
  const FileHandle temp = anew.temp_file;
  if (anew.temp_made) file_remove_open(&anew.temp_file, anew.temp);
  if (temp != -1 && anew.temp_file == -1 && output_handle == temp) output_handle = -1;
  if (anew.made) file_remove_open(&anew.named, anew.path);
}

}  // namespace

RunEnd anew_begin(RunState& state, const char* target, bool made) {
  Anew& anew = state.anew;
  std::snprintf(anew.path, sizeof anew.path, "%s", target);
  anew.made = made;
  anew.named = output_handle;
  anew.named_end = file_seek(anew.named, 0, 2);
  anew.under_way = true;
  if (!file_name_of_run(anew.temp, sizeof anew.temp, anew.path, ".tmp"))
    return run_failed(2, "Could not open/create log file");
  file_sweep_runs(anew.path, ".tmp");  // the new files of killed runs
  FileHandle temp = file_create(anew.temp, kAttrPrivate);
  if (temp == -1) {
    static_assert(kAnewNameBytes + 80 <= kRunMessageBytes);
    std::snprintf(state.message, kAnewNameBytes + 80,
                  "Could not open/create log file: its new file %s cannot be made", anew.temp);
    return run_failed(2, state.message);
  }
  anew.temp_made = true;
  anew.temp_file = temp;
  // A file put in another's place is the other's: whoever may not make it
  // so makes nothing.
  if (host().adopt(temp, anew.named) != kErrNone)
    return run_failed(2, "Could not open/create log file: its owner and group cannot be kept");
  // Another program's lines in the old file are carried into the new one at
  // the end, while no program can open it; one that has it open all along
  // would write past that, so it is not waited for.
  switch (host().alone(anew.named)) {
    case kErrNone:
      break;
    case kErrSharing:
      return run_failed(2, "Could not open/create log file: another program has it open");
    default:
      return run_failed(2, "Could not open/create log file: another program's writes to it "
                           "cannot be held back here");
  }
  // The named output's hold keeps other runs out until the new file stands
  // in its place; the new file's keeps out a run that finds it there before
  // this one has ended. A file system without holds has lock files, named
  // for each file: the new file gets its own.
  if (file_lock(temp) == 0 && file_last_error() == kErrNoHolds) {
    char holder[kLockOwnerBytes + kAnewNameBytes];
    lock_file_take(state.locks, anew.temp, temp, holder, sizeof holder);
  }
  output_handle = temp;
  if (file_append(output_handle) == 0) return run_failed(2, "Could not open/create log file");
  return kRunGoing;
}

bool anew_under_way(const Anew& anew) { return anew.under_way; }

FileHandle anew_named_output(const Anew& anew) {
  return anew.under_way ? anew.named : output_handle;
}

std::uint16_t anew_commit(Anew& anew) {
  if (!anew.under_way) return kErrNone;
  anew.under_way = false;
  const std::uint16_t code =
      host().replace(output_handle, anew.temp, anew.path, anew.named, anew.named_end);
  if (code == kErrNone) return kErrNone;
  remove_files(anew);
  return code;
}

void anew_abandon(Anew& anew) {
  if (!anew.under_way) return;
  anew.under_way = false;
  remove_files(anew);  // the handles close with the process
}

}  // namespace ravelog
