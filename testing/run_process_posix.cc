// The test support's process runner and files on a POSIX system: fork and
// exec with pipes, an optional pseudo-terminal, a file-size limit and a
// signal sent to the child.
#include "testing/run_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs one child per call and gathers what it writes through a single poll loop, then offers the
// file helpers that tests use to set up and inspect its work. The pipes, the terminal and the
// argument and environment arrays are made before the fork; the child then rewires its
// descriptors, drops rights and execs. The parent feeds input, collects output, and sends the stop
// signal or the kill from the same loop, so neither side waits on a full pipe. The wait status is
// decoded last, once the child has been reaped.
extern char** environ;

namespace ravelog::testing {

RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const RunOptions& options) {
  if (options.out_disconnect) throw std::runtime_error("run_program: a named pipe is Windows only");
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  if (options.in_pipe && pipe(in_pipe) != 0) throw std::runtime_error("pipe");
  // Without this a write to a child that closed its input would kill the test process; ignored,
  // the write fails with EPIPE, which feed_some handles. The setting is process-wide and stays
  // after the call.
  if (options.in_pipe) signal(SIGPIPE, SIG_IGN);  // a child that stops reading is no failure here
  int master = -1;
  std::string slave_name;
  if (options.terminal) {
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal; the child is
    // to get it.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
      throw std::runtime_error("pty");
    slave_name = ptsname(master);
  }
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool drop = false;
    // The "=" is part of the comparison, so unsetting HOME drops "HOME=/root" but keeps
    // "HOMEPATH=x".
    for (const auto& name : options.unset_env)
      if (entry.compare(0, name.size() + 1, name + "=") == 0) drop = true;
    for (const auto& add : options.env) {
      auto eq = add.find('=');
      if (entry.compare(0, eq + 1, add.substr(0, eq + 1)) == 0) drop = true;
    }
    if (!drop) env_store.push_back(entry);
  }
  // Inherited entries of the same names were dropped above, so the child sees the new value; a
  // name in both unset_env and env ends up set.
  for (const auto& add : options.env) env_store.push_back(add);
  // Pointers are taken once env_store is complete, since a later push_back could move the strings.
  // execve needs the closing null; argv below follows the same pattern.
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store;
  argv_store.push_back(path);
  for (const auto& a : args) argv_store.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    setsid();  // no controlling terminal unless one is given below
    if (options.terminal) {
      // A session leader without a terminal gets the first one it opens, so setsid must come
      // before this. Standard output stays a pipe even here.
      int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling tty
      if (slave < 0) _exit(126);
      dup2(slave, 0);
      if (slave > 2) close(slave);
    } else if (options.in_pipe) {
      dup2(in_pipe[0], 0);
    } else {
      int null = open(options.in_file.empty() ? "/dev/null" : options.in_file.c_str(), O_RDONLY);
      if (null < 0) _exit(126);
      dup2(null, 0);
      if (null > 2) close(null);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (options.terminal && options.err_on_terminal) dup2(0, 2);
    if (!options.out_file.empty()) {
      int flags = options.out_read_write ? O_RDWR | O_CREAT
                                         : O_WRONLY | O_CREAT | (options.out_append ? O_APPEND : O_TRUNC);
      int file = open(options.out_file.c_str(), flags, 0666);
      if (file < 0) _exit(126);
      dup2(file, 1);
      if (file > 2) close(file);
      // Sharing one open file gives both streams one offset, so they don't overwrite each other.
      // An err_file, handled next, takes precedence.
      if (options.err_to_out) dup2(1, 2);
    }
    if (!options.err_file.empty()) {
      int file = open(options.err_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
      if (file < 0) _exit(126);
      dup2(file, 2);
      if (file > 2) close(file);
    }
    // A leftover write end of in_pipe would keep the child from seeing the end of its own input,
    // and a leftover read end of out_pipe would keep it from getting SIGPIPE when the parent
    // closes its end.
    for (int fd : {out_pipe[0], err_pipe[0], out_pipe[1], err_pipe[1], in_pipe[0], in_pipe[1]})
      if (fd > 2) close(fd);
    // The standard descriptors closed here are the lowest free ones the
    // child starts with.
    for (int fd : options.close_std) close(fd);
    if (master >= 0) close(master);
    if (options.file_size_limit >= 0) {
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // An ignored signal stays ignored across exec, so the default is put back;
    // ended_as_reader_gone relies on SIGPIPE killing the child.
    signal(SIGPIPE, SIG_DFL);
    // Groups go before the user, because after setuid the process may no longer have the right to
    // change them. The output files were opened earlier, with the test's own rights; chdir and
    // execve below run with the new ones.
    if (options.gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0)) _exit(126);
    if (options.uid >= 0 && setuid(options.uid) != 0) _exit(126);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    // Reached when execve fails. A caller sees exit code 127 for that and 126 for a failed setup
    // step.
    _exit(127);
  }
  // While the parent held these write ends, its reads would not reach end of file after the child
  // ended.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // The bytes for standard input go in as the child takes them, between
  // the reads of what it writes.
  int feed = in_pipe[1];
  std::size_t fed = 0;
  if (options.in_pipe) {
    close(in_pipe[0]);
    // Non-blocking, so a child that stops reading until its output is drained cannot lock up the
    // parent in write.
    fcntl(feed, F_SETFL, fcntl(feed, F_GETFL) | O_NONBLOCK);
  }
  auto feed_some = [&] {
    while (feed >= 0 && fed < options.in_bytes.size()) {
      ssize_t n = write(feed, options.in_bytes.data() + fed, options.in_bytes.size() - fed);
      if (n <= 0) {
        // Counting all bytes as fed ends the retries; a full pipe just breaks off, and the next
        // turn of the loop goes on from fed.
        if (n < 0 && errno == EPIPE) fed = options.in_bytes.size();  // the child stopped reading
        break;
      }
      fed += static_cast<std::size_t>(n);
    }
    if (feed >= 0 && fed >= options.in_bytes.size() && !options.in_open) {
      close(feed);
      feed = -1;
    }
  };
  feed_some();
  RunResult result;
  // An unread standard output stays open here, unread, until the child ends.
  struct pollfd fds[3] = {{options.out_unread ? -1 : out_pipe[0], POLLIN, 0},
                          {err_pipe[0], POLLIN, 0},
                          {master, POLLIN, 0}};
  std::string* sinks[3] = {&result.out, &result.err, &result.tty};
  // Counts the two output pipes still being read, not the terminal, which the loop condition
  // handles by itself.
  int open_count = options.out_unread ? 1 : 2;
  int status = 0;
  bool exited = false;
  // With no signal asked for, it counts as already sent, which skips the watching and the short
  // poll timeout.
  bool signalled = options.signal == 0;
  bool killed = false;
  const auto started = std::chrono::steady_clock::now();
  while (open_count > 0 || (master >= 0 && !exited)) {
    if (!signalled) {
      struct stat st;
      int queued = 0;
      if (options.out_unread && options.watch_file.empty()) {
        // The signal goes at half the pipe's capacity: for a pipe of 65536 bytes, once 32768 are
        // waiting.
        int capacity = fcntl(out_pipe[0], F_GETPIPE_SZ);
        if (ioctl(out_pipe[0], FIONREAD, &queued) == 0 && capacity > 0 && queued >= capacity / 2) {
          kill(pid, options.signal);
          signalled = true;
        }
      } else if (options.watch_console) {
        if (static_cast<long long>(result.out.size() + result.err.size()) >= options.watch_bytes) {
          kill(pid, options.signal);
          signalled = true;
        }
      } else if (stat(options.watch_file.c_str(), &st) == 0 && st.st_size >= options.watch_bytes) {
        kill(pid, options.signal);
        signalled = true;
      }
    }
    if (options.kill_after_seconds > 0 && !killed &&
        std::chrono::steady_clock::now() - started >
            std::chrono::seconds(options.kill_after_seconds)) {
      kill(pid, SIGKILL);
      killed = true;
    }
    const bool feeding = feed >= 0 && fed < options.in_bytes.size();
    // The wait is 2 ms while a signal is pending or input is left, 50 ms when just the terminal
    // and the child's end are awaited, and 1000 ms otherwise, so the kill limit may be noticed up
    // to about a second late.
    int ready = poll(fds, 3, !signalled || feeding ? 2 : master >= 0 && open_count == 0 ? 50 : 1000);
    feed_some();
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 3; ++i) {
      // A hang-up is read like data, since bytes may still be queued; the read that returns none
      // marks the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
        // All bytes read are kept, so out can exceed the limit: with out_take 10 and a first read
        // of 4096 bytes, out holds 4096.
        if (i == 0 && options.out_take > 0 && result.out.size() >= options.out_take) {
          close(fds[i].fd);  // the reader goes away
          --open_count;
          fds[i].fd = -1;
        }
      } else {
        if (i < 2) {
          close(fds[i].fd);
          --open_count;
        }
        fds[i].fd = -1;
      }
    }
    if (open_count == 0 && !exited) {
      // With a terminal the wait must not block, as the child may still write there and needs it
      // drained.
      if (waitpid(pid, &status, master >= 0 ? WNOHANG : 0) == pid) exited = true;
      if (master < 0) break;
    }
  }
  if (!exited) waitpid(pid, &status, 0);
  if (feed >= 0) close(feed);
  if (options.out_unread) {
    // What the pipe holds once the child has ended is what it wrote.
    fcntl(out_pipe[0], F_SETFL, fcntl(out_pipe[0], F_GETFL) | O_NONBLOCK);
    char buf[65536];
    ssize_t n;
    while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
    close(out_pipe[0]);
  }
  // Picks up what reached the terminal after the loop's last read.
  if (master >= 0) {
    char buf[4096];
    int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) result.tty.append(buf, static_cast<size_t>(n));
    close(master);
  }
  // Just one of the two applies: exit_code stays -1 after a signal, and signal stays 0 after a
  // normal exit.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/ravelog-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests make read-only files and folders; give write access back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder gets its rights before the iterator steps into it, and needs them for its entries
    // to be removed. Errors go to ignored, so cleanup does not throw for them.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

