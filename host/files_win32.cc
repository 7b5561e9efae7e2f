// The Windows host's file requests: open and create, made to behave as
// DOS's do, and the transfers the handle table (host/handles.h) makes its
// requests of: every read or write is one request to Windows at the handle's
// position, and a disk that fills up makes a short write, not a failure.
#include <windows.h>

#include "host/attributes.h"
#include "host/dos_rules.h"
#include "host/errors_win32.h"
#include "host/handles.h"
#include "host/names_win32.h"
#include "host/parts_win32.h"

namespace ravelog::native {
namespace {

HANDLE os(const OpenFile& f) { return reinterpret_cast<HANDLE>(f.system); }

// The share mode for the sharing field (bits 4 to 6) of a DOS open mode;
// false for a field DOS does not know. The compatibility mode shares as deny
// none does.
bool share_of(std::uint8_t mode, DWORD* share) {
  switch ((mode >> 4) & 0x07) {
    case 0:
    case 4: *share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE; return true;
    case 1: *share = 0; return true;
    case 2: *share = FILE_SHARE_READ; return true;
    case 3: *share = FILE_SHARE_WRITE; return true;
    default: return false;
  }
}

bool is_read_only(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Hands h a handle of ours, or closes it again: 0 or a DOS code, recorded.
std::uint16_t handle_give_out(HANDLE h, std::uint8_t access, FileHandle* handle) {
  *handle = handle_take(reinterpret_cast<std::intptr_t>(h), access, GetFileType(h) == FILE_TYPE_DISK);
  if (*handle >= 0) return 0;
  CloseHandle(h);
  return fail(kErrNoHandles);
}

OVERLAPPED at(FilePos position) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position));
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return o;
}

// The scratch name of the request under way.
HostName name_buffer;

}  // namespace

std::uint16_t request_open(const char* name, std::uint8_t mode, FileHandle* handle) {
  *handle = -1;
  std::uint8_t access = mode & 0x07;
  DWORD share = 0;
  if (access > 2 || !share_of(mode, &share)) return fail(kErrBadAccessCode);
  if (std::uint16_t code = host_name(name, &name_buffer)) return fail(code);
  DWORD desired = access == 0   ? GENERIC_READ
                  : access == 1 ? GENERIC_WRITE
                                : GENERIC_READ | GENERIC_WRITE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, (mode & 0x80) == 0};
  HANDLE h = CreateFileW(name_buffer.path, desired, share, &inherit, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_last();
  // A read-only file is never opened for writing, whoever asks (Windows
  // refuses it already; a POSIX system under wine may let its owner through).
  if (access != 0 && GetFileType(h) == FILE_TYPE_DISK && is_read_only(h)) {
    CloseHandle(h);
    return fail(kErrAccessDenied);
  }
  return handle_give_out(h, access, handle);
}

