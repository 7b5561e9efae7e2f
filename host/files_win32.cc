// The Windows host's handle requests, made to behave as DOS's do: small
// handles from 5 on, each with a position of its own that may stand anywhere,
// also before the start; every read or write is one request to Windows at
// that position, and a disk that fills up makes a short write, not a failure.
#include <windows.h>

#include "host/parts_win32.h"
#include "host/dos_rules.h"
#include "host/errors_win32.h"
#include "host/names_win32.h"

namespace ravelog::native {
namespace {

// Handles 0 to 4 are DOS's standard devices (1, standard output, is the one
// served); files get 5 and up.
constexpr FileHandle kFirstFileHandle = 5;
constexpr int kHandleCount = 20;  // DOS's handle table per process

constexpr std::uint16_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08,
                        kDirectory = 0x10, kArchive = 0x20;

struct OpenFile {
  bool in_use;
  HANDLE handle;
  FilePos position;  // ours: the bytes are read and written at it
  bool can_read;
  bool can_write;
  bool disk;  // a file on a disk: requests at a position; anything else streams
  bool standard;  // standard output: written at the handle's own pointer
  bool append;  // writes land at the file's end, not at position
};

OpenFile open_files[kHandleCount];

// Standard output as it stands when first asked for: its handle is shared
// with the shell, so it is written at its own file pointer and our position
// starts there; anything but a disk file streams, its position the bytes
// written.
OpenFile* standard_output() {
  OpenFile& f = open_files[kStandardOutput];
  if (f.in_use) return &f;
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  f = OpenFile{};
  f.handle = h;
  f.can_write = true;
  f.standard = true;
  f.disk = GetFileType(h) == FILE_TYPE_DISK;
  LARGE_INTEGER at{};
  if (f.disk && SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT)) f.position = at.QuadPart;
  f.in_use = true;
  return &f;
}

OpenFile* file_of(FileHandle handle) {
  if (handle == kStandardOutput) return standard_output();
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  OpenFile* f = &open_files[handle];
  return f->in_use ? f : nullptr;
}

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

// Takes the lowest free handle for h; -1 when none is left.
FileHandle handle_take(HANDLE h, std::uint8_t access) {
  for (FileHandle n = kFirstFileHandle; n < kHandleCount; ++n) {
    OpenFile& f = open_files[n];
    if (f.in_use) continue;
    f = OpenFile{};
    f.handle = h;
    f.can_read = access != 1;
    f.can_write = access != 0;
    f.disk = GetFileType(h) == FILE_TYPE_DISK;
    f.in_use = true;
    return n;
  }
  return -1;
}

// Hands h a handle of ours, or closes it again: 0 or a DOS code, recorded.
std::uint16_t handle_give_out(HANDLE h, std::uint8_t access, FileHandle* handle) {
  *handle = handle_take(h, access);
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
  if (attributes & (kVolume | kDirectory)) return fail(kErrAccessDenied);
  if (std::uint16_t code = host_name(name, &name_buffer)) return fail(code);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD desired = GENERIC_READ | GENERIC_WRITE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (name_buffer.device) {
    // A device always exists: function 5Bh refuses it, 3Ch opens it.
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
  DWORD file_attributes = attributes & (kReadOnly | kHidden | kSystem | kArchive);
  if (file_attributes == 0) file_attributes = FILE_ATTRIBUTE_NORMAL;
  HANDLE h = CreateFileW(name_buffer.path, desired, share, &inherit, CREATE_NEW,
                         file_attributes, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    // Some file systems hide names of their own accord (wine's and a Samba
    // share's hide names starting with a full stop): a file that was not to
    // be hidden and came out so is taken back at once, empty as it was made.
    // Asked by name: wine tells it by name, not by handle.
    DWORD made = attributes & kHidden ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name_buffer.path);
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
  // Function 3Ch over an existing file: the same file, emptied.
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
    if (ok && (attributes & kReadOnly) && GetFileInformationByHandle(h, &info)) {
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

std::uint16_t request_close(FileHandle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  f->in_use = false;
  if (f->standard) return 0;  // standard output stays open for the console
  CloseHandle(f->handle);  // the handle is gone whatever it answers
  return 0;
}

std::uint16_t request_seek(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  FilePos end = 0;
  if (origin == 2) {
    LARGE_INTEGER size{};
    if (f->disk && !GetFileSizeEx(f->handle, &size)) return fail_last();
    // A stream's end is where it stands: standard output's after the bytes
    // written, any other's at 0.
    end = f->disk ? size.QuadPart : f->standard ? f->position : 0;
  }
  FilePos target;
  if (std::uint16_t code = dos_seek_target(origin, f->position, end, offset, &target)) return fail(code);
  f->position = target;
  *position = target;
  return 0;
}

std::uint16_t request_read(FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_read) return fail(kErrAccessDenied);
  if (count == 0 || f->position < 0) return 0;  // nothing lies before the start
  OVERLAPPED where = at(f->position);
  DWORD n = 0;
  if (!ReadFile(f->handle, buffer, count, &n, f->disk ? &where : nullptr)) {
    DWORD e = GetLastError();
    // At or past the end, or a stream whose writer has gone: nothing to read.
    // Any other failure keeps the bytes it handed over in front of it.
    if (e != ERROR_HANDLE_EOF && e != ERROR_BROKEN_PIPE) {
      f->position += n;
      *got = n;
      return fail(dos_code(e, Direction::kRead));
    }
    n = 0;
  }
  f->position += n;
  *got = n;
  return 0;
}

std::uint16_t request_write(FileHandle handle, const void* buffer, std::uint32_t count,
                    std::uint32_t* written) {
  *written = 0;
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  if (f->position < 0) return 0;  // nothing can be put before the start
  if (count == 0) {
    // Cuts or extends the file to the position; a size the disk cannot
    // reach changes nothing and is not an error, as with a write that does
    // not fit.
    if (!f->disk) return 0;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = f->position;
    if (!SetFileInformationByHandle(f->handle, FileEndOfFileInfo, &end, sizeof end)) {
      DWORD e = GetLastError();
      if (!is_disk_full(e) && e != ERROR_FILE_TOO_LARGE) return fail(dos_code(e, Direction::kWrite));
    }
    return 0;
  }
  OVERLAPPED where = at(f->position);
  // Both offset halves all ones: at the file's end as it is at the write,
  // as a handle opened with FILE_APPEND_DATA alone writes.
  if (f->append) where.Offset = where.OffsetHigh = 0xFFFFFFFF;
  DWORD n = 0;
  if (!WriteFile(f->handle, buffer, count, &n, f->disk && !f->standard ? &where : nullptr)) {
    DWORD e = GetLastError();
    // What the disk cannot take is left out, and the write is short.
    if (!is_disk_full(e) && e != ERROR_FILE_TOO_LARGE) return fail(dos_code(e, Direction::kWrite));
  }
  *written = n;
  if (f->append && f->disk) {
    // Windows' own file pointer stands right after the bytes it wrote; a
    // write that took nothing leaves the position where it was.
    LARGE_INTEGER end{};
    if (n > 0 && SetFilePointerEx(f->handle, LARGE_INTEGER{}, &end, FILE_CURRENT))
      f->position = end.QuadPart;
    return 0;
  }
  f->position += n;
  return 0;
}

std::uint16_t request_read_at(FileHandle handle, FilePos position, void* buffer,
                              std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  const OpenFile* f = file_of(handle);
  if (f == nullptr) return kErrBadHandle;
  if (!f->can_read) return kErrAccessDenied;
  if (!f->disk) return kErrBadFunction;
  if (count == 0 || position < 0) return 0;  // nothing lies before the start
  OVERLAPPED where = at(position);
  DWORD n = 0;
  if (!ReadFile(f->handle, buffer, count, &n, &where)) {
    DWORD e = GetLastError();
    if (e != ERROR_HANDLE_EOF) return dos_code(e, Direction::kRead);
    n = 0;
  }
  *got = n;
  return 0;
}

// Windows fetches ahead only for reads that go forward; a hint it would take
// (a prefetch of the range) does nothing under the emulator the tests run
// in, so none is given.
void request_read_ahead(FileHandle, FilePos, std::uint64_t) {}

// No reservation: the size Windows would keep reserved past the end cannot
// be shown under the emulator either, so writes take space as they go.
bool request_reserve(FileHandle, FilePos) { return false; }

std::uint16_t request_append(FileHandle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  f->append = true;
  return 0;
}

// The hold of a run on its output: one byte far past any end a file can
// reach, locked for the handle alone. Windows locks are mandatory, so a lock
// of the file's bytes would keep every other reader out; this one keeps out
// only the runs that ask for the same byte, and Windows drops it when the
// handle closes or the process ends, however it ends.
constexpr FilePos kHoldOffset = FilePos{1} << 62;

std::uint16_t request_lock(FileHandle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  if (!f->disk) return 0;  // a device or a pipe: nothing to hold
  OVERLAPPED hold = at(kHoldOffset);
  if (LockFileEx(f->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &hold))
    return 0;
  DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION) return fail(kErrSharing);
  // A file system that keeps no locks: nothing can hold the file there.
  if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return 0;
  return fail(dos_code(e));
}

bool same_file(FileHandle a, FileHandle b) {
  OpenFile* fa = file_of(a);
  OpenFile* fb = file_of(b);
  if (fa == nullptr || fb == nullptr) return false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(fa->handle, &ia) || !GetFileInformationByHandle(fb->handle, &ib))
    return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool same_file_as_system(FileHandle handle, void* system_handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr || system_handle == nullptr || system_handle == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(f->handle, &ia) ||
      !GetFileInformationByHandle(static_cast<HANDLE>(system_handle), &ib))
    return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace ravelog::native
