// The Windows host's names: the program's 8-bit texts are UTF-8 and Windows'
// are UTF-16; a name becomes a whole path in the long-path form, or a device.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravelog::native {

// Room for the longest path Windows takes (32,767 UTF-16 units) and its NUL.
inline constexpr std::size_t kWidePathChars = 32768;

// UTF-8 text to UTF-16 into out (capacity units, NUL added): false when the
// text is not UTF-8 or does not fit.
bool utf8_to_wide(const char* text, wchar_t* out, std::size_t capacity);
// UTF-16 text of length units (-1: up to its NUL) to UTF-8 into out (NUL
// added): false when it is not Unicode text or does not fit.
bool wide_to_utf8(const wchar_t* text, int length, char* out, std::size_t capacity);

// A name as the file services take it: the whole path in the form Windows
// opens, and whether it names a device (CON, NUL, PRN, AUX, COMn, LPTn, with
// or without an extension), which is never a file.
struct HostName {
  wchar_t path[kWidePathChars];
  bool device;
};

// Turns a program name (UTF-8, either separator) into the long-path form
// (\\?\C:\..., \\?\UNC\server\...), or for a device into its own name (NUL,
// COM1), which Windows opens whatever folder stood before it. Answers 0 or a
// DOS code: 2 for the empty name, 3 for one that cannot be a path.
std::uint16_t host_name(const char* name, HostName* out);

// True when the last part of name (UTF-16, either separator) is a device name.
bool is_device_name(const wchar_t* name);

// The letters a to z in upper case; every other byte, those of UTF-8
// sequences included, as it is.
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

}  // namespace ravelog::native
