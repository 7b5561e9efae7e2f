// The Windows host's part of the process start-up: the console's interrupt
// handler installed, and the command tail taken from the command line as the
// user gave it (after the program name, converted to UTF-8, so no word is
// quoted again).
#include <windows.h>

#include <cstring>

#include "host/host.h"
#include "host/parts_win32.h"

namespace ravelog {
namespace {

// True when a word of the command line, split at blanks and tabs, may make
// standard output carry data (word_makes_output_data); the line itself may
// be one that has no UTF-8 form, so its words are read as they are.
bool line_makes_output_data(const wchar_t* line) {
  while (*line != L'\0') {
    const wchar_t* end = line;
    while (*end != L'\0' && *end != L' ' && *end != L'\t') ++end;
    char word[16];
    const std::size_t length = static_cast<std::size_t>(end - line);
    bool ascii = length < sizeof word;
    for (std::size_t i = 0; ascii && i < length; ++i) {
      ascii = line[i] < 0x80;
      word[i] = static_cast<char>(line[i]);
    }
    if (ascii) {
      word[length] = '\0';
      if (word_makes_output_data(word)) return true;
    }
    line = *end == L'\0' ? end : end + 1;
  }
  return false;
}

}  // namespace

void host_start(int, char**, char* tail, std::size_t capacity) {
  native::install_interrupt_handler();

  std::size_t length = 0;
  const wchar_t* line = GetCommandLineW();
  if (const char* why = native::tail_from_command_line(line, tail, capacity, &length))
    host_refuse(why, line_makes_output_data(line));
  native::set_command_tail(tail, length);
}

}  // namespace ravelog
