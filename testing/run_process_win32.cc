// The test support's process runner and files on Windows: CreateProcessW
// with pipes for standard output and error, the exit code as Windows reports
// it, and Ctrl-C sent to the child through the console both share. Texts are
// UTF-8 here as in the program; paths the build wrote down as POSIX paths
// (a cross build run under wine) are asked to wine for their DOS names.
#include "testing/run_process.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace ravelog::testing {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The path as Windows names it: under wine a POSIX path (as the build wrote
// it) becomes its DOS name; any other path stays as it is.
std::wstring native(const std::string& path) {
  if (path.empty() || path[0] != '/') return widen(path);
  using DosName = WCHAR*(CDECL*)(LPCSTR);
  auto dos_name = reinterpret_cast<DosName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (dos_name == nullptr) return widen(path);
  WCHAR* name = dos_name(path.c_str());
  if (name == nullptr) return widen(path);
  std::wstring out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// One word of a command line as the C runtime splits it again (and as the
// program's own split takes words without double quotes).
std::wstring command_word(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < word.size() && word[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == word.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (word[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out += word[i];
  }
  return out + L"\"";
}

bool same_name(const std::wstring& entry, const std::string& name) {
  std::wstring wanted = widen(name) + L"=";
  return CompareStringOrdinal(entry.c_str(), static_cast<int>(std::min(entry.size(), wanted.size())),
                              wanted.c_str(), static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment with the options' changes, as a block.
std::wstring environment_block(const RunOptions& options) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p != L'\0'; p += std::wcslen(p) + 1) {
    std::wstring entry = p;
    bool drop = false;
    for (const auto& name : options.unset_env) drop = drop || same_name(entry, name);
    for (const auto& add : options.env) drop = drop || same_name(entry, add.substr(0, add.find('=')));
    if (!drop) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& add : options.env) block += widen(add) + L'\0';
  return block + L'\0';
}

// Reads a pipe into sink to its end, or until sink holds at least take
// bytes (when not 0), and closes it; a named pipe's server end is
// disconnected first when disconnect says so.
void drain(HANDLE pipe, std::string* sink, std::size_t take, bool disconnect) {
  char buf[65536];
  DWORD n = 0;
  while ((take == 0 || sink->size() < take) && ReadFile(pipe, buf, sizeof buf, &n, nullptr) &&
         n > 0)
    sink->append(buf, n);
  if (disconnect) DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
}

// A named pipe of this process's own, its server end (*read) read here and
// its client end (*write) inherited by the child.
void make_named_pipe(HANDLE* read, HANDLE* write, SECURITY_ATTRIBUTES* inherit) {
  static unsigned serial = 0;
  const std::wstring name = L"\\\\.\\pipe\\ravelog-test-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(++serial);
  *read = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 65536,
                           0, nullptr);
  if (*read == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipeW");
  *write = CreateFileW(name.c_str(), GENERIC_WRITE, 0, inherit, OPEN_EXISTING, 0, nullptr);
  if (*write == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW " + narrow(name));
}

// Ctrl-C reaches the processes of a console. Once a test asks for one,
// this process gets a console of its own (a program that wine starts from a
// shell has none that takes the event) and lets its handler swallow every
// Ctrl-C, while the children it starts afterwards share the console and
// take the event themselves. Its standard handles stay where they were.
BOOL WINAPI swallow(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

void console_for_interrupts() {
  static bool done = false;
  if (done) return;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
         err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  if (!AllocConsole()) throw std::runtime_error("AllocConsole");
  SetStdHandle(STD_INPUT_HANDLE, in);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  SetConsoleCtrlHandler(swallow, TRUE);
  done = true;
}

long long file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<long long>(std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
}

}  // namespace

RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const RunOptions& options) {
  if (options.terminal || options.file_size_limit >= 0)
    throw std::runtime_error("run_program: a terminal and a file-size limit are POSIX only");
  DWORD event = 0;
  if (options.signal == SIGINT) {
    event = CTRL_C_EVENT;
  } else if (options.signal == SIGBREAK) {
    event = CTRL_BREAK_EVENT;
  } else if (options.signal != 0) {
    throw std::runtime_error("run_program: Windows sends only Ctrl-C and Ctrl-Break");
  }
  if (options.signal != 0) console_for_interrupts();

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (options.out_disconnect) {
    make_named_pipe(&out_read, &out_write, &inherit);
  } else if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
    throw std::runtime_error("CreatePipe");
  }
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  // Standard output to a file, as cmd's `>` (or `>>`) opens it, or for
  // reading and writing at its start, not emptied (`1<>`).
  HANDLE out_file = INVALID_HANDLE_VALUE;
  if (!options.out_file.empty()) {
    DWORD access = options.out_read_write ? GENERIC_READ | GENERIC_WRITE
                   : options.out_append   ? FILE_APPEND_DATA | SYNCHRONIZE
                                          : GENERIC_WRITE;
    DWORD disposition = options.out_append || options.out_read_write ? OPEN_ALWAYS : CREATE_ALWAYS;
    out_file = CreateFileW(native(options.out_file).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out_file == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW " + options.out_file);
  }
  // Standard error to a file, as `2>>` opens it.
  HANDLE err_file = INVALID_HANDLE_VALUE;
  if (!options.err_file.empty()) {
    err_file = CreateFileW(native(options.err_file).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (err_file == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW " + options.err_file);
  }

  // Standard input from a file, as `<` opens it, or a pipe that a thread
  // here feeds with in_bytes.
  HANDLE in_file = INVALID_HANDLE_VALUE;
  HANDLE in_read = INVALID_HANDLE_VALUE;
  HANDLE in_write = INVALID_HANDLE_VALUE;
  if (!options.in_file.empty()) {
    in_file = CreateFileW(native(options.in_file).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in_file == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW " + options.in_file);
  } else if (options.in_pipe) {
    if (!CreatePipe(&in_read, &in_write, &inherit, 0)) throw std::runtime_error("CreatePipe");
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  }

  std::wstring program = native(path);
  std::wstring line = command_word(program);
  for (const auto& a : args) line += L" " + command_word(widen(a));
  std::wstring env = environment_block(options);
  std::wstring cwd = options.cwd.empty() ? std::wstring() : native(options.cwd);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_file != INVALID_HANDLE_VALUE   ? in_file
                      : in_read != INVALID_HANDLE_VALUE ? in_read
                                                        : null;
  startup.hStdOutput = out_file != INVALID_HANDLE_VALUE ? out_file : out_write;
  startup.hStdError = err_file != INVALID_HANDLE_VALUE                           ? err_file
                      : out_file != INVALID_HANDLE_VALUE && options.err_to_out ? out_file
                                                                               : err_write;
  // A standard handle the child starts without.
  for (int fd : options.close_std) {
    HANDLE* slot = fd == 0 ? &startup.hStdInput : fd == 1 ? &startup.hStdOutput : &startup.hStdError;
    *slot = nullptr;
  }
  PROCESS_INFORMATION child{};
  BOOL started = FALSE;
  DWORD start_error = 0;
  // Wine fails to start about one process in some hundreds (an address its
  // loader wants is taken) and says ERROR_INTERNAL_ERROR, which Windows
  // never does for a program that is there; such a start is made again.
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, env.data(),
                             cwd.empty() ? nullptr : cwd.c_str(), &startup, &child);
    start_error = GetLastError();
    if (!started && start_error != ERROR_INTERNAL_ERROR) break;
  }
  CloseHandle(out_write);
  CloseHandle(err_write);
  CloseHandle(null);
  if (out_file != INVALID_HANDLE_VALUE) CloseHandle(out_file);
  if (err_file != INVALID_HANDLE_VALUE) CloseHandle(err_file);
  if (in_file != INVALID_HANDLE_VALUE) CloseHandle(in_file);
  if (in_read != INVALID_HANDLE_VALUE) CloseHandle(in_read);
  if (!started) {
    if (in_write != INVALID_HANDLE_VALUE) CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    throw std::runtime_error("CreateProcessW " + path + ": error " + std::to_string(start_error));
  }
  CloseHandle(child.hThread);

  RunResult result;
  // An unread standard output stays open here, unread, until the child ends.
  std::thread out_reader;
  if (!options.out_unread)
    out_reader = std::thread(drain, out_read, &result.out, options.out_take, options.out_disconnect);
  std::thread err_reader(drain, err_read, &result.err, std::size_t{0}, false);
  // The pipe's writer ends once its bytes are in, or (in_open) once the
  // child has ended; a child that ends first breaks the pipe and the write.
  std::thread in_feeder;
  if (in_write != INVALID_HANDLE_VALUE) {
    in_feeder = std::thread([&options, in_write] {
      const char* at = options.in_bytes.data();
      std::size_t left = options.in_bytes.size();
      DWORD n = 0;
      while (left > 0 && WriteFile(in_write, at, left > 65536 ? 65536 : static_cast<DWORD>(left),
                                   &n, nullptr)) {
        at += n;
        left -= n;
      }
      if (!options.in_open) CloseHandle(in_write);
    });
  }
  const ULONGLONG started_at = GetTickCount64();
  if (options.signal != 0) {  // CTRL_C_EVENT is 0
    std::wstring watched = options.watch_file.empty() ? std::wstring() : native(options.watch_file);
    while (WaitForSingleObject(child.hProcess, 2) == WAIT_TIMEOUT) {
      DWORD queued = 0;
      bool now = watched.empty()
                     ? options.out_unread &&
                           PeekNamedPipe(out_read, nullptr, 0, nullptr, &queued, nullptr) &&
                           queued >= 2048
                     : file_size(watched) >= options.watch_bytes;
      if (now) {
        GenerateConsoleCtrlEvent(event, 0);
        break;
      }
    }
  }
  if (options.kill_after_seconds > 0) {
    ULONGLONG limit = started_at + 1000ull * static_cast<ULONGLONG>(options.kill_after_seconds);
    ULONGLONG now = GetTickCount64();
    if (WaitForSingleObject(child.hProcess, now < limit ? static_cast<DWORD>(limit - now) : 0) ==
        WAIT_TIMEOUT)
      TerminateProcess(child.hProcess, 9);
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  if (out_reader.joinable()) out_reader.join();
  if (options.out_unread) CloseHandle(out_read);
  if (in_feeder.joinable()) {
    in_feeder.join();
    if (options.in_open) CloseHandle(in_write);
  }
  err_reader.join();
  result.exit_code = static_cast<int>(code);
  return result;
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW");
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring dir = std::wstring(base) + L"ravelog-test-" + std::to_wstring(GetCurrentProcessId()) +
                       L"-" + std::to_wstring(++serial);
    if (CreateDirectoryW(dir.c_str(), nullptr)) {
      path_ = narrow(dir);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectoryW");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::path root(widen(path_));
  // Tests make read-only, hidden and system files; plain ones are removed.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(root, ignored);
}

std::string read_file(const std::string& path) {
  HANDLE h = CreateFileW(native(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(h);
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileW(native(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("write_file " + path);
  SetEndOfFile(h);
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

bool file_exists(const std::string& path) {
  return GetFileAttributesW(native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<int> stop_signals() { return {SIGINT}; }

bool ended_by_stop(const RunResult& r, int) {
  return static_cast<DWORD>(r.exit_code) == static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
}

bool ended_as_reader_gone(const RunResult& r) { return r.exit_code == 141; }

void make_read_only(const std::string& path) {
  if (!SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_READONLY))
    throw std::runtime_error("make_read_only " + path);
}

void make_hard_link(const std::string& existing, const std::string& link) {
  if (!CreateHardLinkW(native(link).c_str(), native(existing).c_str(), nullptr))
    throw std::runtime_error("make_hard_link " + link);
}

std::string machine_name() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) name[0] = '\0';
  return name;
}

std::string lock_file_of(const std::string& path) {
  HANDLE h = CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!known) throw std::runtime_error("lock_file_of " + path);
  return "ravelog-" + std::to_string(std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) +
         ".lock";
}

void make_folder(const std::string& path) {
  if (!CreateDirectoryW(native(path).c_str(), nullptr)) throw std::runtime_error("make_folder " + path);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((native(folder) + L"\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = narrow(data.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ravelog::testing
