// The Windows host's process services: console, bell, the command line's
// tail, program path, settings, interrupts and the process end.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/parts_win32.h"
#include "host/names_win32.h"

namespace ravelog::native {
namespace {

// Set by the console's handler, which Windows runs on a thread of its own.
std::atomic<int> stop_signal{0};

// A console write waits for its reader only until a stop is asked for: the
// handler's thread then stays to cancel every console write that has waited
// for longer than kWaitMs (a pipe nobody reads), so its text is lost, as on
// a closed pipe, and the run ends as an interrupted run does. The lock keeps
// the cancel to the console write: the main thread cannot pass from it to
// any other request while the handler's thread looks and cancels.
constexpr std::uint64_t kWaitMs = 50;
HANDLE main_thread = nullptr;
SRWLOCK console_lock = SRWLOCK_INIT;
std::uint64_t write_began = 0;  // GetTickCount64 at the console write's start; 0: none
std::atomic<bool> watching{false};

void console_write_begins(bool begins) {
  AcquireSRWLockExclusive(&console_lock);
  write_began = begins ? GetTickCount64() | 1 : 0;
  ReleaseSRWLockExclusive(&console_lock);
}

// Runs on the first stop's handler thread for good; any later one returns.
void cancel_waiting_writes() {
  if (watching.exchange(true)) return;
  for (;;) {
    AcquireSRWLockExclusive(&console_lock);
    if (write_began != 0 && GetTickCount64() - write_began >= kWaitMs && main_thread != nullptr)
      CancelSynchronousIo(main_thread);
    ReleaseSRWLockExclusive(&console_lock);
    Sleep(20);
  }
}

// Standard output and error, once `con_exclude` found them to be the run's
// output, or `con_exclude_name` the input: their text is dropped.
bool out_excluded = false;
bool err_excluded = false;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      stop_signal = SIGINT;
      cancel_waiting_writes();
      return TRUE;
    case CTRL_BREAK_EVENT:
      stop_signal = SIGBREAK;
      cancel_waiting_writes();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Windows ends the process once this returns, so it waits here while
      // the run stops at its next record and ends the process itself.
      stop_signal = SIGTERM;
      cancel_waiting_writes();
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

void write_all(HANDLE h, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD step = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD n = 0;
    // A console that went away, or a write cancelled after a stop, is not
    // the run's concern.
    console_write_begins(true);
    BOOL done = WriteFile(h, bytes, step, &n, nullptr);
    console_write_begins(false);
    if (!done || n == 0) return;
    bytes += n;
    count -= n;
  }
}

// The values of settings, kept for the whole run: a name asked for again
// gets the same text. A value has at most 32,767 UTF-16 units.
constexpr std::size_t kValueUnits = 32767;
struct SettingSlot {
  char name[64];
  char value[kValueUnits * 3 + 1];
};
SettingSlot settings[4];
wchar_t wide_value[kValueUnits + 1];

// Scratch room for the program path.
wchar_t module_path[kWidePathChars];

}  // namespace

void con_write(const char* bytes, std::size_t count) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || out_excluded) return;
  write_all(out, bytes, count);  // WriteFile: CR LF stays CR LF
}

bool err_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void err_write(const char* bytes, std::size_t count) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE || err_excluded) return;
  write_all(err, bytes, count);
}

void con_exclude(FileHandle handle) {
  if (same_file_as_system(handle, GetStdHandle(STD_OUTPUT_HANDLE))) out_excluded = true;
  if (same_file_as_system(handle, GetStdHandle(STD_ERROR_HANDLE))) err_excluded = true;
}

void con_exclude_name(const char* name) {
  if (named_file_is_system(name, GetStdHandle(STD_OUTPUT_HANDLE))) out_excluded = true;
  if (named_file_is_system(name, GetStdHandle(STD_ERROR_HANDLE))) err_excluded = true;
}

std::uint64_t clock_ms() { return GetTickCount64(); }

// "PID HOST", as on every host: the process and the machine's name.
void owner(char* buf, std::size_t capacity) {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) name[0] = '\0';
  int n = std::snprintf(buf, capacity, "%lu %s", static_cast<unsigned long>(GetCurrentProcessId()),
                        name);
  if (capacity > 0 && (n < 0 || static_cast<std::size_t>(n) >= capacity)) buf[0] = '\0';
}

bool owner_gone(const char* text) {
  unsigned long pid = 0;
  if (!owner_of_this_machine(text, &pid)) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

unsigned processors() {
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void bell() {
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (console == INVALID_HANDLE_VALUE) return;  // no console: no bell
  write_all(console, "\a", 1);
  CloseHandle(console);
}

const char* tail_from_command_line(const wchar_t* line, char* out, std::size_t capacity,
                                   std::size_t* length) {
  out[0] = '\0';
  *length = 0;
  // The program name, as Windows reads it: up to the next double quote when
  // it starts with one, otherwise up to the first blank or tab.
  const wchar_t* p = line;
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  if (*p == L'\0') return nullptr;
  int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, p, -1, nullptr, 0, nullptr,
                                   nullptr);
  if (needed <= 0) return "The command line holds a character that is not Unicode text";
  if (static_cast<std::size_t>(needed) > capacity)
    return "The command line is too long (at most 8191 characters)";
  if (!wide_to_utf8(p, -1, out, capacity)) return "The command line cannot be read";
  *length = static_cast<std::size_t>(needed) - 1;
  return nullptr;
}

bool program_path(char* buf, std::size_t capacity) {
  DWORD n = GetModuleFileNameW(nullptr, module_path, kWidePathChars);
  if (n == 0 || n >= kWidePathChars) return false;
  int needed = WideCharToMultiByte(CP_UTF8, 0, module_path, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0 || static_cast<std::size_t>(needed) > capacity) return false;
  return wide_to_utf8(module_path, -1, buf, capacity);
}

DosVersion version() { return DosVersion{5, 0}; }

const char* setting(const char* name) {
  std::size_t name_length = std::strlen(name);
  if (name_length >= sizeof settings[0].name) return nullptr;
  wchar_t wide_name[sizeof settings[0].name];
  if (!utf8_to_wide(name, wide_name, sizeof settings[0].name)) return nullptr;
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wide_name, wide_value, kValueUnits + 1);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
  if (n > kValueUnits) return nullptr;
  SettingSlot* slot = nullptr;
  for (SettingSlot& s : settings) {
    if (slot == nullptr && std::strcmp(s.name, name) == 0) slot = &s;
  }
  for (SettingSlot& s : settings) {
    if (slot == nullptr && s.name[0] == '\0') slot = &s;
  }
  if (slot == nullptr) slot = &settings[0];  // more names than slots: the first is reused
  std::memcpy(slot->name, name, name_length + 1);
  // A value that is not Unicode text is handed on as the empty text, which
  // no setting takes.
  if (!wide_to_utf8(wide_value, static_cast<int>(n), slot->value, sizeof slot->value))
    slot->value[0] = '\0';
  return slot->value;
}

int interrupted() { return stop_signal; }

void install_interrupt_handler() {
  // No dialog for a drive without its disk: the request fails instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Ctrl-C reaches the handler even when the parent had it ignored.
  SetConsoleCtrlHandler(nullptr, FALSE);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void end_process(int code) { ExitProcess(static_cast<UINT>(code)); }

void exit_by_signal(int) { ExitProcess(kInterruptedExitCode); }

}  // namespace ravelog::native

namespace ravelog {
std::int64_t host_signal_exit_status(int) { return native::kInterruptedExitCode; }

int host_reader_gone_signal() { return 0; }
}  // namespace ravelog
