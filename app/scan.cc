#include "app/scan.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "app/driver.h"
#include "app/log_record.h"
#include "files/file_ops.h"
#include "format/date_picture.h"
#include "format/decimal_field.h"
#include "format/scrambler.h"
#include "process/console.h"

namespace ravelog {
namespace {

// A host may hold written bytes back and report a failed write only at a
// later request. The ends of the lines written last are kept so the output
// can then be cut back to its last whole line; the host holds back far fewer
// lines than this (every line has at least 22 bytes).
constexpr std::size_t kLineEnds = 1u << 15;

struct Scan {
  std::int64_t count;     // records whose lines were handed to the output
  FilePos output_start;   // end of the output before the run
  FilePos issued;         // output position after everything handed over
  std::int16_t saved_fill;  // the fill to put back while the time fields have '0', else -1
  std::array<FilePos, kLineEnds> line_ends;  // line_ends[n % kLineEnds]: end of line n
};

Scan scan;
char work[1024];
char medium_text[50];
char long_text[258];
char empty_line[2];

[[noreturn]] void fail_write();

// A short write leaves a byte of the text unwritten, so the byte at the
// count written is not yet its NUL.
void write_text(const char* text) {
  std::int32_t written = file_write_text(output_handle, text);
  if (written < 0 || text[written] != '\0') fail_write();
  scan.issued += written;
}

void write_byte(char byte) {
  if (file_write_byte(output_handle, static_cast<unsigned char>(byte)) != 1)
    fail_write();
  scan.issued += 1;
}

void end_line() {
  if (file_write_line(output_handle, empty_line) != 1) fail_write();
  scan.issued += 2;
}

void write_summary(std::int64_t count) {
  fmt_long(count, 6, work);
  con_write_all({"Records (Messages) processed: ", work, "\r\n", nullptr});
}

void write_position() {
  fmt_long(file_tell(input_handle), 8, work);
  con_write_all({"Input file position: ", work, "\r\n", nullptr});
}

// The number of lines that lie whole in the output after a failure, the
// output cut back to the end of the last of them.
std::int64_t cut_back_to_whole_lines() {
  file_seek_end(output_handle);
  FilePos size = file_tell(output_handle);
  if (size < 0) return scan.count;  // the size is not known: cut nothing
  std::int64_t whole = scan.count;
  std::int64_t oldest = scan.count >= static_cast<std::int64_t>(kLineEnds)
                            ? scan.count - static_cast<std::int64_t>(kLineEnds) + 1
                            : 1;
  FilePos end = scan.output_start;
  for (; whole >= oldest; --whole) {
    FilePos line_end = scan.line_ends[static_cast<std::size_t>(whole) % kLineEnds];
    if (line_end <= size) {
      end = line_end;
      break;
    }
  }
  if (whole < oldest) whole = 0;
  if (size != end) {
    file_seek(output_handle, end, 0);
    file_truncate(output_handle);
  }
  return whole;
}

// A run that stops inside a record's time fields puts the fill back first,
// so the console's numbers are padded with blanks as always.
void restore_fill() {
  if (scan.saved_fill >= 0) fmt_set_fill(scan.saved_fill);
  scan.saved_fill = -1;
}

[[noreturn]] void fail_write() {
  restore_fill();
  write_summary(cut_back_to_whole_lines());
  file_close(output_handle);
  fatal_exit(2, "Could not write to log file");
}

// Makes sure everything handed to the output has reached the file; a
// failure takes the write-failure way out.
void check_output() {
  if (file_commit(output_handle) != 1) fail_write();
}

[[noreturn]] void fail_read() {
  restore_fill();
  check_output();
  write_summary(cut_back_to_whole_lines());
  write_position();
  file_close(output_handle);
  fatal_exit(3, "Could not read input file");
}

std::uint16_t read_word() {
  std::uint16_t value = file_read_word(input_handle);
  if (file_last_error() != 0) fail_read();
  return value;
}

void read_block(std::uint16_t count) {
  file_read_block(input_handle, work, count);
  if (file_last_error() != 0) fail_read();
}

[[noreturn]] void stop_interrupted(int signal) {
  check_output();
  write_summary(scan.count);
  con_write_line("Translation interrupted");
  file_close(input_handle);
  file_close(output_handle);
  host().exit_by_signal(signal);
  std::abort();  // the host's exit never comes back
}

[[noreturn]] void report_bad_version(std::int16_t version) {
  check_output();
  write_summary(scan.count);
  write_position();
  fmt_int(version, 4, work);
  con_write_all({"Reported version #: ", work, "\r\n", nullptr});
  fatal_exit(4, "Wrong version of MORVEN for this logfile");
}

void translate_record() {
  std::uint16_t year = read_word();
  std::uint16_t month = read_word();
  std::uint16_t day = read_word();
  date_set_picture("YYYYMMDD");
  date_format(year, month, day, work);
  write_text(work);
  write_byte(' ');

  auto hour = static_cast<std::int16_t>(read_word());
  auto minute = static_cast<std::int16_t>(read_word());
  auto second = static_cast<std::int16_t>(read_word());
  scan.saved_fill = fmt_set_fill('0');
  write_text(fmt_int(hour, 2, work));
  write_byte(':');
  write_text(fmt_int(minute, 2, work));
  write_byte(':');
  write_text(fmt_int(second, 2, work));
  write_byte(' ');
  restore_fill();

  read_block(kShortTextBytes);
  write_text(work);
  write_byte(' ');
  read_block(kMediumTextBytes);
  text_scramble(work, scramble_key, medium_text);
  write_text(medium_text);
  write_byte(' ');
  read_block(kLongTextBytes);
  text_scramble(work, scramble_key, long_text);
  write_text(long_text);
  end_line();
}

}  // namespace

void scan_backwards() {
  scan.count = 0;
  scan.saved_fill = -1;
  scan.output_start = file_tell(output_handle);
  scan.issued = scan.output_start;

  file_seek_end(input_handle);
  for (;;) {
    if (int signal = host().interrupted()) stop_interrupted(signal);
    if (file_at_start(input_handle)) break;
    file_seek(input_handle, -kRecordBytes, 1);
    auto version = static_cast<std::int16_t>(read_word());
    if (version < kMinVersion || version > kMaxVersion) report_bad_version(version);
    translate_record();
    ++scan.count;
    scan.line_ends[static_cast<std::size_t>(scan.count) % kLineEnds] = scan.issued;
    file_seek(input_handle, -kRecordBytes, 1);
  }
  check_output();
  write_summary(scan.count);
  file_close(input_handle);
  if (file_close(output_handle) != 1) fatal_exit(2, "Could not write to log file");
}

}  // namespace ravelog
