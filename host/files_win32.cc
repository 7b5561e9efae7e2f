// The Windows host's opening requests: open, create, remove, rename, replace
// and a rename that replaces nothing, made to behave as DOS's do, each new
// file handed to the handle table (host/handles.h); an open file's
// identity and age and the same-file tests; and the space requests (the
// room of a volume; no read-ahead, no reservation).
#include <windows.h>

#include <cstring>
#include <cwchar>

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

// MoveFileExW replaces a file in one step, as POSIX's rename does, and
// returns once the move is on the disk; a new entry's part is spelled as
// given, as create spells one.
std::uint16_t request_rename(const char* from, const char* to) {
  if (std::uint16_t code = host_name(from, &name_buffer)) return fail(code);
  if (std::uint16_t code = host_name(to, &rename_target)) return fail(code);
  if (name_buffer.device || rename_target.device) return fail(kErrAccessDenied);
  DWORD existing = GetFileAttributesW(rename_target.path);
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return fail(kErrAccessDenied);
  if (!MoveFileExW(name_buffer.path, rename_target.path,
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail_last();
  return 0;
}

namespace {

// The bytes another program put in the old file past from go to the end of
// the new one, through old, which no other program may write to while it
// is open. A code.
char carried[64 * 1024];

std::uint16_t carry(HANDLE old, FilePos from, HANDLE fresh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(old, &size)) return dos_code(GetLastError());
  if (size.QuadPart < from) return kErrSharing;  // cut meanwhile: not only appended to
  while (from < size.QuadPart) {
    const FilePos left = size.QuadPart - from;
    const DWORD n = left < FilePos{sizeof carried} ? static_cast<DWORD>(left) : DWORD{sizeof carried};
    OVERLAPPED read_at = at(from);
    DWORD got = 0;
    if (!ReadFile(old, carried, n, &got, &read_at)) return dos_code(GetLastError(), Direction::kRead);
    if (got == 0) return kErrSharing;
    OVERLAPPED end{};
    end.Offset = end.OffsetHigh = 0xFFFFFFFF;  // at the end, as an appending handle writes
    DWORD put = 0;
    if (!WriteFile(fresh, carried, got, &put, &end) || put != got) return kErrWriteFault;
    from += got;
  }
  return 0;
}

// Windows holds no open back: where another program's lines are to be
// carried, the old file is opened sharing reading alone, which fails while
// another program has it open for writing (32: nothing is replaced) and
// keeps every other writer out while it stays open, through the
// replacement; what was appended is carried under it. *old is that
// handle, or INVALID_HANDLE_VALUE.
std::uint16_t carry_appended(const wchar_t* old_name, FilePos from, HANDLE fresh, HANDLE* old) {
  *old = CreateFileW(old_name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*old == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_SHARING_VIOLATION ? std::uint16_t{kErrSharing} : dos_code(e);
  }
  std::uint16_t code = carry(*old, from, fresh);
  if (code == 0 && !FlushFileBuffers(fresh)) code = kErrWriteFault;
  return code;
}

// Opens the new file again under name for the handle that held it, and
// holds it, as the handle's closing before the replacement let it go.
void reopen(OpenFile* f, const wchar_t* name) {
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  f->system = reinterpret_cast<std::intptr_t>(h);
  if (h != INVALID_HANDLE_VALUE) system_lock(*f);
}

// The name's last part spelled as the entry it finds is (ReplaceFileW
// gives the replaced file the name as asked, where a move keeps the
// entry's spelling); nothing when it finds none.
void spell_as_found(HostName* name) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(name->path, FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  wchar_t* last = name->path;
  for (wchar_t* p = name->path; *p != L'\0'; ++p) {
    if (*p == L'\\' || *p == L'/') last = p + 1;
  }
  const std::size_t room = kWidePathChars - static_cast<std::size_t>(last - name->path);
  if (std::wcslen(found.cFileName) < room) std::wcscpy(last, found.cFileName);
}

}  // namespace

// Windows cannot replace a file that is open, so held is closed first, and
// the new file's own handle too (ReplaceFileW takes no replacement that is
// open), opened again and held once it stands in the old one's place;
// ReplaceFileW gives the new file the old one's attributes and security
// (its owner among them) and keeps the old name's spelling. A program that
// has the old file open makes it fail, and its file stays. A new name is
// taken with MoveFileExW, written through to the disk.
std::uint16_t request_replace(FileHandle fresh, const char* from, const char* to,
                              FileHandle held, FilePos carry_from) {
  OpenFile* f = handle_file(fresh);
  const bool held_open = held == -1 || handle_file(held) != nullptr;
  if (held != -1) request_close(held);
  if (f == nullptr || !held_open) return fail(kErrBadHandle);
  if (!FlushFileBuffers(os(*f))) return fail(kErrWriteFault);
  if (held == -1) return request_rename(from, to);
  if (std::uint16_t code = host_name(to, &rename_target)) return fail(code);
  if (std::uint16_t code = host_name(from, &name_buffer)) return fail(code);
  if (name_buffer.device || rename_target.device) return fail(kErrAccessDenied);
  spell_as_found(&rename_target);
  HANDLE old = INVALID_HANDLE_VALUE;
  std::uint16_t code = 0;
  if (carry_from >= 0) code = carry_appended(rename_target.path, carry_from, os(*f), &old);
  if (code == 0) {
    CloseHandle(os(*f));
    if (ReplaceFileW(rename_target.path, name_buffer.path, nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
      reopen(f, rename_target.path);
    } else {
      const DWORD e = GetLastError();
      code = e == ERROR_SHARING_VIOLATION || e == ERROR_UNABLE_TO_REMOVE_REPLACED
                 ? std::uint16_t{kErrSharing}
                 : dos_code(e);
      reopen(f, name_buffer.path);
    }
  }
  if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
  return code == 0 ? 0 : fail(code);
}

// ReplaceFileW gives the new file the old one's security when it takes its
// place, the owner with it, so nothing is to be given before.
std::uint16_t request_adopt(FileHandle fresh, FileHandle old) {
  if (handle_file(fresh) == nullptr || handle_file(old) == nullptr) return fail(kErrBadHandle);
  return 0;
}

// Windows tells only when the new file is to take the old one's place (see
// request_replace): this run's own handle of it may write, and so keeps
// every test by sharing from telling another program's.
std::uint16_t system_alone(const OpenFile&) { return 0; }

// Windows gives standard output's stream no name of its own: CON and
// CONOUT$ open the console, which standard output may not be.
bool names_standard_output(const char*) { return false; }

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


namespace {

// How far Windows tells whether two handles are one file.
enum class Sameness { kOther, kSame, kUnknown };

bool is_disk(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

// By the volume and the file index where both handles answer for them.
// Else, for two disk files, by the file id: a handle that wine made from a
// POSIX descriptor (the standard handles of a program a shell started)
// tells that but not its volume (0 there), and the id alone then decides,
// as the same file's.
Sameness sameness(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib)) {
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                   ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow
               ? Sameness::kSame
               : Sameness::kOther;
  }
  if (!is_disk(a) || !is_disk(b)) return Sameness::kOther;
  FILE_ID_INFO fa, fb;
  if (!GetFileInformationByHandleEx(a, FileIdInfo, &fa, sizeof fa) ||
      !GetFileInformationByHandleEx(b, FileIdInfo, &fb, sizeof fb))
    return Sameness::kUnknown;
  if (std::memcmp(&fa.FileId, &fb.FileId, sizeof fa.FileId) != 0) return Sameness::kOther;
  const bool volumes_told = fa.VolumeSerialNumber != 0 && fb.VolumeSerialNumber != 0;
  return volumes_told && fa.VolumeSerialNumber != fb.VolumeSerialNumber ? Sameness::kOther
                                                                         : Sameness::kSame;
}

// Whether the console's handle may reach the file: a disk file that cannot
// be told from it is taken as it, so no text lands in an input or output.
bool console_may_reach(HANDLE file, void* system_handle) {
  if (system_handle == nullptr || system_handle == INVALID_HANDLE_VALUE) return false;
  return sameness(file, reinterpret_cast<HANDLE>(system_handle)) != Sameness::kOther;
}

}  // namespace

bool system_same(std::intptr_t a, std::intptr_t b) {
  return sameness(reinterpret_cast<HANDLE>(a), reinterpret_cast<HANDLE>(b)) == Sameness::kSame;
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
  bool same = is_disk(h) && console_may_reach(h, system_handle);
  CloseHandle(h);
  return same;
}

bool same_file_as_system(FileHandle handle, void* system_handle) {
  const OpenFile* f = handle_file(handle);
  return f != nullptr && console_may_reach(os(*f), system_handle);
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