// A file that can't be opened reads as empty; file_exists tells the two apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat doesn't follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<int> stop_signals() { return {SIGINT, SIGTERM, SIGHUP}; }

// False for a child that caught the signal and exited by itself, as signal is then 0.
bool ended_by_stop(const RunResult& r, int stop) { return r.signal == stop; }

bool ended_as_reader_gone(const RunResult& r) { return r.signal == SIGPIPE; }

void make_read_only(const std::string& path) {
  if (::chmod(path.c_str(), 0444) != 0) throw std::runtime_error("make_read_only " + path);
}

void make_hard_link(const std::string& existing, const std::string& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) throw std::runtime_error("make_hard_link " + link);
}

std::string machine_name() {
  char name[256] = {};
  // The last byte is held back and stays zero, so a cut-off name is still terminated. On failure
  // the name is empty.
  if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  return name;
}

std::string lock_file_of(const std::string& path) {
  struct stat st;
  // Hard links to one file share its inode number and so get the same lock name: inode 1234 gives
  // "ravelog-1234.lock". The result has no folder part.
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("lock_file_of " + path);
  return "ravelog-" + std::to_string(st.st_ino) + ".lock";
}

void make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("make_folder " + path);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  // A folder that can't be opened gives an empty list, not an error.
  if (d == nullptr) return names;
  while (struct dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ravelog::testing
