// The Windows host's part of the process start-up: the console's interrupt
// handler installed, and the command tail taken from the command line as the
// user gave it (after the program name, converted to UTF-8, so no word is
// quoted again).
#include <windows.h>

#include <cstring>

#include "host/host.h"
#include "host/parts_win32.h"

namespace ravelog {

void host_start(int, char**, char* tail, std::size_t capacity) {
  native::install_interrupt_handler();

  std::size_t length = 0;
  if (const char* why = native::tail_from_command_line(GetCommandLineW(), tail, capacity, &length))
    host_refuse(why);
  native::set_command_tail(tail, length);
}

}  // namespace ravelog
