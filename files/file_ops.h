// Reference: file_read_word and file_read_block; the program reads whole blocks (format/le_word.h).
// Handle file operations: open, close, position, read and write files, one
// host request per operation, with no buffering of their own. All but the
// positioned reads, the read-ahead and the reservations share one
// process-wide `ErrorState` (the code of the last failure and, on DOS 3 and
// later, its extended class, action and locus) and the critical-error hook
// that an open or create consults before it gives up.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog {

struct ErrorState {
  std::uint16_t last_code;         // 0 after a success, else the last failure's code
  std::uint16_t error_class;       // extended fields of the last failure on DOS 3+
  std::uint16_t suggested_action;
  std::uint16_t locus;
  std::uint8_t dos_major;          // 0 until the first failure is recorded
};

// Answers non-zero to have the failed open (kind 0) or create (kind 2) repeated.
using FileErrorHook = std::int16_t (*)(std::int16_t kind, std::int16_t code, const char* name);

// Opens an existing file; mode's low byte is the DOS open mode. A handle, or
// -1 once the hook (kind 0) has answered 0.
FileHandle file_open(const char* name, std::uint16_t mode);
// 1, or 0 on failure.
std::int16_t file_close(FileHandle handle);
// Moves by offset from origin's low byte (0 start, 1 current, 2 end); the new
// position, which may lie before the start, or -1 on failure.
FilePos file_seek(FileHandle handle, FilePos offset, std::uint16_t origin);
// The current position, or -1 on failure.
FilePos file_tell(FileHandle handle);
// 1, or 0 on failure.
std::int16_t file_seek_start(FileHandle handle);
// 1 (not the size), or 0 on failure.
std::int16_t file_seek_end(FileHandle handle);
// 1 when the position is exactly 0; 0 otherwise and on failure.
std::int16_t file_at_start(FileHandle handle);
// Reads up to count bytes into buffer (count + 1 bytes) and stores a NUL right
// after the bytes read; on failure a NUL at the start. Returns buffer.
char* file_read_block(FileHandle handle, char* buffer, std::uint16_t count);
// The next two bytes, little-endian; the one byte left at the end; 0 at the
// end, before the start, and on failure (only file_last_error tells).
std::uint16_t file_read_word(FileHandle handle);
// Reads up to count bytes into buffer, as they are on disk now; the count
// read (short only where the file ends now, 0 there and before its start),
// or -1 on failure. A read that fails partway still leaves the bytes in
// front of the failing spot in buffer, and their count in *in_front when it
// is not null (0 for any other outcome).
std::int64_t file_read_bytes(FileHandle handle, void* buffer, std::uint32_t count,
                             std::uint32_t* in_front = nullptr);
