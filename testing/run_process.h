// Test support: runs a built program as a real process in a temporary folder
// and hands back its exit status and console bytes; reads and writes files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ravelog::testing {

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" entries added to the environment
  std::vector<std::string> unset_env;  // names removed from the environment
  std::string cwd;               // working folder; the current one when empty
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes for the child, -1 for none
  bool terminal = false;         // give the child a pseudo-terminal as controlling tty
  bool err_on_terminal = false;  // with terminal: standard error goes to it too (into tty)
  // Standard descriptors (0, 1, 2) the child starts with closed; on Windows
  // the child starts without those standard handles.
  std::vector<int> close_std;
  // Sends signal to the child once watch_file holds at least watch_bytes
  // (with out_unread and no watch_file: once that pipe holds a good part of
  // what it can).
  // With watch_console: once standard output and error together hold at
  // least watch_bytes.
  int signal = 0;
  std::string watch_file;
  long long watch_bytes = 0;
  bool watch_console = false;
  // Standard input: /dev/null unless one of these (or terminal) says else.
  // A pipe fed with in_bytes and closed once they are in (kept open until
  // the child ends with in_open, as a writer that never ends); or this
  // file, as a shell's `<` opens it.
  bool in_pipe = false;
  std::string in_bytes;
  bool in_open = false;
  std::string in_file;
  // Standard output goes to this file instead of a pipe (out stays empty),
  // opened as a shell's `>` opens it, or its `>>` with out_append, or its
  // `1<>` (for reading and writing, not emptied, at its start) with
  // out_read_write; with err_to_out standard error goes there too (`2>&1`).
  std::string out_file;
  bool out_append = false;
  bool out_read_write = false;
  bool err_to_out = false;
  // Standard error goes to this file instead of a pipe (err stays empty),
  // opened as a shell's `2>>` opens it.
  std::string err_file;
  // Standard output is a pipe that nothing reads, so the child's writes to
  // it wait once it is full; out gets what the pipe holds once the child
  // has ended (on POSIX; on Windows it stays empty).
  bool out_unread = false;
  // Standard output is a pipe read until it holds at least this many bytes,
  // then closed, as by a reader that goes away (`| head -c N`); out holds
  // what was read. 0: read to its end.
  std::size_t out_take = 0;
  // With out_take: standard output is a named pipe's client end, whose
  // reader goes away by disconnecting it (DisconnectNamedPipe), as a pipe
  // server does, rather than by closing it. Windows only.
  bool out_disconnect = false;
  // The child is killed outright (SIGKILL) when it has not ended this many
  // seconds after its start, so a run that hangs fails; 0: no limit.
  int kill_after_seconds = 0;
  // The child runs as this user and group alone (POSIX, for a test run as
  // root: a user that may not give a file to another); -1: as the test.
  int uid = -1;
  int gid = -1;
};

struct RunResult {
  int exit_code = -1;  // the exit code, or -1 when a signal ended the process
  int signal = 0;      // the signal that ended it, or 0
  std::string out;     // bytes written to standard output
  std::string err;     // bytes written to standard error
  std::string tty;     // bytes written to the controlling terminal (terminal only)
};

// The stops this platform can send a run (RunOptions::signal): SIGINT,
// SIGTERM and SIGHUP on POSIX; SIGINT, sent as Ctrl-C, on Windows.
std::vector<int> stop_signals();
// True when the run ended as one that stop stopped: killed by that signal on
// POSIX; on Windows with the exit code of a console program Ctrl-C ended.
bool ended_by_stop(const RunResult& r, int stop);
// True when the run ended as one whose reader of standard output went away:
// killed by SIGPIPE on POSIX; on Windows with exit code 141.
bool ended_as_reader_gone(const RunResult& r);

// Runs path with args (argv[0] is path) and waits for it.
RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The built ravelog program, and the same over the substitute host (it reads
// its faults from RAVELOG_FAULTS).
std::string ravelog_path();
std::string ravelog_fault_path();
// A tool of the project built beside it (tools/), by name.
std::string tool_path(const std::string& name);

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// The names in a folder as the file system spells them, in byte order,
// without "." and "..".
std::vector<std::string> names_in(const std::string& folder);
// What each platform does its own way: a file no one may write to (no write
// permission on POSIX, the read-only attribute on Windows), and a second
// name for an existing file (a hard link). Both throw on failure.
void make_read_only(const std::string& path);
void make_folder(const std::string& path);
void make_hard_link(const std::string& existing, const std::string& link);
// This machine's name, as a run writes it in its lock file and in the
// names of the files it makes beside another ("PID@HOST").
std::string machine_name();
// The name of the lock file that holds the file at path where the file
// system keeps no locks, in the same folder: "ravelog-ID.lock", ID the
// file's identity (POSIX: its inode number; Windows: its file index).
std::string lock_file_of(const std::string& path);

// The banner every run prints first.
extern const char kBanner[];

}  // namespace ravelog::testing
