/*
 * Lets a test drive the program in its own process by putting a table of host functions in force
 * that records requests and hands most of them on to the fault-injecting host. The table's
 * functions carry no context argument, so they share the single global `capture`, which
 * in_process_begin fills and in_process_end takes apart. Between those two calls, files reach the
 * fault host while console text and standard output stay in memory. run_in_process wraps one
 * driver run in that pair, and steps_missing then checks the recorded order.
 */
#include "app/in_process_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/settings.h"
#include "files/file_ops.h"
#include "process/command_line.h"
#include "testing/run_process.h"

#ifdef _WIN32
#include <process.h>
#define ravelog_pid _getpid
#else
#include <unistd.h>
#define ravelog_pid getpid
#endif

namespace ravelog::testing {
namespace {

// The run under way: what the host in force keeps of it.
struct Capture {
  Host fault;  // the substitute host's table, which every request goes on to
  Host table;  // the host in force: the substitute's, with the requests below kept
  // What host_install handed back when the table went in; in_process_end needs it to restore the
  // host.
  const Host* before;
  std::string was;  // the working folder before
  std::string tail;
  std::string folder;
  std::string own;  // ".PID@HOST." in the names of a run's own files
  long long out_reader_takes;
  long long out_taken;
  InProcessRun* run;
  std::string pending[2];  // a console line of standard output, and of error, not yet ended
  // An entry is added only when an open, create or temporary file succeeds, and goes at close or
  // replace, so whatever remains at the end is what the run left open.
  std::map<FileHandle, std::string> names;  // the run's open handles, by name
  // A failure this host made up, which the file services ask after at once.
  bool made_up;
  // Holds a meaning only while made_up is set.
  ExtendedError made_up_error;
};

Capture capture;

// A name as the steps show it: in the run's folder, a run's own file
// without its process and machine.
std::string shown(const char* name) {
  std::string s = name;
  const std::string in_folder = capture.folder + "/";
  if (s.compare(0, in_folder.size(), in_folder) == 0) s.erase(0, in_folder.size());
  if (std::size_t at = s.find(capture.own); at != std::string::npos)
    s.replace(at, capture.own.size(), ".");
  return s;
}

void step(const std::string& text) { capture.run->steps.push_back(text); }

// The raw bytes are kept at once, but a step is recorded only at a line feed. Text may come in
// parts: "ab" and then "c\r\n" give the one step "console: abc". A last line without its end shows
// in out or err but never among the steps.
void console(int stream, const char* bytes, std::size_t count) {
  (stream == 0 ? capture.run->out : capture.run->err).append(bytes, count);
  std::string& line = capture.pending[stream];
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      step("console: " + line);
      line.clear();
    } else {
      line += bytes[i];
    }
  }
}

std::size_t t_command_tail(const char** chars) {
  *chars = capture.tail.c_str();
  return capture.tail.size();
}

void t_con_write(const char* bytes, std::size_t count) { console(0, bytes, count); }
void t_err_write(const char* bytes, std::size_t count) { console(1, bytes, count); }
void t_bell() { step("bell"); }
bool t_err_is_terminal() { return false; }

// The caller counts on this not returning, and the run cannot be unwound from here, so the whole
// test process aborts after saying why.
[[noreturn]] void t_exit(int code) {
  std::fprintf(stderr, "the run in the test's process ended it with %d\n", code);
  std::abort();
}

[[noreturn]] void t_exit_by_signal(int signal) {
  std::fprintf(stderr, "the run in the test's process ended it as killed by %d\n", signal);
  std::abort();
}

std::uint16_t t_open(const char* name, std::uint8_t mode, FileHandle* handle) {
  const std::uint16_t code = capture.fault.open(name, mode, handle);
  if (code == kErrNone) capture.names[*handle] = shown(name);
  return code;
}

std::uint16_t t_create(const char* name, std::uint16_t attributes, bool only_new,
                       FileHandle* handle) {
  const std::uint16_t code = capture.fault.create(name, attributes, only_new, handle);
  if (code == kErrNone) capture.names[*handle] = shown(name);
  return code;
}

