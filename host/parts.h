// The pieces of the host that the `Host` table joins (host_table.cc), one
// list for both platforms: each platform's sources (*_posix.cc, *_win32.cc)
// define the process services and what of the file requests truly differs;
// the handle requests (handles.cc), the last failure (failure.cc), the
// command tail (tail_store.cc) and the transfer area (transfer_area.cc) are
// written once. Only the host folder includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace ravelog::native {

// --- Process services (process_posix.cc, process_win32.cc) ---
void con_write(const char* bytes, std::size_t count);
void bell();
bool program_path(char* buf, std::size_t capacity);
DosVersion version();
const char* setting(const char* name);
int interrupted();
bool err_is_terminal();
void err_write(const char* bytes, std::size_t count);
void con_exclude(FileHandle handle);
void con_exclude_name(const char* name);
std::uint64_t clock_ms();
unsigned processors();
void owner(char* buf, std::size_t capacity);
bool owner_gone(const char* text);

// --- A run's owner text (owner.cc) ---
// Room for any text `owner` writes.
inline constexpr std::size_t kOwnerTextBytes = 300;
// True when text is "PID HOST" with this machine's HOST, and *pid its PID.
bool owner_of_this_machine(const char* text, unsigned long* pid);
[[noreturn]] void end_process(int code);
[[noreturn]] void exit_by_signal(int signal);

// --- The command tail (tail_store.cc) ---
// Hands out the tail that set_command_tail was given (empty before).
std::size_t command_tail(const char** chars);
// Sets the tail that command_tail hands out (the start-up forms it).
void set_command_tail(const char* chars, std::size_t length);

// --- Opening, creating, removing and renaming (files_posix.cc,
// files_win32.cc) ---
std::uint16_t request_open(const char* name, std::uint8_t mode, FileHandle* handle);
std::uint16_t request_create(const char* name, std::uint16_t attributes, bool only_new,
                             FileHandle* handle);
std::uint16_t request_remove(const char* name);
std::uint16_t request_rename(const char* from, const char* to);
std::uint16_t request_replace(FileHandle fresh, const char* from, const char* to,
                              FileHandle held, FilePos carry_from);
std::uint16_t request_adopt(FileHandle fresh, FileHandle old);
std::uint16_t request_rename_new(const char* from, const char* to);
std::uint16_t request_identity(FileHandle handle, std::uint64_t* id);
std::uint16_t request_age(FileHandle handle, std::int64_t* seconds);
std::uint16_t request_temp_file(FileHandle* handle, char* folder, std::size_t capacity);

// --- A file's space (space_posix.cc; files_win32.cc, which neither reads
// ahead nor reserves) ---
void request_read_ahead(FileHandle handle, FilePos position, std::uint64_t count,
                        ReadAheadWatch* watch);
bool request_reserve(FileHandle handle, std::uint64_t count);
bool request_space(FileHandle handle, std::uint64_t* free, std::uint64_t* total);

// --- Requests on an open handle (handles.cc) ---
std::uint16_t request_close(FileHandle handle);
std::uint16_t request_seek(FileHandle handle, FilePos offset, std::uint8_t origin,
                           FilePos* position);
std::uint16_t request_read(FileHandle handle, void* buffer, std::uint32_t count,
                           std::uint32_t* got);
std::uint16_t request_write(FileHandle handle, const void* buffer, std::uint32_t count,
                            std::uint32_t* written);
std::uint16_t request_read_at(FileHandle handle, FilePos position, void* buffer,
                              std::uint32_t count, std::uint32_t* got);
std::uint16_t request_lock(FileHandle handle);
std::uint16_t request_append(FileHandle handle);
std::uint16_t request_trim(FileHandle handle, FilePos position, FilePos end);
std::uint16_t request_alone(FileHandle handle);
bool same_file(FileHandle a, FileHandle b);
bool streams(FileHandle handle);
bool pipe(FileHandle handle);
bool terminal(FileHandle handle);
bool device(FileHandle handle);

// --- What a name stands for (names_posix.cc, transfers_posix.cc;
// names_win32.cc, files_win32.cc) ---
std::uint16_t follow(const char* name, char* target, std::size_t capacity);
bool names_standard_output(const char* name);

// --- The last failure (failure.cc) ---
ExtendedError extended_error();

// --- The directory search (search_posix.cc, search_win32.cc) and the
// transfer area its result goes into (transfer_area.cc) ---
std::uint8_t* get_dta();
void set_dta(std::uint8_t* area);
std::uint16_t find_first(const char* name, std::uint16_t attributes, bool moments);
std::uint16_t names(const char* start, NameVisit visit, void* context);

}  // namespace ravelog::native
