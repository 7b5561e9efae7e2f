// The Windows host's directory search: find first into the transfer area,
// with the entry's own attributes (read-only, hidden, system, directory,
// archive) and DOS's selection by them. A pattern's * and ? are matched here,
// against the long names only, so a name's 8.3 alias never makes it match.
#include <windows.h>

#include <cstring>

#include "host/dos_rules.h"
#include "host/parts_win32.h"
#include "host/errors_win32.h"
#include "host/names_win32.h"
#include "host/transfer_area.h"

namespace ravelog::native {
namespace {

constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_ARCHIVE;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_dot_name(const wchar_t* name) {
  return (name[0] == L'.' && name[1] == L'\0') ||
         (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

bool has_wildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

// One entry as a search reports it.
struct Entry {
  char name[MAX_PATH * 3 + 1];  // UTF-8
  std::uint8_t attributes;
  FILETIME written;
  std::uint64_t size;
};

// The rest of an entry whose name is in place.
void entry_from(const WIN32_FIND_DATAW& data, Entry* e) {
  e->attributes = static_cast<std::uint8_t>(data.dwFileAttributes & kDosAttributes);
  e->written = data.ftLastWriteTime;
  e->size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

// The 43-byte result of the entry, its time as the local time with moments.
void result_write(const Entry& e, bool moments) {
  FILETIME local;
  SYSTEMTIME t{};
  if (moments &&
      (!FileTimeToLocalFileTime(&e.written, &local) || !FileTimeToSystemTime(&local, &t)))
    t = SYSTEMTIME{};
  dos_result_write(transfer_area(), e.name, e.attributes,
                   DosMoment{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}, e.size);
}

// The scratch room of a search.
HostName where;
char folder[kWidePathChars * 3];
Entry best;
Entry candidate;

// The answer of a FindFirstFileExW that found nothing.
std::uint16_t nothing_found() {
  DWORD e = GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return fail(kErrNoMoreFiles);
  return fail(dos_code(e));
}

// A name without wildcards: the entry an open of it would reach.
std::uint16_t find_one(const char* name, std::uint16_t attributes, bool moments) {
  if (std::uint16_t code = host_name(name, &where)) return fail(code);
  if (where.device) {
    // A device is no file: it is found only as a system entry.
    if (!dos_search_finds(kAttrSystem, attributes)) return fail(kErrNoMoreFiles);
    best = Entry{};
    wide_to_utf8(where.path, -1, best.name, sizeof best.name);
    best.attributes = kAttrSystem;
    result_write(best, moments);
    return 0;
  }
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(where.path, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return nothing_found();
  FindClose(h);
  if (!wide_to_utf8(data.cFileName, -1, best.name, sizeof best.name)) return fail(kErrNoMoreFiles);
  entry_from(data, &best);
  if (!dos_search_finds(best.attributes, attributes)) return fail(kErrNoMoreFiles);
  result_write(best, moments);
  return 0;
}

// Where the last part of a name starts: after its last separator, or
// after a drive's colon.
const char* last_part(const char* name) {
  const char* last = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (is_separator(*p) || (*p == ':' && p == name + 1)) last = p + 1;
  }
  return last;
}

// Begins a search of every entry of the folder that name's first
// folder_length bytes spell, with them left in folder: the search, its
// first entry in *data; or INVALID_HANDLE_VALUE and, in *code, the name's
// fault, or 0 for Windows' own (GetLastError).
HANDLE folder_search(const char* name, std::size_t folder_length, WIN32_FIND_DATAW* data,
                     std::uint16_t* code) {
  *code = folder_length + 2 > sizeof folder ? std::uint16_t{kErrPathNotFound} : 0;
  if (*code != 0) return INVALID_HANDLE_VALUE;
  std::memcpy(folder, name, folder_length);
  std::memcpy(folder + folder_length, "*", 2);
  if ((*code = host_name(folder, &where)) != 0) return INVALID_HANDLE_VALUE;
  return FindFirstFileExW(where.path, FindExInfoBasic, data, FindExSearchNameMatch, nullptr, 0);
}

}  // namespace

std::uint16_t find_first(const char* name, std::uint16_t attributes, bool moments) {
  // The pattern is the last part of the name; the folder is all before it.
  const char* last = last_part(name);
  if (!has_wildcard(last)) {
    if (*last != '\0') return find_one(name, attributes, moments);
    // No name after the folder: the folder must be there, and nothing matches.
    if (name[0] != '\0') {
      if (std::uint16_t code = host_name(name, &where)) return fail(code);
      DWORD a = GetFileAttributesW(where.path);
      if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
        return fail(kErrPathNotFound);
    }
    return fail(kErrNoMoreFiles);
  }
  WIN32_FIND_DATAW data;
  std::uint16_t code = 0;
  HANDLE h = folder_search(name, static_cast<std::size_t>(last - name), &data, &code);
  if (code != 0) return fail(code);
  if (h == INVALID_HANDLE_VALUE) return nothing_found();
  // The first match in byte order, as on every host.
  bool found = false;
  do {
    if (is_dot_name(data.cFileName)) continue;
    if (!wide_to_utf8(data.cFileName, -1, candidate.name, sizeof candidate.name)) continue;
    if (!dos_pattern_matches(last, std::strlen(last), candidate.name)) continue;
    if (found && std::strcmp(candidate.name, best.name) >= 0) continue;
    entry_from(data, &candidate);
    if (!dos_search_finds(candidate.attributes, attributes)) continue;
    best = candidate;
    found = true;
  } while (FindNextFileW(h, &data));
  FindClose(h);
  if (!found) return fail(kErrNoMoreFiles);
  result_write(best, moments);
  return 0;
}

// Every entry of the folder, matched here against its long name, each
// named with the folder as start spells it.
std::uint16_t names(const char* start, NameVisit visit, void* context) {
  const char* last = last_part(start);
  const std::size_t folder_length = static_cast<std::size_t>(last - start);
  const std::size_t length = std::strlen(last);
  WIN32_FIND_DATAW data;
  std::uint16_t code = 0;
  HANDLE h = folder_search(start, folder_length, &data, &code);
  if (code != 0) return fail(code);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return 0;
    return fail(dos_code(e));
  }
  do {
    if (!wide_to_utf8(data.cFileName, -1, candidate.name, sizeof candidate.name) ||
        !dos_name_begins(last, length, candidate.name) ||
        folder_length + std::strlen(candidate.name) >= sizeof folder)
      continue;
    std::memcpy(folder + folder_length, candidate.name, std::strlen(candidate.name) + 1);
    visit(folder, context);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return 0;
}

}  // namespace ravelog::native
