// The POSIX host's process services: console, bell, program path,
// settings, interrupts and the process end.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include "host/parts_posix.h"

namespace ravelog {
namespace native {
namespace {

// Read by every worker of a scan, set by the handler: an atomic that needs
// no lock, so both may touch it at once.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Standard output (1) and error (2), once `con_exclude` found them to be
// the run's output, or `con_exclude_name` the input: their text is dropped.
bool excluded[3] = {};

void on_interrupt(int signal) { stop_signal = signal; }

// A console write waits for its reader only while no stop signal is
// pending; once one is, text that cannot go at once is lost, as on a closed
// pipe, so the run ends as an interrupted run does. The wait is a poll, which
// a signal ends whatever SA_RESTART says; its timeout catches a signal that
// came just before it. After the poll, one step of at most PIPE_BUF bytes
// goes into a pipe without waiting.
constexpr int kRecheckMs = 100;
static_assert(kStreamStepBytes <= PIPE_BUF);

void write_all(int fd, const char* bytes, std::size_t count) {
  if (fd <= 2 && excluded[fd]) return;
  while (count > 0) {
    if (!stream_ready(fd)) return;
    ssize_t n = ::write(fd, bytes, count < kStreamStepBytes ? count : kStreamStepBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a console that went away is not the run's concern
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

}  // namespace

bool stream_ready(int fd) {
  for (;;) {
    bool stopping = stop_signal != 0;
    struct pollfd want = {fd, POLLOUT, 0};
    int n = ::poll(&want, 1, stopping ? 0 : kRecheckMs);
    if (n > 0) return true;  // room, or a failure the write reports
    if (n == 0 && stopping) return false;
    if (n < 0 && errno != EINTR) return true;
  }
}

bool stream_has_bytes(int fd) {
  for (;;) {
    bool stopping = stop_signal != 0;
    struct pollfd want = {fd, POLLIN, 0};
    int n = ::poll(&want, 1, stopping ? 0 : kRecheckMs);
    if (n > 0) return true;  // bytes, the end, or a failure the read reports
    if (n == 0 && stopping) return false;
    if (n < 0 && errno != EINTR) return true;
  }
}

void pipe_widen(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int kWide = 1 << 20;
  int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now >= 0 && now < kWide) ::fcntl(fd, F_SETPIPE_SZ, kWide);
#else
  (void)fd;
#endif
}

void con_write(const char* bytes, std::size_t count) { write_all(1, bytes, count); }

bool err_is_terminal() { return ::isatty(2) == 1; }

void err_write(const char* bytes, std::size_t count) { write_all(2, bytes, count); }

void con_exclude(FileHandle handle) {
  for (int fd : {1, 2}) {
    if (same_file_as_descriptor(handle, fd)) excluded[fd] = true;
  }
}

void con_exclude_name(const char* name) {
  for (int fd : {1, 2}) {
    if (named_file_is_descriptor(name, fd)) excluded[fd] = true;
  }
}

std::uint64_t clock_ms() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

// The processors this process may run on (taskset and cgroups' sets
// count), else those the system has online.
unsigned processors() {
#ifdef __linux__
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void bell() {
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  write_all(fd, "\a", 1);
  ::close(fd);
}

// Linux names the running program's file in /proc. Elsewhere the name it
// was started by does, when that holds a folder (a bare name was looked for
// along PATH, which may have changed since): made whole against the folder
// the run started in, which it never leaves.
bool program_path(char* buf, std::size_t capacity) {
  if (capacity == 0) return false;
#ifdef __linux__
  ssize_t n = ::readlink("/proc/self/exe", buf, capacity);
  if (n <= 0 || static_cast<std::size_t>(n) >= capacity) return false;
  buf[n] = '\0';
  return true;
#else
  const char* name = started_as();
  char whole[PATH_MAX];
  if (name == nullptr || std::strchr(name, '/') == nullptr || ::realpath(name, whole) == nullptr)
    return false;
  std::size_t length = std::strlen(whole);
  if (length >= capacity) return false;
  std::memcpy(buf, whole, length + 1);
  return true;
#endif
}

DosVersion version() { return DosVersion{5, 0}; }

// "PID HOST": the process and the machine's name, which is what tells a
// run of this machine from one of another that shares the file system.
void owner(char* buf, std::size_t capacity) {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  int n = std::snprintf(buf, capacity, "%ld %s", static_cast<long>(::getpid()), name);
  if (capacity > 0 && (n < 0 || static_cast<std::size_t>(n) >= capacity)) buf[0] = '\0';
}

bool owner_gone(const char* text) {
  unsigned long pid = 0;
  return owner_of_this_machine(text, &pid) && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
         errno == ESRCH;
}

const char* setting(const char* name) { return std::getenv(name); }

int interrupted() { return stop_signal; }

void install_signal_handlers() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit must show as a short write
  std::signal(SIGIO, SIG_IGN);    // a write lease's break (see system_trim) is no stop
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

void end_process(int code) {
  ::_exit(code & 0xFF);
}

void exit_by_signal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace native

std::int64_t host_signal_exit_status(int signal) { return 128 + signal; }

int host_reader_gone_signal() { return SIGPIPE; }
static_assert(128 + SIGPIPE == kReaderGoneExitCode);

}  // namespace ravelog
