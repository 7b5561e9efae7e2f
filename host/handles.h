// The handle table of the host, kept alike on every platform as DOS keeps
// it: handle 0 for standard input, 1 for standard output, 5 to 19 for files, each with a position
// of our own that may stand anywhere, also before the start. The requests on
// an open handle are written once here (handles.cc) over the few transfers
// each platform supplies (files_posix.cc, files_win32.cc). Only the host
// folder includes this.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog::native {

// One open file.
struct OpenFile {
  bool in_use;
  std::intptr_t system;  // the system's own handle: a descriptor, or a HANDLE
  bool can_read;
  bool can_write;
  bool seekable;  // a disk file (or block device): transfers at a position; anything else streams
  bool pipe;      // a pipe or FIFO (or a socket), not a terminal or other device
  bool device;    // a character or block device (a terminal too), not a file or a pipe
  bool standard;  // standard input or output: never closed; output written at the system's own offset
  bool append;    // writes land at the file's end, not at position
  FilePos position;  // ours: the bytes are read and written at it
};

// The open file of a handle, standard output's filled in when first asked
// for; null when the handle is not open.
OpenFile* handle_file(FileHandle handle);
// Takes the lowest free file handle for the system's handle, with the
// access of a DOS open mode (0 read, 1 write, 2 both); -1 when none is left.
FileHandle handle_take(std::intptr_t system, std::uint8_t access, bool seekable,
                       bool pipe = false, bool device = false);

// --- What each platform supplies: DOS codes, none of them recorded ---
// Fills in standard output's system handle, whether it is seekable and the
// position it stands at; false when the process has none.
bool system_standard_output(OpenFile* f);
// Fills in standard input's system handle, whether it is seekable (a disk
// file) and whether it is a device; false when the process has none.
bool system_standard_input(OpenFile* f);
// True when the system's handle is a terminal (a console).
bool system_terminal(const OpenFile& f);
// Reads up to count bytes at position (at the stream's own place for one
// that is not seekable, once it has some, or nothing once a stop signal is
// pending and it has none): 0 with *got, short only at the end, or the code
// of a failure with *got the bytes handed over in front of it.
std::uint16_t system_read(const OpenFile& f, FilePos position, void* buffer, std::uint32_t count,
                          std::uint32_t* got);
// Writes count bytes at position, or where the system's own offset or the
// file's end is for standard output and a handle that appends. What the disk
// cannot take is left out and *written says how much went; a code (with
// *written 0) only for a failure that is not a full disk.
std::uint16_t system_write(const OpenFile& f, FilePos position, const void* buffer,
                           std::uint32_t count, std::uint32_t* written);
// Cuts or extends a seekable file to position; a size the disk cannot reach
// changes nothing and is no failure.
std::uint16_t system_cut(const OpenFile& f, FilePos position);
// The size of a seekable file.
std::uint16_t system_size(const OpenFile& f, FilePos* size);
// Where the system's own offset stands (after a write that appended); false
// when it cannot be told.
bool system_offset(const OpenFile& f, FilePos* offset);
// Closes the system's handle: a code only when written bytes were lost.
std::uint16_t system_close(const OpenFile& f);
// Makes the system put every later write at the file's end, where it does
// that itself.
std::uint16_t system_append(const OpenFile& f);
// Holds the file for this run alone: 32 when another run holds it.
std::uint16_t system_lock(const OpenFile& f);
// Cuts a seekable file to position while nothing else can write to it and
// its end is still end: 0 when cut, 32 when it was left alone (see
// Host::trim).
std::uint16_t system_trim(const OpenFile& f, FilePos position, FilePos end);
// Whether no other open file has the file open: 0, 32 when another has, 258
// where the system cannot tell (see Host::alone).
std::uint16_t system_alone(const OpenFile& f);
// True when the two system handles name the same file.
bool system_same(std::intptr_t a, std::intptr_t b);

}  // namespace ravelog::native
