// The requests of the Windows host, one source per subject: the process
// services (process_win32.cc), the handle requests (files_win32.cc) and the
// directory search (search_win32.cc), joined into one `Host` table by
// host_win32.cc; names and DOS codes have headers of their own. Only the host
// folder includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace ravelog::native {

// --- Process services (process_win32.cc) ---
void con_write(const char* bytes, std::size_t count);
void bell();
std::size_t command_tail(const char** chars);
bool program_path(char* buf, std::size_t capacity);
DosVersion version();
const char* setting(const char* name);
int interrupted();
bool err_is_terminal();
void err_write(const char* bytes, std::size_t count);
void con_exclude(FileHandle handle);
std::uint64_t clock_ms();
unsigned processors();
[[noreturn]] void end_process(int code);
[[noreturn]] void exit_by_signal(int signal);

// The exit code of a console program that Ctrl-C or Ctrl-Break ended
// (STATUS_CONTROL_C_EXIT); every interrupted run ends with it.
inline constexpr std::uint32_t kInterruptedExitCode = 0xC000013Au;

// Sets the tail that command_tail hands out (the start-up forms it).
void set_command_tail(const char* chars, std::size_t length);
// Installs the handler of Ctrl-C, Ctrl-Break and the console's closing, and
// turns off the system's dialogs for a drive without its disk.
void install_interrupt_handler();

// Forms the tail from a whole command line: what follows the program name
// (quoted or not, as Windows reads it), as UTF-8 into out (capacity bytes,
// NUL added); *length receives its length. Answers null, or why the line
// cannot be passed.
const char* tail_from_command_line(const wchar_t* line, char* out, std::size_t capacity,
                                   std::size_t* length);

// --- Handle requests (files_win32.cc) ---
std::uint16_t request_open(const char* name, std::uint8_t mode, FileHandle* handle);
std::uint16_t request_create(const char* name, std::uint16_t attributes, bool only_new,
                     FileHandle* handle);
std::uint16_t request_close(FileHandle handle);
std::uint16_t request_seek(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position);
std::uint16_t request_read(FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* got);
std::uint16_t request_write(FileHandle handle, const void* buffer, std::uint32_t count,
                    std::uint32_t* written);
bool same_file(FileHandle a, FileHandle b);
// True when the open handle and the system's handle name the same file.
bool same_file_as_system(FileHandle handle, void* system_handle);
std::uint16_t request_lock(FileHandle handle);
std::uint16_t request_append(FileHandle handle);
std::uint16_t request_read_at(FileHandle handle, FilePos position, void* buffer,
                              std::uint32_t count, std::uint32_t* got);
void request_read_ahead(FileHandle handle, FilePos position, std::uint64_t count);
bool request_reserve(FileHandle handle, FilePos end);

// --- The last failure (errors_win32.cc) ---
ExtendedError extended_error();

// --- The directory search (search_win32.cc) ---
std::uint8_t* get_dta();
void set_dta(std::uint8_t* area);
std::uint16_t find_first(const char* name, std::uint16_t attributes, bool moments);

}  // namespace ravelog::native
