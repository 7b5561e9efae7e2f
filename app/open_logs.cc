#include "app/open_logs.h"

#include "app/driver.h"
#include "files/file_create.h"
#include "files/file_ops.h"
#include "process/command_line.h"

namespace ravelog {
namespace {

// The input is only ever read: read access, deny none. The output is opened
// for reading and writing, deny none.
constexpr std::uint16_t kInputMode = 0x40;
constexpr std::uint16_t kOutputMode = 0x42;

char input_path[kArgBytes];
char output_path[kArgBytes];

// A path names an existing normal file when it does as one name (a POSIX
// name may hold blanks), or when every name of it, read as a list, does. A
// name that matches more than one entry settles it: it names none, and the
// error state says why.
bool path_exists(const char* path) {
  if (file_exists(path, 0) != 0) return true;
  if (file_last_error() == kErrAmbiguousName) return false;
  return file_list_exists(path, 0) != 0;
}

bool ambiguous() { return file_last_error() == kErrAmbiguousName; }

// Holds the output open for this run alone, before anything is written to
// it, and makes its writes land at its end as others leave it, so what they
// write is never written over (where a file system keeps no holds, a second
// run's lines included); ends the run when another run holds it. False on
// another failure.
bool output_hold() {
  if (file_lock(output_handle) != 0) return file_append(output_handle) != 0;
  if (file_last_error() == kErrSharing)
    fatal_exit(2, "Could not open/create log file: it is in use by another run");
  return false;
}

}  // namespace

// The paths go to the file services as they were typed, not upper-cased:
// the host looks each part up as spelled first, folds only the letters a to
// z (never the bytes of a UTF-8 name) and stores a new name in upper case.
void open_log_files() {
  arg_copy(first_name_word(), input_path);
  arg_copy(first_name_word() + 1, output_path);

  if (!path_exists(input_path)) {
    if (ambiguous())
      fatal_exit(3, "Could not locate input file: the name matches more than one file");
    fatal_exit(3, "Could not locate input file");
  }
  input_handle = file_open(input_path, kInputMode);
  if (input_handle == -1) fatal_exit(3, "Could not open input file");
  file_seek_start(input_handle);

  if (path_exists(output_path)) {
    output_handle = file_open(output_path, kOutputMode);
    if (output_handle != -1 && output_hold()) file_seek_end(output_handle);
  } else {
    if (ambiguous())
      fatal_exit(2, "Could not open/create log file: the name matches more than one file");
    output_handle = file_create(output_path, 0);
    if (output_handle != -1) output_hold();
  }
  if (file_last_error() != 0) fatal_exit(2, "Could not open/create log file");
  if (file_same(input_handle, output_handle))
    fatal_exit(2, "Could not open/create log file: it is the input file");
}

}  // namespace ravelog
