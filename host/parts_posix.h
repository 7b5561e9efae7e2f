// The pieces of the POSIX host that live in separate sources: the process
// services (host_posix.cc) and the file services (files_posix.cc), gathered
// into one `Host` table by host_posix.cc. Only the host folder includes this.
#pragma once

#include "host/host.h"

namespace ravelog::native {

// Process services.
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

// Sets the tail that command_tail hands out (the start-up forms it).
void set_command_tail(const char* chars, std::size_t length);
// Installs the interrupt handlers and ignores SIGPIPE and SIGXFSZ.
void install_signal_handlers();

// File services.
std::uint16_t request_open(const char* name, std::uint8_t mode, FileHandle* handle);
std::uint16_t request_create(const char* name, std::uint16_t attributes, bool only_new,
                     FileHandle* handle);
std::uint16_t request_close(FileHandle handle);
std::uint16_t request_seek(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position);
std::uint16_t request_read(FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* got);
std::uint16_t request_write(FileHandle handle, const void* buffer, std::uint32_t count,
                    std::uint32_t* written);
ExtendedError extended_error();
std::uint8_t* get_dta();
void set_dta(std::uint8_t* area);
std::uint16_t find_first(const char* name, std::uint16_t attributes, bool moments);
bool same_file(FileHandle a, FileHandle b);
// True when the open handle and the descriptor name the same file.
bool same_file_as_descriptor(FileHandle handle, int fd);
std::uint16_t request_lock(FileHandle handle);
std::uint16_t request_append(FileHandle handle);
std::uint16_t request_read_at(FileHandle handle, FilePos position, void* buffer,
                              std::uint32_t count, std::uint32_t* got);
void request_read_ahead(FileHandle handle, FilePos position, std::uint64_t count);
bool request_reserve(FileHandle handle, FilePos end);

}  // namespace ravelog::native