std::uint16_t request_create(const char* name, std::uint16_t attributes, bool only_new,
                     FileHandle* handle) {
  *handle = -1;
  if (attributes & (kAttrVolume | kAttrDirectory)) return fail(kErrAccessDenied);
  if (std::uint16_t code = host_name(name, &name_buffer)) return fail(code);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD desired = GENERIC_READ | GENERIC_WRITE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (name_buffer.device) {
    // A device always exists: a create of a new file only refuses it, any
    // other create opens it.
    if (only_new) return fail(kErrFileExists);
    HANDLE h = CreateFileW(name_buffer.path, desired, share, &inherit, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail_last();
    return handle_give_out(h, 2, handle);
  }
  // A new name is stored with its ASCII letters in upper case, as DOS stores
  // names; the file system finds an existing entry whatever its case.
  wchar_t* last = name_buffer.path;
  for (wchar_t* p = name_buffer.path; *p != L'\0'; ++p) {
    if (*p == L'\\') last = p + 1;
  }
  for (; *last != L'\0'; ++last) {
    if (*last >= L'a' && *last <= L'z') *last -= L'a' - L'A';
  }
  DWORD file_attributes = attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
  if (file_attributes == 0) file_attributes = FILE_ATTRIBUTE_NORMAL;
  HANDLE h = CreateFileW(name_buffer.path, desired, share, &inherit, CREATE_NEW,
                         file_attributes, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    // Some file systems hide names of their own accord (wine's and a Samba
    // share's hide names starting with a full stop): a file that was not to
    // be hidden and came out so is taken back at once, empty as it was made.
    // Asked by name: wine tells it by name, not by handle.
    DWORD made = attributes & kAttrHidden ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name_buffer.path);
    if (made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_HIDDEN)) {
      CloseHandle(h);
      DeleteFileW(name_buffer.path);
      return fail(kErrHiddenName);
    }
    return handle_give_out(h, 2, handle);
  }
  DWORD error = GetLastError();
  if (only_new || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS))
    return fail(dos_code(error));
  // A create that may meet an existing file takes the same file, emptied.
  h = CreateFileW(name_buffer.path, desired, share, &inherit, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail_last();
  if (GetFileType(h) == FILE_TYPE_DISK) {
    if (is_read_only(h)) {
      CloseHandle(h);
      return fail(kErrAccessDenied);
    }
    FILE_END_OF_FILE_INFO empty{};
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = SetFileInformationByHandle(h, FileEndOfFileInfo, &empty, sizeof empty);
    if (ok && (attributes & kAttrReadOnly) && GetFileInformationByHandle(h, &info)) {
      FILE_BASIC_INFO basic{};  // times of 0 stay as they are
      basic.FileAttributes = info.dwFileAttributes | FILE_ATTRIBUTE_READONLY;
      ok = SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
    if (!ok) {
      DWORD e = GetLastError();
      CloseHandle(h);
      return fail(dos_code(e));
    }
  }
  return handle_give_out(h, 2, handle);
}

std::uint16_t request_remove(const char* name) {
  if (std::uint16_t code = host_name(name, &name_buffer)) return fail(code);
  if (!DeleteFileW(name_buffer.path)) return fail_last();
  return 0;
}

// Windows fetches ahead only for reads that go forward; a hint it would take
// (a prefetch of the range) does nothing under the emulator the tests run
// in, so none is given.
void request_read_ahead(FileHandle, FilePos, std::uint64_t, ReadAheadWatch*) {}

// No reservation: the size Windows would keep reserved past the end cannot
// be shown under the emulator either, so writes take space as they go.
bool request_reserve(FileHandle, std::uint64_t) { return false; }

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

std::uint16_t system_read(const OpenFile& f, FilePos position, void* buffer, std::uint32_t count,
                          std::uint32_t* got) {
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

// The hold of a run on its output: one byte far past any end a file can
// reach, locked for the handle alone. Windows locks are mandatory, so a lock
// of the file's bytes would keep every other reader out; this one keeps out
// only the runs that ask for the same byte, and Windows drops it when the
// handle closes or the process ends, however it ends.
constexpr FilePos kHoldOffset = FilePos{1} << 62;

std::uint16_t system_lock(const OpenFile& f) {
  if (!f.seekable) return 0;  // a device or a pipe: nothing to hold
  OVERLAPPED hold = at(kHoldOffset);
  if (LockFileEx(os(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &hold))
    return 0;
  DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION) return kErrSharing;
  // A file system that keeps no locks: nothing holds the file there.
  if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return kErrNoHolds;
  return dos_code(e);
}

// Windows' locks are mandatory: while the bytes from end on are locked for
// this handle, no other program's write can land there, so the size looked
// at under the lock is the size cut at. (The run's hold, far past any end,
// lies outside the range.)
std::uint16_t system_trim(const OpenFile& f, FilePos position, FilePos end) {
  OVERLAPPED from = at(end);
  const FilePos length = kHoldOffset - end;
  const auto low = static_cast<DWORD>(length & 0xFFFFFFFF);
  const auto high = static_cast<DWORD>(length >> 32);
  if (!LockFileEx(os(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &from))
    return kErrSharing;
  FilePos size = 0;
  std::uint16_t code = system_size(f, &size);
  if (code == 0) code = size == end ? system_cut(f, position) : std::uint16_t{kErrSharing};
  UnlockFileEx(os(f), 0, low, high, &from);
  return code;
}

bool system_same(std::intptr_t a, std::intptr_t b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(a), &ia) ||
      !GetFileInformationByHandle(reinterpret_cast<HANDLE>(b), &ib))
    return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool named_file_is_system(const char* name, void* system_handle) {
  if (system_handle == nullptr || system_handle == INVALID_HANDLE_VALUE) return false;
  if (host_name(name, &name_buffer) != 0 || name_buffer.device) return false;
  // Opened only to ask who it is: no data access, any sharing, no failure
  // recorded.
  HANDLE h = CreateFileW(name_buffer.path, FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool same = GetFileType(h) == FILE_TYPE_DISK &&
              system_same(reinterpret_cast<std::intptr_t>(h),
                          reinterpret_cast<std::intptr_t>(system_handle));
  CloseHandle(h);
  return same;
}

bool same_file_as_system(FileHandle handle, void* system_handle) {
  const OpenFile* f = handle_file(handle);
  if (f == nullptr || system_handle == nullptr || system_handle == INVALID_HANDLE_VALUE)
    return false;
  return system_same(f->system, reinterpret_cast<std::intptr_t>(system_handle));
}

}  // namespace ravelog::native
