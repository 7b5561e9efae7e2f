// The Windows host's names: the program's 8-bit texts are UTF-8, so every
// character a user typed reaches the file system as typed; a name becomes a
// whole path in the long-path form (\\?\), and the DOS device names stand for
// their devices, never for files.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "host/failure.h"
#include "host/parts_win32.h"
#include "host/names_win32.h"

namespace ravelog::native {
namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t wide_upper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - (L'a' - L'A') : c; }

// Copies text into out at *used (capacity units); false when it does not fit.
bool append(wchar_t* out, std::size_t capacity, std::size_t* used, const wchar_t* text) {
  std::size_t n = std::wcslen(text);
  if (*used + n + 1 > capacity) return false;
  std::wmemcpy(out + *used, text, n + 1);
  *used += n;
  return true;
}

// Scratch room for the conversions of one request at a time.
wchar_t given[kWidePathChars];
wchar_t full[kWidePathChars];

}  // namespace

bool utf8_to_wide(const char* text, wchar_t* out, std::size_t capacity) {
  if (text[0] == '\0') {
    out[0] = L'\0';
    return capacity > 0;
  }
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out,
                              static_cast<int>(capacity));
  return n > 0;
}

bool wide_to_utf8(const wchar_t* text, int length, char* out, std::size_t capacity) {
  if (capacity == 0) return false;
  if (length == 0 || (length < 0 && text[0] == L'\0')) {
    out[0] = '\0';
    return true;
  }
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out,
                              static_cast<int>(capacity), nullptr, nullptr);
  if (n <= 0) return false;
  if (length < 0) return true;  // the NUL came with the text
  if (static_cast<std::size_t>(n) >= capacity) return false;
  out[n] = '\0';
  return true;
}

bool is_device_name(const wchar_t* name) {
  const wchar_t* last = name;
  for (const wchar_t* p = name; *p != L'\0'; ++p) {
    if (is_separator(*p) || (*p == L':' && p == name + 1)) last = p + 1;
  }
  // The name before its extension, without the blanks and the colon Windows
  // also accepts after a device name.
  std::size_t length = 0;
  while (last[length] != L'\0' && last[length] != L'.') ++length;
  while (length > 0 && (last[length - 1] == L' ' || last[length - 1] == L':')) --length;
  wchar_t base[8];
  if (length < 3 || length > 7) return false;
  for (std::size_t i = 0; i < length; ++i) base[i] = wide_upper(last[i]);
  base[length] = L'\0';
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (std::wcscmp(base, device) == 0) return true;
  }
  bool numbered = length == 4 && base[3] >= L'1' && base[3] <= L'9';
  return numbered && (std::wcsncmp(base, L"COM", 3) == 0 || std::wcsncmp(base, L"LPT", 3) == 0);
}

std::uint16_t host_name(const char* name, HostName* out) {
  out->path[0] = L'\0';
  out->device = false;
  if (name[0] == '\0') return kErrFileNotFound;
  if (!utf8_to_wide(name, given, kWidePathChars)) return kErrPathNotFound;
  bool literal = std::wcsncmp(given, L"\\\\?\\", 4) == 0 || std::wcsncmp(given, L"//?/", 4) == 0;
  if (!literal && is_device_name(given)) {
    // The device by its own name, which Windows opens whatever folder is
    // named before it.
    const wchar_t* last = given;
    for (const wchar_t* p = given; *p != L'\0'; ++p) {
      if (is_separator(*p) || (*p == L':' && p == given + 1)) last = p + 1;
    }
    std::size_t n = 0;
    while (last[n] != L'\0' && last[n] != L'.' && last[n] != L' ' && last[n] != L':') {
      out->path[n] = wide_upper(last[n]);
      ++n;
    }
    out->path[n] = L'\0';
    out->device = true;
    return 0;
  }
  for (wchar_t* p = given; *p != L'\0'; ++p) {
    if (*p == L'/') *p = L'\\';
  }
  if (literal) {
    std::size_t used = 0;
    return append(out->path, kWidePathChars, &used, given) ? 0 : kErrPathNotFound;
  }
  DWORD n = GetFullPathNameW(given, kWidePathChars, full, nullptr);
  if (n == 0 || n >= kWidePathChars) return kErrPathNotFound;
  std::size_t used = 0;
  bool fits;
  if (full[0] == L'\\' && full[1] == L'\\' && (full[2] == L'?' || full[2] == L'.') &&
      full[3] == L'\\') {
    fits = append(out->path, kWidePathChars, &used, full);
  } else if (full[0] == L'\\' && full[1] == L'\\') {
    fits = append(out->path, kWidePathChars, &used, L"\\\\?\\UNC\\") &&
           append(out->path, kWidePathChars, &used, full + 2);
  } else {
    fits = append(out->path, kWidePathChars, &used, L"\\\\?\\") &&
           append(out->path, kWidePathChars, &used, full);
  }
  return fits ? 0 : kErrPathNotFound;
}

namespace {
HostName followed_name;
wchar_t final_path[kWidePathChars];
}  // namespace

// A symbolic link (a reparse point) is followed by the system when the file
// is opened; the path of the file it opened is the target. A name that is
// no link, or that opens nothing, is its own.
std::uint16_t follow(const char* name, char* target, std::size_t capacity) {
  const char* found = name;
  if (std::uint16_t code = host_name(name, &followed_name)) return fail(code);
  DWORD attributes = followed_name.device ? INVALID_FILE_ATTRIBUTES
                                          : GetFileAttributesW(followed_name.path);
  char text[kWidePathChars];
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    HANDLE h = CreateFileW(followed_name.path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD n = GetFinalPathNameByHandleW(h, final_path, kWidePathChars, FILE_NAME_NORMALIZED);
      CloseHandle(h);
      if (n > 0 && n < kWidePathChars && wide_to_utf8(final_path, static_cast<int>(n), text, sizeof text))
        found = text;
    }
  }
  const std::size_t length = std::strlen(found);
  if (length + 1 > capacity) return fail(kErrPathNotFound);
  std::memcpy(target, found, length + 1);
  return 0;
}

}  // namespace ravelog::native
