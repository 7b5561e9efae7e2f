// What only the Windows host's sources share beyond the common list of parts
// (host/parts.h): the exit code of an interrupted run, the console's handler,
// the command line's tail and the same-file tests against a system handle.
// Names and DOS codes have headers of their own. Only the host folder
// includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/parts.h"

namespace ravelog::native {

// The exit code of a console program that Ctrl-C or Ctrl-Break ended
// (STATUS_CONTROL_C_EXIT); every interrupted run ends with it.
inline constexpr std::uint32_t kInterruptedExitCode = 0xC000013Au;

// Installs the handler of Ctrl-C, Ctrl-Break and the console's closing, and
// turns off the system's dialogs for a drive without its disk.
void install_interrupt_handler();

// Forms the tail from a whole command line: what follows the program name
// (quoted or not, as Windows reads it), as UTF-8 into out (capacity bytes,
// NUL added); *length receives its length. Answers null, or why the line
// cannot be passed.
const char* tail_from_command_line(const wchar_t* line, char* out, std::size_t capacity,
                                   std::size_t* length);

// True when the system's handle may be the open handle's file: the same
// file, or a disk file that Windows cannot tell from it.
bool same_file_as_system(FileHandle handle, void* system_handle);
// True when the name finds a disk file, as `request_open` finds it, and the
// system's handle may be that file, as above. Records nothing.
bool named_file_is_system(const char* name, void* system_handle);

}  // namespace ravelog::native
