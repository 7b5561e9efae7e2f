// The scan's lines on their way to the output, for the plain scan and
// --resync alike: the run's line key and format, the output block and the
// header an empty output receives first, the disk space reserved ahead of
// the writes, the cut back to the last whole line when a write fails, and
// every way a scan ends, each starting with the summary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/record_line.h"
#include "host/host.h"

namespace ravelog {

// Lines handed to the output, all of them whole (with --check, counted).
extern std::int64_t scan_written;
// The scrambled fields' key, and the longest line of the run's format.
extern LineKey scan_key;
extern std::size_t scan_max_line_bytes;

// A fresh start: nothing written, the key and the format's longest line
// made, and the header in the output block when the output is empty.
void scan_output_start();
// Takes the header out of the output block, for the plain scan to send with
// its first block: its bytes (valid until a line is added) and *length.
const char* scan_header_take(std::size_t* length);

// Adds the line of the record at `start` (its bytes in memory) to the
// output block, in the run's format; with --check it is only counted.
void scan_add_line(const unsigned char* record, FilePos start);
// Hands the output block to the output in one request, or ends the run
// when the output does not take it all.
void scan_flush_lines();
// Where the lines go: the output, in one request (a stream: in pieces of
// whole lines, the ends of the lines among the bytes being ends[0..lines)).
// The count taken (short when the disk is full, or a stream's reader took
// no more once a stop was pending), or -1 on failure.
std::int64_t scan_lines_out(const char* bytes, std::size_t length, const std::uint32_t* ends,
                            std::size_t lines);
// After lines out took only `taken` bytes: when the output streams and a
// stop is pending, the whole lines among them counted as written and the
// stop's signal returned, for the run to end as interrupted; else 0.
int scan_stopped_short(const std::uint32_t* ends, std::size_t lines, std::int64_t taken);

// Reservations ahead of the writes from now on, unless with --check.
void scan_reserve_start();
// Space reserved past the output's end for exactly the `length` bytes about
// to go. A file system that cannot reserve is not asked again.
void scan_reserve_ahead(std::size_t length);

// Shows the progress at `done` bytes of the log, with the lines so far.
void scan_progress_show(FilePos done);

// --- The ends of a scan ---
// After a write that took only `taken` bytes of lines whose ends are
// ends[0..lines): the output cut back to its last whole line, and the run
// ended with exit code 2.
[[noreturn]] void scan_fail_write_lines(const std::uint32_t* ends, std::size_t lines,
                                        std::int64_t taken);
// The input could not be read at position: exit code 3.
[[noreturn]] void scan_fail_read(FilePos position);
// A stop signal ends the run, as killed by it.
[[noreturn]] void scan_stop_interrupted(int signal);
// The record at `start` has a bad version (0 when it starts before the
// file): exit code 4.
[[noreturn]] void scan_report_bad_version(FilePos start, std::int16_t version);
// Ends the run as interrupted when a stop signal is pending.
inline void scan_stop_if_interrupted() {
  if (int signal = host().interrupted()) scan_stop_interrupted(signal);
}
// The normal end, once the log's start is reached: the lines flushed, the
// summary, both files closed; ends the run with exit code 2 when the output
// lost written bytes, or as interrupted when a stop signal is pending.
void scan_finish();

}  // namespace ravelog
