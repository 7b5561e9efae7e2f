#include "app/open_logs.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/input_copy.h"
#include "app/log_record.h"
#include "app/output_anew.h"
#include "app/output_form.h"
#include "app/run_state.h"
#include "app/scan_end.h"
#include "files/file_create.h"
#include "files/file_exists.h"
#include "files/file_ops.h"
#include "files/lock_file.h"
#include "process/command_line.h"
#include "process/console.h"

namespace ravelog {
namespace {

// The input is only ever read: read access, deny none. The output is opened
// for reading and writing, deny none.
constexpr std::uint16_t kInputMode = 0x40;
constexpr std::uint16_t kOutputMode = 0x42;
// A stream is only written to, so a reader that goes away is told.
constexpr std::uint16_t kStreamMode = 0x41;

// A path names an existing normal file only as one whole name: the names of
// both hosts may hold blanks, semicolons and commas, so a word is never read
// as a list of names. A name that matches more than one entry names none,
// and the error state says why.
bool path_exists(const char* path) { return file_exists(path, 0) != 0; }

bool ambiguous() { return file_last_error() == kErrAmbiguousName; }

// The input may also be a FIFO (a process substitution's /dev/fd/63),
// which a search counts as a system file, as it does a device and a file
// marked as the system's; *pipe_only says that only a pipe, once open, is
// taken. Hidden names stay out, as for the output.
bool input_exists(const char* path, bool* pipe_only) {
  *pipe_only = false;
  if (file_exists(path, 0) != 0) return true;
  *pipe_only = true;
  return !ambiguous() && file_exists(path, kAttrSystem) != 0;
}

// Opens the input by its name, or takes standard input for "-": a disk
// file there is read in place, as a named one; a terminal is refused, as
// nobody types a log, and so is any other device, as a named one is (a
// zero device would be copied without end, a disk read whole).
RunEnd input_open(const char* input_path) {
  if (std::strcmp(input_path, "-") == 0) {
    input_handle = kStandardInput;
    if (file_terminal(input_handle))
      return run_failed(3, "Could not read input file: standard input is a terminal");
    if (file_device(input_handle))
      return run_failed(3, "Could not read input file: standard input is a device");
    file_seek_start(input_handle);
    return kRunGoing;
  }
  bool pipe_only = false;
  if (!input_exists(input_path, &pipe_only)) {
    if (ambiguous())
      return run_failed(3, "Could not locate input file: the name matches more than one file");
    return run_failed(3, "Could not locate input file");
  }
  input_handle = file_open(input_path, kInputMode);
  // A device (a terminal, NUL, a serial port) or a system file is no log,
  // as before FIFOs were taken: it is not found.
  if (pipe_only && (input_handle == -1 || !file_pipe(input_handle)))
    return run_failed(3, "Could not locate input file");
  if (input_handle == -1) return run_failed(3, "Could not open input file");
  file_seek_start(input_handle);
  return kRunGoing;
}

// The messages made here, each within its bound.
constexpr std::size_t kCopyMessageBytes = kTempFolderBytes + 80;
constexpr std::size_t kHolderBytes = kLockOwnerBytes + 200;
constexpr std::size_t kHeldMessageBytes = kHolderBytes + 80;
static_assert(kCopyMessageBytes <= kRunMessageBytes && kHeldMessageBytes <= kRunMessageBytes);

// An input that streams (a pipe, a FIFO) cannot be read from its end back:
// it is copied whole into a temporary file first, after the output is
// opened, so every refusal of the output comes before a long copy, and
// nothing is written to the output before the copy is whole. The copy
// becomes the input; a stop while copying ends the run as a stop during the
// scan does, with no line written.
RunEnd input_settle(RunState& state) {
  if (!file_streams(input_handle)) return kRunGoing;
  InputCopy& copy = state.opening.copy;
  input_copy(input_handle, &copy);
  switch (copy.end) {
    case CopyEnd::kDone:
      file_close(input_handle);
      input_handle = copy.copy;
      return kRunGoing;
    case CopyEnd::kInterrupt:
      return run_scan_ended(scan_end_interrupted(copy.signal));
    case CopyEnd::kNoRoom:
      std::snprintf(state.message, kCopyMessageBytes,
                    "Could not copy input file: no room in the temporary folder %s", copy.folder);
      return run_failed(3, state.message);
    case CopyEnd::kNoTempFile:
      std::snprintf(state.message, kCopyMessageBytes,
                    "Could not copy input file: no file can be made in the temporary folder %s",
                    copy.folder);
      return run_failed(3, state.message);
    case CopyEnd::kReadFailed:
      break;
  }
  return run_failed(3, "Could not read input file");
}

// After a create that failed with code: true when the name is, or would
// make, a hidden file, which is never an output (a hidden file does not
// count as an existing one, and a new one would not count at the next run).
// The search it may make leaves the error state of its own.
bool hidden_refused(const char* path, std::uint16_t code) {
  if (code == kErrHiddenName) return true;
  return code == kErrFileExists && file_exists(path, kAttrHidden) != 0;
}

// Where the file system keeps no locks the output is held by its lock file;
// ends the run when another run holds that, naming it (it may be a run of
// another machine, or one whose lock file has to be removed by hand).
RunEnd output_hold_by_lock_file(RunState& state) {
  char holder[kHolderBytes];
  std::uint16_t code = lock_file_take(state.locks, state.opening.output_target, output_handle,
                                      holder, sizeof holder);
  if (code == kErrNone) return kRunGoing;
  if (code != kErrSharing)
    return run_failed(2, "Could not open/create log file: its lock file cannot be made");
  std::snprintf(state.message, kHeldMessageBytes,
                "Could not open/create log file: it is in use by another run (lock file %s)",
                holder);
  return run_failed(2, state.message);
}

// Holds the output open for this run alone, before anything is written to
// it, and makes its writes land at its end as others leave it, so what they
// write is never written over; ends the run when another run holds it.
// *held false on another failure. From here on no console text goes into
// it (a shell's `> out.txt`), not even the message that another run holds
// it.
RunEnd output_hold(RunState& state, bool* held) {
  *held = false;
  con_exclude_file(output_handle);
  if (file_lock(output_handle) == 0) {
    if (file_last_error() == kErrSharing)
      return run_failed(2, "Could not open/create log file: it is in use by another run");
    if (file_last_error() != kErrNoHolds) return kRunGoing;
    if (RunEnd end = output_hold_by_lock_file(state); run_ended(end)) return end;
  }
  *held = file_append(output_handle) != 0;
  return kRunGoing;
}

// True when the output holds a NUL byte in its last record's length of
// bytes (all of it when it is shorter): no line of ours and no text file
// holds one, so it is a log or another binary file named by mistake. Leaves
// the output positioned at its end; a read that fails tells nothing, and
// the output is taken as before.
bool output_holds_binary() {
  char tail[kRecordBytes];
  FilePos end = file_seek(output_handle, 0, 2);
  bool binary = false;
  if (end > 0) {
    FilePos from = end > kRecordBytes ? end - kRecordBytes : 0;
    std::int64_t got = -1;
    if (file_seek(output_handle, from, 0) == from)
      got = file_read_bytes(output_handle, tail, static_cast<std::uint32_t>(end - from));
    binary = got > 0 && std::memchr(tail, '\0', static_cast<std::size_t>(got)) != nullptr;
    file_seek_end(output_handle);
  }
  return binary;
}

// An output that holds text already takes the lines of a form other than
// text only when what it holds is of that form: a CSV output must begin
// with our header row, a JSON Lines one end with an object's line (a UTF-8
// one takes any text, as the text form does). Its first and last bytes
// tell, read straight from the file where they are; a read that fails tells
// nothing. Sets the line end its last line lacks, to go in front of the
// first line. Leaves the output positioned at its end.
bool output_holds_other_text(const Run& run, Opening& opening) {
  if (run.format == OutputFormat::kText || file_streams(output_handle)) return false;
  const FilePos size = file_seek(output_handle, 0, 2);
  if (size <= 0) return false;
  char* head = opening.head;
  char* tail = opening.tail;
  const std::int64_t head_got =
      run.format == OutputFormat::kCsv ? file_read_at(output_handle, 0, head, sizeof kCsvHeader - 1)
                                       : 0;
  const FilePos from = size > FilePos{kFormTailBytes} ? size - FilePos{kFormTailBytes} : 0;
  const std::int64_t tail_got =
      file_read_at(output_handle, from, tail, static_cast<std::uint32_t>(size - from));
  if (head_got < 0 || tail_got <= 0) return false;
  const FormFit fit = output_form_fit(
      run.format, std::string_view(head, static_cast<std::size_t>(head_got)),
      std::string_view(tail, static_cast<std::size_t>(tail_got)),
      static_cast<std::size_t>(from + tail_got));
  opening.lead = fit.lead;
  return !fit.fits;
}

// An existing output: opened, held, and at its end.
RunEnd output_open_existing(RunState& state) {
  output_handle = file_open(state.opening.output_path, kOutputMode);
  if (output_handle == -1) return kRunGoing;
  bool held = false;
  if (RunEnd end = output_hold(state, &held); run_ended(end)) return end;
  if (held) file_seek_end(output_handle);
  return kRunGoing;
}

// A name that finds a stream (a FIFO, a character device, a socket) takes
// the lines as standard output does, in steps of whole lines: there is no
// end to append at and no file to hold, and a FIFO's open waits for its
// reader. *taken false, with nothing open, when the name finds no such
// stream (a block device is none: it stays refused, as no existing normal
// file).
RunEnd output_open_stream(const Run& run, const char* output_path, bool* taken) {
  *taken = false;
  if (ambiguous() || file_exists(output_path, kAttrSystem) == 0) return kRunGoing;
  output_handle = file_open(output_path, kStreamMode);
  if (output_handle == -1) {
    if (const int signal = host().interrupted())
      return run_scan_ended(scan_end_interrupted(signal));
    return run_failed(2, "Could not open/create log file");
  }
  if (!file_streams(output_handle)) {
    file_close(output_handle);
    output_handle = -1;
    return kRunGoing;
  }
  if (run.replace)
    return run_failed(
        2, "Could not open/create log file: it is a stream, which --replace cannot make anew");
  con_exclude_file(output_handle);
  *taken = true;
  return kRunGoing;
}

// Opens the output by its name, or takes standard output; *made true when
// the output did not exist and this run made it.
RunEnd output_open(RunState& state, bool* made) {
  const Run& run = state.run;
  Opening& opening = state.opening;
  const char* output_path = opening.output_path;
  *made = false;
  if (run.output_standard) {
    // The lines go to standard output after what it holds (at a file's
    // end); a process started without one has nowhere to put them.
    output_handle = kStandardOutput;
    if (file_tell(output_handle) < 0) return run_failed(2, "Could not open/create log file");
    return kRunGoing;
  }
  if (path_exists(output_path)) return output_open_existing(state);
  bool stream = false;
  if (RunEnd end = output_open_stream(run, output_path, &stream); run_ended(end) || stream)
    return end;  // written as standard output is
  if (ambiguous())
    return run_failed(2, "Could not open/create log file: the name matches more than one file");
  // The create asks for a new file only (a host before DOS 3 has no such
  // request), so a file of that name made meanwhile is not emptied.
  output_handle = file_create(output_path, 0);
  const std::uint16_t code = output_handle == -1 ? file_last_error() : 0;
  if (output_handle != -1) {
    *made = true;
    bool held = false;
    return output_hold(state, &held);
  }
  if (code == kErrFileExists && path_exists(output_path)) {
    // Another run (or program) made it since the test above: it is an
    // existing output, with every check one gets; that run may hold it.
    return output_open_existing(state);
  }
  if (hidden_refused(output_path, code))
    return run_failed(2, "Could not open/create log file: the name is a hidden file");
  return run_failed(2, "Could not open/create log file");
}

}  // namespace

// The paths go to the file services as they were typed, not upper-cased:
// the host looks each part up as spelled first, folds only the letters a to
// z (never the bytes of a UTF-8 name) and stores a new name as typed.
RunEnd open_log_files(RunState& state) {
  const Run& run = state.run;
  Opening& opening = state.opening;
  arg_copy(run.input_word, opening.input_path);
  arg_copy(run.output_word, opening.output_path);
  opening.lead = nullptr;
  state.input = Input{opening.input_path, -1, 0, 0, ScanEnd{}};

  if (RunEnd end = input_open(opening.input_path); run_ended(end)) return end;

  if (run.check) return input_settle(state);  // nothing is written, so no output is opened
  // A name that finds nothing, or that cannot be followed, is its own
  // target; the opening below tells what is wrong with it.
  if (!run.output_standard &&
      !file_follow(opening.output_path, opening.output_target, sizeof opening.output_target))
    std::snprintf(opening.output_target, sizeof opening.output_target, "%s", opening.output_path);
  bool made = false;  // the output did not exist: this run made it
  if (RunEnd end = output_open(state, &made); run_ended(end)) return end;
  if (!run.output_standard && file_last_error() != 0)
    return run_failed(2, "Could not open/create log file");
  if (file_same(input_handle, output_handle))
    return run_failed(2, "Could not open/create log file: it is the input file");
  // Also the input reached another way (a second mount) that file_same
  // cannot tell from another file.
  if (output_holds_binary())
    return run_failed(2, "Could not open/create log file: it holds binary data, not text");
  // Made anew, the output's old text is no matter: the lines go to a file
  // of their own.
  if (run.replace) {
    if (RunEnd end = anew_begin(state, opening.output_target, made); run_ended(end)) return end;
  } else if (!run.output_standard && output_holds_other_text(run, opening)) {
    return run_failed(2, "Could not open/create log file: it holds other text than this form's");
  }
  return input_settle(state);
}

RunEnd open_next_input(RunState& state, const char* name) {
  file_close(input_handle);
  input_handle = -1;
  std::snprintf(state.opening.input_path, sizeof state.opening.input_path, "%s", name);
  state.input = Input{state.opening.input_path, -1, 0, 0, ScanEnd{}};
  if (RunEnd end = input_open(state.opening.input_path); run_ended(end)) return end;
  return input_settle(state);
}

}  // namespace ravelog