std::uint16_t t_temp_file(FileHandle* handle, char* folder, std::size_t capacity) {
  const std::uint16_t code = capture.fault.temp_file(handle, folder, capacity);
  if (code == kErrNone) capture.names[*handle] = "(copy)";
  return code;
}

std::uint16_t t_close(FileHandle handle) {
  // Standard output belongs to the test, so its close succeeds without a step and without reaching
  // the fault host.
  if (handle == kStandardOutput) return kErrNone;
  const auto found = capture.names.find(handle);
  if (found != capture.names.end()) {
    // Recorded before the request goes on, so the step stands whatever the close answers. A handle
    // with no kept name is closed without a step.
    step("close " + found->second);
    capture.names.erase(found);
  }
  return capture.fault.close(handle);
}

std::uint16_t t_remove(const char* name) {
  const std::uint16_t code = capture.fault.remove(name);
  if (code == kErrNone) step("remove " + shown(name));
  return code;
}

std::uint16_t t_rename(const char* from, const char* to) {
  const std::uint16_t code = capture.fault.rename(from, to);
  if (code == kErrNone) step("rename " + shown(from) + " " + shown(to));
  return code;
}

std::uint16_t t_rename_new(const char* from, const char* to) {
  const std::uint16_t code = capture.fault.rename_new(from, to);
  if (code == kErrNone) step("rename_new " + shown(from) + " " + shown(to));
  return code;
}

std::uint16_t t_replace(FileHandle fresh, const char* from, const char* to, FileHandle held,
                        FilePos carry_from) {
  // Dropping the name here also means no "close" step for held, and no second close of it in
  // in_process_end.
  capture.names.erase(held);  // closed by the replace, whatever it answers
  const std::uint16_t code = capture.fault.replace(fresh, from, to, held, carry_from);
  if (code == kErrNone) step("replace " + shown(from) + " " + shown(to));
  return code;
}

// Standard output is a pipe of the test's own: its bytes kept, its reader
// gone once it has taken what it takes.
std::uint16_t t_write(FileHandle handle, const void* buffer, std::uint32_t count,
                      std::uint32_t* written) {
  if (handle != kStandardOutput) return capture.fault.write(handle, buffer, count, written);
  *written = 0;
  const char* bytes = static_cast<const char*>(buffer);
  while (*written < count) {
    std::uint32_t piece = count - *written;
    if (piece > kStreamStepBytes) piece = static_cast<std::uint32_t>(kStreamStepBytes);
    // A piece that would pass the limit is refused whole, not cut: with a limit of 100 and 60
    // bytes taken, a piece of 50 leaves the total at 60. Pieces already taken in this call stay
    // counted in written. A negative limit never refuses.
    if (capture.out_reader_takes >= 0 && capture.out_taken + piece > capture.out_reader_takes) {
      capture.made_up = true;
      capture.made_up_error = ExtendedError{kErrReaderGone, 11, 7, 2};
      return kErrReaderGone;
    }
    capture.run->out.append(bytes + *written, piece);
    capture.out_taken += piece;
    *written += piece;
  }
  return kErrNone;
}

ExtendedError t_extended_error() {
  if (!capture.made_up) return capture.fault.extended_error();
  // The made-up error is given out once; the next request for an error goes to the fault host
  // again.
  capture.made_up = false;
  return capture.made_up_error;
}

// For standard output nothing moves: offset and origin are ignored, and the position is the number
// of bytes taken so far.
std::uint16_t t_seek(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position) {
  if (handle != kStandardOutput) return capture.fault.seek(handle, offset, origin, position);
  *position = capture.out_taken;
  return kErrNone;
}

bool t_streams(FileHandle handle) {
  return handle == kStandardOutput || capture.fault.streams(handle);
}

bool t_same_file(FileHandle a, FileHandle b) {
  if (a == kStandardOutput || b == kStandardOutput) return false;
  return capture.fault.same_file(a, b);
}

bool t_reserve(FileHandle handle, std::uint64_t count) {
  return handle != kStandardOutput && capture.fault.reserve(handle, count);
}

bool t_pipe(FileHandle handle) { return handle == kStandardOutput || capture.fault.pipe(handle); }

