#include "app/scan_output.h"

#include <cstdlib>
#include <cstring>

#include "app/driver.h"
#include "app/log_record.h"
#include "app/record_format.h"
#include "app/scan_skips.h"
#include "files/file_ops.h"
#include "files/lock_file.h"
#include "format/decimal_field.h"
#include "process/console.h"
#include "process/progress.h"

namespace ravelog {

std::int64_t scan_written;
LineKey scan_key;
std::size_t scan_max_line_bytes;

namespace {

// The lines are handed to the output a block at a time, one request each:
// about 1 MiB, large enough that the requests cost little beside the
// copying, small enough to stay in the caches.
constexpr std::size_t kOutBlockBytes = std::size_t{1} << 20;
// Every line has at least 22 bytes (the date, the time, three blanks, CR LF).
constexpr std::size_t kMinLineBytes = 22;
constexpr std::size_t kOutBlockLines = kOutBlockBytes / kMinLineBytes + 1;

alignas(64) char out_block[kOutBlockBytes];
std::size_t out_length;  // bytes in the output block
std::size_t out_lines;   // lines in the output block
// line_ends[n]: the end of the output block's line n, counted from its start.
std::uint32_t line_ends[kOutBlockLines];
char number[32];

// Disk space is reserved for each block of lines right before it is
// written, exactly its bytes, so the write fills what was reserved and
// nothing is left to give back; only a write that falls short leaves some,
// which the cut-back gives back with the part of a line.
bool reserving;  // reservations are made (the file system takes them)

// Every end of the scan starts with the summary, so the progress line goes
// here, before it.
void write_summary(std::int64_t count) {
  scan_skips_show();
  progress_erase();
  con_write_all({"Records (Messages) processed: ", fmt_long_whole(count, 6, number), "\r\n",
                 nullptr});
}

void write_position(FilePos position) {
  con_write_all({"Input file position: ", fmt_long_whole(position, 8, number), "\r\n", nullptr});
}

// Closes the output at the end of the scan; false when written bytes were
// lost. With --check there is none.
bool close_output() { return check_mode || file_close(output_handle) == 1; }

// An output held by a lock file is on a file system that keeps no locks,
// where an append may not be one step (it goes in pieces, or is no more
// than a write at the size looked at): there another program's write can
// land among a block's bytes, or over them. So each block is read back and
// compared; one that did not land as written ends the run as a failed
// write, and none of its lines counts.
bool overwritten = false;
// The output is a pipe, a terminal or a device (see scan_lines_out).
bool output_streams = false;
char read_back[std::size_t{64} << 10];

bool landed(const char* bytes, std::size_t length) {
  FilePos from = file_tell(output_handle) - static_cast<FilePos>(length);
  for (std::size_t done = 0; done < length;) {
    std::size_t n = length - done < sizeof read_back ? length - done : sizeof read_back;
    if (file_read_at(output_handle, from + static_cast<FilePos>(done), read_back,
                     static_cast<std::uint32_t>(n)) != static_cast<std::int64_t>(n) ||
        std::memcmp(read_back, bytes + done, n) != 0)
      return false;
    done += n;
  }
  return true;
}

}  // namespace

void scan_output_start() {
  scan_written = 0;
  out_length = 0;
  out_lines = 0;
  bool output_empty = check_mode || file_tell(output_handle) == 0;
  output_streams = !check_mode && file_streams(output_handle);
  line_key_make(scramble_key, &scan_key);
  scan_max_line_bytes = record_format_max_line(output_format);
  // An output that is empty at the start receives the format's header
  // first; it is part of the first block, so a write that fails takes it
  // away too.
  const char* header = record_format_header(output_format);
  if (header == nullptr || check_mode || !output_empty) return;
  out_length = std::strlen(header);
  std::memcpy(out_block, header, out_length);
}

const char* scan_header_take(std::size_t* length) {
  *length = out_length;
  out_length = 0;
  return out_block;
}

void scan_add_line(const unsigned char* record, FilePos start) {
  if (check_mode) {
    ++scan_written;
    return;
  }
  if (kOutBlockBytes - out_length < scan_max_line_bytes) scan_flush_lines();
  out_length += record_format_line(output_format, record, scan_key, start, out_block + out_length);
  line_ends[out_lines++] = static_cast<std::uint32_t>(out_length);
}

// A stream takes a write a step at a time, each step whole, and stops
// taking steps once a stop is pending and its reader takes no more; so
// lines go to it in pieces of whole lines no longer than a step, and what
// it took is whole lines.
std::int64_t scan_lines_out(const char* bytes, std::size_t length, const std::uint32_t* ends,
                            std::size_t lines) {
  if (!output_streams) {
    std::int64_t taken =
        file_write_bytes(output_handle, bytes, static_cast<std::uint32_t>(length));
    if (taken == static_cast<std::int64_t>(length) && lock_file_held() && !landed(bytes, length)) {
      overwritten = true;
      return 0;
    }
    return taken;
  }
  std::size_t done = 0;
  std::size_t line = 0;
  while (done < length) {
    std::size_t end = done;
    while (line < lines && ends[line] - done <= kStreamStepBytes) end = ends[line++];
    if (end == done) end = line < lines ? ends[line++] : length;
    std::int64_t taken =
        file_write_bytes(output_handle, bytes + done, static_cast<std::uint32_t>(end - done));
    if (taken < 0) return done == 0 ? -1 : static_cast<std::int64_t>(done);
    done += static_cast<std::size_t>(taken);
    if (done != end) break;
  }
  return static_cast<std::int64_t>(done);
}

int scan_stopped_short(const std::uint32_t* ends, std::size_t lines, std::int64_t taken) {
  int signal = output_streams ? host().interrupted() : 0;
  if (signal == 0) return 0;
  std::size_t whole = 0;
  while (whole < lines && ends[whole] <= taken) ++whole;
  scan_written += static_cast<std::int64_t>(whole);
  return signal;
}

void scan_flush_lines() {
  if (out_length == 0) return;
  std::int64_t taken = scan_lines_out(out_block, out_length, line_ends, out_lines);
  if (taken != static_cast<std::int64_t>(out_length)) {
    if (int signal = scan_stopped_short(line_ends, out_lines, taken)) {
      out_length = 0;
      out_lines = 0;
      scan_stop_interrupted(signal);
    }
    scan_fail_write_lines(line_ends, out_lines, taken < 0 ? 0 : taken);
  }
  scan_written += static_cast<std::int64_t>(out_lines);
  out_length = 0;
  out_lines = 0;
}

void scan_reserve_start() { reserving = !check_mode; }

void scan_reserve_ahead(std::size_t length) {
  if (reserving && file_reserve(output_handle, length) == 0) reserving = false;
}

void scan_progress_show(FilePos done) {
  progress_show(done, scan_written + static_cast<std::int64_t>(out_lines));
}

// The writes land at the output's end, so the handle's position is the end
// of the bytes taken. The part of a line among them, and the space reserved
// past them, are cut off only while they are still the end of the file and
// no other program can write to it (see file_trim): never a byte another
// program wrote. Where that cannot be made sure, the part of a line stays.
void scan_fail_write_lines(const std::uint32_t* ends, std::size_t lines, std::int64_t taken) {
  std::size_t whole = 0;
  while (whole < lines && ends[whole] <= taken) ++whole;
  std::int64_t count = scan_written + static_cast<std::int64_t>(whole);
  FilePos taken_end = file_tell(output_handle);
  FilePos keep = whole == 0 ? 0 : ends[whole - 1];
  if (taken_end >= 0 && taken_end - taken + keep >= 0)
    file_trim(output_handle, taken_end - taken + keep, taken_end);
  write_summary(count);
  file_close(output_handle);
  if (overwritten) fatal_exit(2, "Could not write to log file: another program wrote into it");
  fatal_exit(2, "Could not write to log file");
}

void scan_fail_read(FilePos position) {
  scan_flush_lines();
  write_summary(scan_written);
  write_position(position);
  file_close(output_handle);
  fatal_exit(3, "Could not read input file");
}

void scan_stop_interrupted(int signal) {
  scan_flush_lines();
  write_summary(scan_written);
  con_write_line("Translation interrupted");
  file_close(input_handle);
  file_close(output_handle);
  lock_file_release();
  host().exit_by_signal(signal);
  std::abort();  // the host's exit never comes back
}

// The position shown is the one after the version was read.
void scan_report_bad_version(FilePos start, std::int16_t version) {
  scan_flush_lines();
  write_summary(scan_written);
  write_position(start >= 0 ? start + 2 : start);
  con_write_all({"Reported version #: ", fmt_long_whole(version, 4, number), "\r\n", nullptr});
  fatal_exit(4, "Wrong version of MORVEN for this logfile");
}

void scan_finish() {
  scan_stop_if_interrupted();
  scan_flush_lines();
  write_summary(scan_written);
  file_close(input_handle);
  if (!close_output()) fatal_exit(2, "Could not write to log file");
  lock_file_release();
}

}  // namespace ravelog
