// What only the POSIX host's sources share beyond the common list of parts
// (host/parts.h): the signal handlers, what the start-up found of standard
// output and the name the program was started by, and the same-file tests
// against a descriptor. Only the host folder includes this.
#pragma once

#include "host/handles.h"
#include "host/parts.h"

namespace ravelog::native {

// The descriptor of an open file.
inline int fd_of(const OpenFile& f) { return static_cast<int>(f.system); }

// Installs the interrupt handlers and ignores SIGPIPE and SIGXFSZ.
void install_signal_handlers();

// True when descriptor 1 was closed at launch (start-up keeps its place
// with /dev/null): the process then has no standard output.
bool standard_output_closed_at_start();
// True when descriptor 0 was closed at launch (likewise kept with /dev/null):
// the process has no standard input, which reads as empty.
bool standard_input_closed_at_start();

// The name the program was started by (its first word, as the one who
// started it gave it); null before the start-up or when there was none.
const char* started_as();

// True when the open handle and the descriptor name the same file.
bool same_file_as_descriptor(FileHandle handle, int fd);
// True when the name finds a regular file, as `request_open` finds it, and
// the descriptor is that same file. Records nothing.
bool named_file_is_descriptor(const char* name, int fd);

// Takes a write lease on the descriptor's file, which the system grants only
// while no other open file has the file open, and which holds every new
// open of it back until it is given up (its break signal, SIGIO, is
// ignored): 0, or the errno (EAGAIN while another has it open, tried again
// each millisecond for up to wait_ms; anything else where the system gives
// no leases there, or not to this run).
int lease_take(int fd, int wait_ms);
void lease_give_up(int fd);

// Waits until a stream (a pipe, a terminal, a socket) can take bytes, but
// only while no stop signal is pending: false once one is and it cannot
// take any at once. True also for a failure, which the write then reports.
bool stream_ready(int fd);
static_assert(kStreamStepBytes == 4096);  // a pipe ready for a write takes this much whole
// Waits until a stream has bytes to read (or its end, or a failure the read
// then reports), but only while no stop signal is pending: false once one
// is and it has none at once.
bool stream_has_bytes(int fd);
// Asks a pipe that is read for 1 MiB of room (the most a process may ask
// for unless the system says otherwise): a writer then hands over large
// pieces, and the reads and the switches between writer and reader are few.
// The bytes and their order are the pipe's as before; a refusal leaves it
// as it was.
void pipe_widen(int fd);

}  // namespace ravelog::native
