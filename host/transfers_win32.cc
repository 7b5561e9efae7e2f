// The Windows host's transfers, which the handle table (host/handles.h)
// makes its requests of: reads and writes at a position (or the file's end,
// or a stream's own place), cuts, sizes and closes, and standard output's
// own handle. Every read or write is one request to Windows at the handle's
// position, and a disk that fills up makes a short write, not a failure.
#include <windows.h>

#include "host/errors_win32.h"
#include "host/handles.h"
#include "host/open_file_win32.h"
#include "host/parts_win32.h"

namespace ravelog::native {

// Standard output's handle is shared with the shell, so it is written at
// its own file pointer, which the shell's later writes take up after the
// lines. A disk file takes the lines at its end, as any output does,
// however it was opened: the pointer is moved there once, and our position
// starts there. Anything but a disk file streams, its position the bytes
// written.
bool system_standard_output(OpenFile* f) {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  f->system = reinterpret_cast<std::intptr_t>(h);
  f->seekable = GetFileType(h) == FILE_TYPE_DISK;
  LARGE_INTEGER at{};
  if (f->seekable && SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_END)) f->position = at.QuadPart;
  return true;
}

// Standard input's handle is shared with the shell: a disk file is read at
// positions of our own from its start, anything else where it stands.
bool system_standard_input(OpenFile* f) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  f->system = reinterpret_cast<std::intptr_t>(h);
  f->seekable = GetFileType(h) == FILE_TYPE_DISK;
  f->device = GetFileType(h) == FILE_TYPE_CHAR;
  return true;
}

bool system_terminal(const OpenFile& f) {
  DWORD mode = 0;
  return GetFileType(os(f)) == FILE_TYPE_CHAR && GetConsoleMode(os(f), &mode);
}

namespace {

// A pipe is read only once it has bytes, looked at every few milliseconds
// while no stop is pending, so a writer that never writes cannot keep a
// stopped run from ending: true with *room the bytes it has, or false at its
// end (or a failure the read then reports) and for a stop.
constexpr DWORD kPipeRecheckMs = 5;

bool pipe_has_bytes(HANDLE h, DWORD* room, bool* stopped) {
  *stopped = false;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0) {
      *room = available;
      return true;
    }
    if (interrupted() != 0) {
      *stopped = true;
      return false;
    }
    Sleep(kPipeRecheckMs);
  }
}

}  // namespace

std::uint16_t system_read(const OpenFile& f, FilePos position, void* buffer, std::uint32_t count,
                          std::uint32_t* got) {
  if (!f.seekable && GetFileType(os(f)) == FILE_TYPE_PIPE) {
    DWORD room = 0;
    bool stopped = false;
    if (!pipe_has_bytes(os(f), &room, &stopped) && stopped) {
      *got = 0;
      return 0;
    }
    if (room > 0 && room < count) count = room;
  }
  OVERLAPPED where = at(position);
  DWORD n = 0;
  if (!ReadFile(os(f), buffer, count, &n, f.seekable ? &where : nullptr)) {
    DWORD e = GetLastError();
    // At or past the end, or a stream whose writer has gone: nothing to read.
    // Any other failure keeps the bytes it handed over in front of it.
    if (e != ERROR_HANDLE_EOF && e != ERROR_BROKEN_PIPE) {
      *got = n;
      return dos_code(e, Direction::kRead);
    }
    n = 0;
  }
  *got = n;
  return 0;
}

std::uint16_t system_write(const OpenFile& f, FilePos position, const void* buffer,
                           std::uint32_t count, std::uint32_t* written) {
  OVERLAPPED where = at(position);
  // Both offset halves all ones: at the file's end as it is at the write,
  // as a handle opened with FILE_APPEND_DATA alone writes.
  if (f.append) where.Offset = where.OffsetHigh = 0xFFFFFFFF;
  DWORD n = 0;
  if (!WriteFile(os(f), buffer, count, &n, f.seekable && !f.standard ? &where : nullptr)) {
    DWORD e = GetLastError();
    // What the disk cannot take is left out, and the write is short.
    if (!is_disk_full(e) && e != ERROR_FILE_TOO_LARGE) return dos_code(e, Direction::kWrite);
  }
  *written = n;
  return 0;
}

std::uint16_t system_cut(const OpenFile& f, FilePos position) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = position;
  if (!SetFileInformationByHandle(os(f), FileEndOfFileInfo, &end, sizeof end)) {
    DWORD e = GetLastError();
    if (!is_disk_full(e) && e != ERROR_FILE_TOO_LARGE) return dos_code(e, Direction::kWrite);
  }
  return 0;
}

std::uint16_t system_size(const OpenFile& f, FilePos* size) {
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(os(f), &n)) return dos_code(GetLastError());
  *size = n.QuadPart;
  return 0;
}

// Windows' own file pointer stands right after the bytes it wrote.
bool system_offset(const OpenFile& f, FilePos* offset) {
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(os(f), LARGE_INTEGER{}, &end, FILE_CURRENT)) return false;
  *offset = end.QuadPart;
  return true;
}

std::uint16_t system_close(const OpenFile& f) {
  CloseHandle(os(f));
  return 0;
}

// Each write asks for the file's end itself (see system_write).
std::uint16_t system_append(const OpenFile&) { return 0; }

}  // namespace ravelog::native

namespace ravelog {

// A disk's sector, the least a device reads: 512 bytes (a larger sector's
// parts, or a cached page's, fail alike).
std::uint32_t host_read_unit() { return 512; }

}  // namespace ravelog