// Writes count bytes in one request; the count written (short when the disk
// is full), or -1 on failure. Nothing is held back: the bytes are in the
// file when it returns.
std::int64_t file_write_bytes(FileHandle handle, const void* buffer, std::uint32_t count);
// Writes the text without its NUL; the count written (short on a full disk,
// 0 for the empty text without a request), or -1 on failure.
std::int32_t file_write_text(FileHandle handle, const char* text);
// Writes the text and CR LF in one request, formed in place: the storage must
// be writable one byte past the NUL and holds the same bytes afterwards.
// 1 when all of it was written, 0 on a short write or failure.
std::int16_t file_write_line(FileHandle handle, char* text);
// Writes byte's low 8 bits; 1 when written, 0 on a short write or failure.
std::int16_t file_write_byte(FileHandle handle, std::uint16_t byte);
// Cuts (or extends) the file to the current position with a write request of
// no bytes, as DOS does; 1, or 0 on failure.
std::int16_t file_truncate(FileHandle handle);
// True when the handle streams (a pipe, a terminal, a device): its writes
// go in steps of kStreamStepBytes at most, each whole, and stop short once
// a stop signal is pending and the reader takes no more.
bool file_streams(FileHandle handle);
// True when the handle is a pipe or FIFO (a socket too): no terminal or
// other device, no disk file.
bool file_pipe(FileHandle handle);
// True when the handle is a terminal (a console).
bool file_terminal(FileHandle handle);
// Room for the name of the file a link leads to (see file_follow).
inline constexpr std::size_t kFollowedNameBytes = 8192;
// Writes into target (capacity bytes with the NUL) the name of the file
// that name finds, its links followed, so that a file put in its place
// leaves the links as they are: the name itself when it is no link. 1, or
// 0 on failure (3 when it does not fit, or the links go round).
std::int16_t file_follow(const char* name, char* target, std::size_t capacity);
// True when the name finds the stream that standard output is (a pipe, a
// terminal, a device or a socket, as /dev/stdout names it), not a disk
// file. Leaves the error state as it was.
bool file_names_standard_output(const char* name);
// True when the handle is a device (a terminal, a null device, a disk): no
// file, pipe or socket.
bool file_device(FileHandle handle);
// A new empty file for this run alone in the host's temporary folder, open
// for reading and writing, gone once closed; -1 on failure. The folder's
// name goes into folder either way. The host's has no name and is gone
// however the process ends; where the folder's file system makes no file
// without a name, it is made as FOLDER/ravelog.PID@HOST.tmp (see
// file_name_of_run, readable by its owner alone) and the name removed at
// once, or, where an open file's name cannot be removed, at its close, and
// one that a killed run of this machine left there is removed first.
FileHandle file_temp(char* folder, std::size_t capacity);
// Removes the file of that name, open through *handle: while it is open,
// so no other run takes the name meanwhile, where the file system lets an
// open file's name go; else *handle is closed first (and set to -1). 1 when
// the name is gone, else 0.
std::int16_t file_remove_open(FileHandle* handle, const char* name);
// True when both handles are open on the same file (device and file); false
// when either is not open. Leaves the error state as it was.
bool file_same(FileHandle a, FileHandle b);
// Holds the file, open for writing through the handle, for this run alone
// until the handle closes or the process ends; 1, or 0 on failure (32 when
// another run holds it).
std::int16_t file_lock(FileHandle handle);
// From now on every write through the handle lands at the file's end as it
// is at that moment, after whatever others wrote meanwhile, and the position
// after it is the end of the bytes written; 1, or 0 on failure.
std::int16_t file_append(FileHandle handle);

// Reads up to count bytes at position without moving the handle and without
// touching the error state, so any thread may read while another works with
// the handle: the count read (short only at the end of the file, 0 before
// its start), or -1 on failure.
std::int64_t file_read_at(FileHandle handle, FilePos position, void* buffer, std::uint32_t count);
// Brings count bytes at position into the system's cache ahead of the reads
// that want them, forwards, returning once they are there (at once where the
// host cannot) or once watch (may be null) says to go no further, as
// ReadAheadWatch tells; nothing is recorded and nothing can fail.
void file_read_ahead(FileHandle handle, FilePos position, std::uint64_t count,
                     ReadAheadWatch* watch);
// Reserves disk space for the count bytes about to be written at the file's
// end, its size unchanged; nothing is ever given back, as the write fills
// it. 1, or 0 where it cannot be done (which is no failure: the error state
// is left as it was).
std::int16_t file_reserve(FileHandle handle, std::uint64_t count);
// The bytes free to programs and the whole size of the file system the
// handle's file is on: true with both, false where the host cannot tell
// (which is no failure: the error state is left as it was).
bool file_space(FileHandle handle, std::uint64_t* free, std::uint64_t* total);
// Cuts the file back to position (with any space reserved past it) only
// while no other program can be writing to it and its end is still end,
// where this handle's last write ended; 1 when cut, 0 when it was left as
// it is (32 when another may write to it).
std::int16_t file_trim(FileHandle handle, FilePos position, FilePos end);

std::uint16_t file_last_error();
std::uint16_t file_error_class();
std::uint16_t file_error_action();
std::uint16_t file_error_locus();

// Records a failure with the code the request returned (on DOS 3 and later
// the extended error code replaces it); returns the code recorded.
std::uint16_t file_record_error(std::uint16_t code);
// Records the failure, then asks the hook; its answer, or 0 without a hook.
std::int16_t file_consult_hook(std::int16_t kind, std::uint16_t code, const char* name);
// Installs a hook (or null); returns the one installed before.
FileErrorHook file_set_error_hook(FileErrorHook hook);
FileErrorHook file_get_error_hook();

// Clears last_code at the start of an operation that makes host requests;
// the extended fields keep describing the last failure.
void file_error_clear();
// Sets last_code alone, for a failure that is judged, not answered by a
// request (a creation attempt's own code); the extended fields stay.
void file_error_set(std::uint16_t code);

// Back to the state at load (all zero, no hook); for tests.
void file_error_state_reset();

}  // namespace ravelog
