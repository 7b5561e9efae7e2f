// The Windows host's part of the process start-up: the console's interrupt
// handler installed, and the command tail taken from the command line as the
// user gave it (after the program name, converted to UTF-8, so no word is
// quoted again).
#include <windows.h>

#include <cstring>

#include "host/host.h"
#include "host/parts_win32.h"

namespace ravelog {

void host_refuse(const char* text) {
  win32::con_write(text, std::strlen(text));
  win32::con_write("\r\n", 2);
  win32::end_process(1);
}

void host_start(int, char**, char* tail, std::size_t capacity) {
  win32::install_interrupt_handler();

  std::size_t length = 0;
  if (const char* why = win32::tail_from_command_line(GetCommandLineW(), tail, capacity, &length))
    host_refuse(why);
  win32::set_command_tail(tail, length);
}

}  // namespace ravelog