// Builds one command line with a blank before each word, and quotes around a word that is empty or
// holds a blank or tab, so that it stays one word: {"A B", "", "C"} becomes ` "A B" "" C`.
std::string tail_of(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) {
    tail += ' ';
    if (word.find_first_of(" \t") != std::string::npos || word.empty()) {
      tail += '"' + word + '"';
    } else {
      tail += word;
    }
  }
  return tail;
}

}  // namespace

void in_process_begin(InProcessRun& run, const std::string& folder,
                      const std::vector<std::string>& words, const InProcessOptions& options) {
  fault_host_install(options.faults);
  // Must be copied before the recording table goes in: taken later, it would hold the recording
  // functions, and each would call itself without end.
  capture.fault = host();
  capture.tail = tail_of(words);
  // Made absolute while the old working folder still holds, since a relative name would mean
  // another place after the change below.
  capture.folder = std::filesystem::absolute(folder).string();
  capture.own = "." + std::to_string(ravelog_pid()) + "@" + machine_name() + ".";
  capture.out_reader_takes = options.out_reader_takes;
  capture.out_taken = 0;
  capture.run = &run;
  capture.pending[0].clear();
  capture.pending[1].clear();
  capture.names.clear();
  capture.made_up = false;
  Host& table = capture.table;
  // Starting from the full copy lets every request not replaced below go straight to the fault
  // host.
  table = capture.fault;
  table.command_tail = t_command_tail;
  table.con_write = t_con_write;
  table.err_write = t_err_write;
  table.bell = t_bell;
  table.err_is_terminal = t_err_is_terminal;
  table.exit = t_exit;
  table.exit_by_signal = t_exit_by_signal;
  table.open = t_open;
  table.create = t_create;
  table.temp_file = t_temp_file;
  table.close = t_close;
  table.remove = t_remove;
  table.rename = t_rename;
  table.rename_new = t_rename_new;
  table.replace = t_replace;
  table.write = t_write;
  table.seek = t_seek;
  table.streams = t_streams;
  table.pipe = t_pipe;
  table.same_file = t_same_file;
  table.reserve = t_reserve;
  table.extended_error = t_extended_error;
  capture.before = host_install(&table);
  command_line_reset();
  // The settings, as the program's start-up reads them.
  if (const char* problem = settings_load()) std::fprintf(stderr, "%s\n", problem);
  capture.was = std::filesystem::current_path().string();
  std::filesystem::current_path(capture.folder);
}

void in_process_end() {
  std::filesystem::current_path(capture.was);
  // What the process end would close.
  for (const auto& [handle, name] : capture.names) capture.fault.close(handle);
  capture.names.clear();
  // These outlive a run, so they are cleared lest the next one start with handles already closed.
  input_handle = -1;
  output_handle = -1;
  file_error_state_reset();
  // Undone in the reverse order of in_process_begin: the recording table leaves first, then the
  // fault host under it.
  host_install(capture.before);
  fault_host_remove();
  command_line_reset();
  capture.run = nullptr;
}

InProcessRun run_in_process(const std::string& folder, const std::vector<std::string>& words,
                            const InProcessOptions& options, RunState* state) {
  InProcessRun run;
  // Owns the fresh state until the run is over. A caller's own state is used in place and keeps
  // what the run left in it.
  std::unique_ptr<RunState> own;
  if (state == nullptr) {
    own = std::make_unique<RunState>();
    state = own.get();
  }
  in_process_begin(run, folder, words, options);
  run.exit = driver_run(*state);
  in_process_end();
  return run;
}

// Walks the steps once, matching each wanted step to the first one after the previous match. That
// position is then used up, so a step wanted twice must have happened twice: steps A B A satisfy
// {A, A} but not {B, B}.
std::string steps_missing(const InProcessRun& run, const std::vector<std::string>& want) {
  std::size_t at = 0;
  for (const std::string& s : want) {
    while (at < run.steps.size() && run.steps[at] != s) ++at;
    if (at == run.steps.size()) {
      std::string told = "missing, in its order: \"" + s + "\"; the steps were:";
      for (const std::string& t : run.steps) told += "\n  " + t;
      return told;
    }
    ++at;
  }
  return "";
}

}  // namespace ravelog::testing
