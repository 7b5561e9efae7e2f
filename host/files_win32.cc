// The Windows host's opening requests: open, create, remove, rename, replace
// and a rename that replaces nothing, made to behave as DOS's do, each new
// file handed to the handle table (host/handles.h); an open file's
// identity and age and the same-file tests; and the space requests (the
// room of a volume; no read-ahead, no reservation).
#include <windows.h>

#include "host/attributes.h"
#include "host/dos_rules.h"
#include "host/errors_win32.h"
#include "host/handles.h"
#include "host/names_win32.h"
#include "host/open_file_win32.h"
#include "host/parts_win32.h"

namespace ravelog::native {
namespace {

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
  DWORD type = GetFileType(h);
  *handle = handle_take(reinterpret_cast<std::intptr_t>(h), access, type == FILE_TYPE_DISK,
                        type == FILE_TYPE_PIPE, type == FILE_TYPE_CHAR);
  if (*handle >= 0) return 0;
  CloseHandle(h);
  return fail(kErrNoHandles);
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
  // A new name is stored as it was given; the file system finds an existing
  // entry whatever its case, so only a new one takes the typed spelling.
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

// The scratch name of the new name of a rename.
namespace {
HostName rename_target;
}  // namespace

// MoveFileExW replaces a file in one step, as POSIX's rename does; a new
// entry's part is spelled as given, as create spells one.
std::uint16_t request_rename(const char* from, const char* to) {
  if (std::uint16_t code = host_name(from, &name_buffer)) return fail(code);
  if (std::uint16_t code = host_name(to, &rename_target)) return fail(code);
  if (name_buffer.device || rename_target.device) return fail(kErrAccessDenied);
  DWORD existing = GetFileAttributesW(rename_target.path);
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return fail(kErrAccessDenied);
  if (!MoveFileExW(name_buffer.path, rename_target.path, MOVEFILE_REPLACE_EXISTING))
    return fail_last();
  return 0;
}

// Windows cannot replace a file that is open, so held is closed first; a
// program that opens the old file in between makes the move fail, and its
// file stays. What stands for permission bits here are the attributes: the
// new file takes the old one's before the move (its security is the one a
// new file in that folder gets), and the move keeps the old name's spelling.
std::uint16_t request_replace(const char* from, const char* to, FileHandle held) {
  request_close(held);
  if (std::uint16_t code = host_name(to, &rename_target)) return fail(code);
  DWORD attributes = rename_target.device ? INVALID_FILE_ATTRIBUTES
                                          : GetFileAttributesW(rename_target.path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (std::uint16_t code = host_name(from, &name_buffer)) return fail(code);
    if (!SetFileAttributesW(name_buffer.path, attributes & ~FILE_ATTRIBUTE_READONLY))
      return fail_last();
  }
  return request_rename(from, to);
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING moves the file in one step
// and refuses a name that is taken.
std::uint16_t request_rename_new(const char* from, const char* to) {
  if (std::uint16_t code = host_name(from, &name_buffer)) return fail(code);
  if (std::uint16_t code = host_name(to, &rename_target)) return fail(code);
  if (name_buffer.device || rename_target.device) return fail(kErrAccessDenied);
  if (MoveFileExW(name_buffer.path, rename_target.path, 0)) return 0;
  DWORD e = GetLastError();
  if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return fail(kErrFileExists);
  return fail(dos_code(e));
}

std::uint16_t request_identity(FileHandle handle, std::uint64_t* id) {
  const OpenFile* f = handle_file(handle);
  BY_HANDLE_FILE_INFORMATION info;
  if (f == nullptr) return fail(kErrBadHandle);
  if (!GetFileInformationByHandle(os(*f), &info)) return fail_last();
  *id = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  return 0;
}

std::uint16_t request_age(FileHandle handle, std::int64_t* seconds) {
  const OpenFile* f = handle_file(handle);
  FILETIME written, now;
  if (f == nullptr) return fail(kErrBadHandle);
  if (!GetFileTime(os(*f), nullptr, nullptr, &written)) return fail_last();
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>(std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime);
  };
  const std::int64_t age = (ticks(now) - ticks(written)) / 10000000;  // 100 ns ticks
  *seconds = age > 0 ? age : 0;
  return 0;
}

// Windows fetches ahead only for reads that go forward; a hint it would take
// (a prefetch of the range) does nothing under the emulator the tests run
// in, so none is given.
void request_read_ahead(FileHandle, FilePos, std::uint64_t, ReadAheadWatch*) {}

// No reservation: the size Windows would keep reserved past the end cannot
// be shown under the emulator either, so writes take space as they go.
bool request_reserve(FileHandle, std::uint64_t) { return false; }

// The volume the open file is on, found from the file's own path (no
// request asks a volume by a handle), and its room for this user.
bool request_space(FileHandle handle, std::uint64_t* free, std::uint64_t* total) {
  const OpenFile* f = handle_file(handle);
  if (f == nullptr || !f->seekable) return false;
  static wchar_t path[kWidePathChars];
  static wchar_t root[kWidePathChars];
  DWORD length = GetFinalPathNameByHandleW(os(*f), path, kWidePathChars,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= kWidePathChars || !GetVolumePathNameW(path, root, kWidePathChars))
    return false;
  ULARGE_INTEGER available{}, size{};
  if (!GetDiskFreeSpaceExW(root, &available, &size, nullptr) || size.QuadPart == 0) return false;
  *free = available.QuadPart;
  *total = size.QuadPart;
  return true;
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

// The folder GetTempPathW names, and a name of this process's own in it,
// made new (another run's is never taken over); the file is deleted once its
// last handle closes, which the process's end does however it ends, and no
// other program may open it meanwhile.
std::uint16_t request_temp_file(FileHandle* handle, char* folder, std::size_t capacity) {
  *handle = -1;
  wchar_t dir[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, dir);
  if (capacity > 0) folder[0] = '\0';
  if (length == 0 || length > MAX_PATH) return fail(kErrPathNotFound);
  // The folder's name as a user sees it: without the separator it ends with.
  int shown = static_cast<int>(length);
  if (shown > 3 && dir[shown - 1] == L'\\') --shown;
  if (capacity > 0 && !wide_to_utf8(dir, shown, folder, capacity)) folder[0] = '\0';
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t path[MAX_PATH + 40];
    wsprintfW(path, L"%sravelog-%lu-%u.tmp", dir, GetCurrentProcessId(), attempt);
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) return handle_give_out(h, 2, handle);
    DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return fail(dos_code(e));
  }
  return fail(kErrFileExists);
}

}  // namespace ravelog::native
