#include "app/open_logs.h"

#include "app/driver.h"
#include "files/file_create.h"
#include "files/file_ops.h"
#include "process/case_table.h"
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
// name may hold blanks), or when every name of it, read as a list, does.
bool path_exists(const char* path) {
  return file_exists(path, 0) != 0 || file_list_exists(path, 0) != 0;
}

// Holds the output open for this run alone, before anything is written to
// it; ends the run when another run holds it. False on another failure.
bool output_hold() {
  if (file_lock(output_handle) != 0) return true;
  if (file_last_error() == kErrSharing)
    fatal_exit(2, "Could not open/create log file: it is in use by another run");
  return false;
}

}  // namespace

void open_log_files() {
  str_upper(arg_copy(1, input_path), input_path);
  str_upper(arg_copy(2, output_path), output_path);

  if (!path_exists(input_path)) fatal_exit(3, "Could not locate input file");
  input_handle = file_open(input_path, kInputMode);
  if (input_handle == -1) fatal_exit(3, "Could not open input file");
  file_seek_start(input_handle);

  if (path_exists(output_path)) {
    output_handle = file_open(output_path, kOutputMode);
    if (output_handle != -1 && output_hold()) file_seek_end(output_handle);
  } else {
    output_handle = file_create(output_path, 0);
    if (output_handle != -1) output_hold();
  }
  if (file_last_error() != 0) fatal_exit(2, "Could not open/create log file");
  if (file_same(input_handle, output_handle))
    fatal_exit(2, "Could not open/create log file: it is the input file");
}

}  // namespace ravelog
