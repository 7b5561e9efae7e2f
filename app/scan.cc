#include "app/scan.h"

#include <cstdlib>
#include <cstring>

#include "app/driver.h"
#include "app/log_record.h"
#include "app/record_line.h"
#include "files/file_ops.h"
#include "format/decimal_field.h"
#include "process/console.h"
#include "process/progress.h"

namespace ravelog {
namespace {

// The log is read from its end in blocks of whole records, one request a
// block, and the lines are handed to the output a block at a time, one
// request each. About 1 MiB apiece: large enough that the requests cost
// little beside the copying, small enough to stay in the caches.
constexpr std::int64_t kBlockRecords = 3168;
constexpr std::size_t kInBlockBytes = static_cast<std::size_t>(kBlockRecords) * kRecordBytes;
constexpr std::size_t kOutBlockBytes = std::size_t{1} << 20;
// Every line has at least 22 bytes (the date, the time, three blanks, CR LF).
constexpr std::size_t kMinLineBytes = 22;
constexpr std::size_t kOutBlockLines = kOutBlockBytes / kMinLineBytes + 1;

struct Scan {
  std::int64_t written;     // lines handed to the output, all of them whole
  FilePos out_start;        // where the output block goes in the output
  std::size_t out_length;   // bytes in the output block
  std::size_t out_lines;    // lines in the output block
};

Scan scan;
LineKey key;
alignas(64) unsigned char in_block[kInBlockBytes];
alignas(64) char out_block[kOutBlockBytes];
// line_ends[n]: the end of the output block's line n, counted from its start.
std::uint32_t line_ends[kOutBlockLines];
char number[32];

// Every end of the scan starts with the summary, so the progress line goes
// here, before it.
void write_summary(std::int64_t count) {
  progress_erase();
  con_write_all({"Records (Messages) processed: ", fmt_long_whole(count, 6, number), "\r\n",
                 nullptr});
}

void write_position(FilePos position) {
  con_write_all({"Input file position: ", fmt_long_whole(position, 8, number), "\r\n", nullptr});
}

// After a write that took only `taken` bytes of the output block (or failed,
// taking none): the output is cut back to the end of its last whole line,
// its size permitting, and the run ends with the count of the lines in it.
[[noreturn]] void fail_write(std::int64_t taken) {
  std::size_t whole = 0;
  while (whole < scan.out_lines && line_ends[whole] <= taken) ++whole;
  std::int64_t count = scan.written + static_cast<std::int64_t>(whole);
  file_seek_end(output_handle);
  FilePos size = file_tell(output_handle);
  // A size that cannot be learnt, or one short of the block's start, leaves
  // the file as it is: a cut must never extend it.
  FilePos end = scan.out_start + (whole == 0 ? 0 : line_ends[whole - 1]);
  if (size >= end) {
    if (size != end) {
      file_seek(output_handle, end, 0);
      file_truncate(output_handle);
    }
  } else if (size >= 0 && size < scan.out_start) {
    count = scan.written;
  }
  write_summary(count);
  file_close(output_handle);
  fatal_exit(2, "Could not write to log file");
}

// Hands the output block to the output in one request.
void flush_lines() {
  if (scan.out_length == 0) return;
  std::int64_t taken = file_write_bytes(output_handle, out_block,
                                        static_cast<std::uint32_t>(scan.out_length));
  if (taken != static_cast<std::int64_t>(scan.out_length)) fail_write(taken < 0 ? 0 : taken);
  scan.written += static_cast<std::int64_t>(scan.out_lines);
  scan.out_start += taken;
  scan.out_length = 0;
  scan.out_lines = 0;
}

[[noreturn]] void fail_read(FilePos position) {
  flush_lines();
  write_summary(scan.written);
  write_position(position);
  file_close(output_handle);
  fatal_exit(3, "Could not read input file");
}

[[noreturn]] void stop_interrupted(int signal) {
  flush_lines();
  write_summary(scan.written);
  con_write_line("Translation interrupted");
  file_close(input_handle);
  file_close(output_handle);
  host().exit_by_signal(signal);
  std::abort();  // the host's exit never comes back
}

// The record at `start` has a bad version (0 when it starts before the
// file, where nothing can be read); the position shown is the one after
// its version was read.
[[noreturn]] void report_bad_version(FilePos start, std::int16_t version) {
  flush_lines();
  write_summary(scan.written);
  write_position(start >= 0 ? start + 2 : start);
  con_write_all({"Reported version #: ", fmt_long_whole(version, 4, number), "\r\n", nullptr});
  fatal_exit(4, "Wrong version of MORVEN for this logfile");
}

// Translates the record at `start` (its bytes in memory), or ends the run
// at an interrupt or a bad version.
void translate(const unsigned char* record, FilePos start) {
  if (int signal = host().interrupted()) stop_interrupted(signal);
  auto version = static_cast<std::int16_t>(record[0] | record[1] << 8);
  if (version < kMinVersion || version > kMaxVersion) report_bad_version(start, version);
  if (kOutBlockBytes - scan.out_length < kMaxLineBytes) flush_lines();
  scan.out_length += record_line(record, key, out_block + scan.out_length);
  line_ends[scan.out_lines++] = static_cast<std::uint32_t>(scan.out_length);
}

// Reads count bytes at position into buffer; false when the read fails or
// comes back short (the log shrank since its size was taken).
bool read_at(FilePos position, unsigned char* buffer, std::uint32_t count) {
  if (file_seek(input_handle, position, 0) != position) return false;
  return file_read_bytes(input_handle, buffer, count) == count;
}

// The records of [first, end), newest first. A block that cannot be read
// whole is read again a record at a time from its end, so every record
// after a damaged spot is still translated before the run ends there.
void translate_block(FilePos first, FilePos end) {
  auto bytes = static_cast<std::uint32_t>(end - first);
  if (read_at(first, in_block, bytes)) {
    for (std::uint32_t at = bytes; at != 0; at -= kRecordBytes)
      translate(in_block + at - kRecordBytes, first + at - kRecordBytes);
    return;
  }
  for (FilePos start = end - kRecordBytes; start >= first; start -= kRecordBytes) {
    if (!read_at(start, in_block, kRecordBytes)) fail_read(start);
    translate(in_block, start);
  }
}

}  // namespace

void scan_backwards() {
  scan = Scan{};
  scan.out_start = file_tell(output_handle);
  line_key_make(scramble_key, &key);

  FilePos size = file_seek(input_handle, 0, 2);
  if (size < 0) fail_read(file_tell(input_handle));
  // Records are counted back from the end; bytes before the first whole one
  // make a record that starts before the file.
  FilePos first = size % kRecordBytes;
  progress_start(size - first);
  for (FilePos end = size; end > first;) {
    FilePos start = end - kBlockRecords * kRecordBytes;
    if (start < first) start = first;
    translate_block(start, end);
    progress_show(size - start, scan.written + static_cast<std::int64_t>(scan.out_lines));
    end = start;
  }
  if (first != 0) {
    if (int signal = host().interrupted()) stop_interrupted(signal);
    report_bad_version(first - kRecordBytes, 0);
  }
  if (int signal = host().interrupted()) stop_interrupted(signal);
  flush_lines();
  write_summary(scan.written);
  file_close(input_handle);
  if (file_close(output_handle) != 1) fatal_exit(2, "Could not write to log file");
}

}  // namespace ravelog
