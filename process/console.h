// Console output: every message the program shows goes to standard output
// through these operations, byte for byte (CR LF as given, nothing
// translated), or to standard error when standard output carries the
// run's lines, but never into the output or the input file; the bell goes
// to the terminal, never to standard output. The one state: which of the
// two the messages take, process-wide as the case table is, chosen by the
// driver once a run (the host keeps which standard handles are the output
// or the input).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "host/host.h"

namespace ravelog {

// Writes the text ("(NULL)" for a null text), then CR LF.
void con_write_line(const char* text);

// Writes the text ("(NULL)" for a null text), no line end.
void con_write(const char* text);

// Writes the texts one after another with nothing between them; the first
// null entry ends the list.
void con_write_all(std::initializer_list<const char*> texts);

// Sends every message from now on to standard error (true) or to standard
// output (false, as at load).
void con_to_standard_error(bool to_error);

// Sounds the bell count times; nothing for 0 or less.
void con_bell(std::int16_t count);

// Keeps every later console text out of the file open through handle (the
// output): where standard output or error is that same file, what would go
// there is dropped, as for a closed handle. Nothing for -1.
void con_exclude_file(FileHandle handle);

// Keeps every console text from now on out of the file that name finds (the
// input, before anything is written): where standard output or error is
// that same regular file, what would go there is dropped, as for a closed
// handle.
void con_exclude_named(const char* name);

}  // namespace ravelog
