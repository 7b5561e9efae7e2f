#include "app/scan.h"

#include <cstdlib>
#include <cstring>

#include "app/driver.h"
#include "app/log_record.h"
#include "app/record_format.h"
#include "app/record_line.h"
#include "app/resync.h"
#include "app/scan_fetch.h"
#include "app/scan_workers.h"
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
// With --resync the block buffer is a window that slides down the log; at
// each slide the lowest two records' worth of it stay (a record found and
// its line still to come, or a start whose predecessor lies below).
constexpr std::size_t kKeepBytes = 2 * kRecordBytes;
constexpr std::size_t kWindowBytes = kInBlockBytes + kKeepBytes;

struct Scan {
  std::int64_t written;     // lines handed to the output, all of them whole
  std::size_t out_length;   // bytes in the output block
  std::size_t out_lines;    // lines in the output block
};

Scan scan;
bool output_empty;  // the output held nothing at the start: a header goes first
LineKey key;
std::size_t max_line_bytes;  // of the run's format
alignas(64) unsigned char in_block[kWindowBytes];
alignas(64) char out_block[kOutBlockBytes];
// line_ends[n]: the end of the output block's line n, counted from its start.
std::uint32_t line_ends[kOutBlockLines];
char number[32];

// With --resync: the window holds the log's bytes [lo, hi) in in_block, and
// `marks` the bytes of it that could not be read, when `marked`. A skipped
// range [first, end) is held back until the next one is known, so ranges
// that meet give one line.
struct Resync {
  FilePos lo;
  FilePos hi;
  bool marked;
  bool skipped;   // a range has been skipped
  bool pending;   // [first, end) is still to be shown
  FilePos first;
  FilePos end;
};

Resync resync;
std::uint64_t marks[(kWindowBytes + 63) / 64];
// The lines of the skipped ranges gather here and go to the console
// together, at the latest before the summary, so a log damaged all through
// does not cost a console request per range.
char skip_lines[16 * 1024];
std::size_t skip_length;
constexpr std::size_t kMaxSkipLine = 128;  // three 20-digit numbers and the words

void add_skip_text(const char* text) {
  std::size_t length = std::strlen(text);
  std::memcpy(skip_lines + skip_length, text, length);
  skip_length += length;
}

void write_skip_lines() {
  if (skip_length == 0) return;
  skip_lines[skip_length] = '\0';
  skip_length = 0;
  progress_erase();
  con_write(skip_lines);
}

// "Skipped damaged bytes: 1986 to 2085 (100 bytes)" for the held range.
void add_skip_line() {
  if (!resync.pending) return;
  resync.pending = false;
  if (sizeof skip_lines - skip_length <= kMaxSkipLine) write_skip_lines();
  FilePos bytes = resync.end - resync.first;
  add_skip_text("Skipped damaged bytes: ");
  add_skip_text(fmt_long_whole(resync.first, 1, number));
  add_skip_text(" to ");
  add_skip_text(fmt_long_whole(resync.end - 1, 1, number));
  add_skip_text(" (");
  add_skip_text(fmt_long_whole(bytes, 1, number));
  add_skip_text(bytes == 1 ? " byte)\r\n" : " bytes)\r\n");
}

// Disk space reserved past the output's end for the lines to come, given
// back at every end of the scan, so the file's size and space are its text.
bool reserving;         // reservations are made (the file system takes them)
FilePos reserved_end;   // the space is reserved up to here

void reserve_release() {
  if (reserved_end == 0) return;
  reserved_end = 0;
  file_reserve(output_handle, 0);
}

// Every end of the scan starts with the summary, so the progress line goes
// here, before it, and the space reserved for lines is given back.
void write_summary(std::int64_t count) {
  reserve_release();
  add_skip_line();
  write_skip_lines();
  progress_erase();
  con_write_all({"Records (Messages) processed: ", fmt_long_whole(count, 6, number), "\r\n",
                 nullptr});
}

void write_position(FilePos position) {
  con_write_all({"Input file position: ", fmt_long_whole(position, 8, number), "\r\n", nullptr});
}

// After a write that took only `taken` bytes of the output block (or failed,
// taking none): the output is cut back to the end of its last whole line,
// and the run ends with the count of the lines in it. The writes land at the
// output's end, so the handle's position is the end of the bytes taken; the
// part of a line among them is cut off only while they are still the end of
// the file, never what another program wrote after them.
[[noreturn]] void fail_write_lines(const std::uint32_t* ends, std::size_t lines, std::int64_t taken) {
  std::size_t whole = 0;
  while (whole < lines && ends[whole] <= taken) ++whole;
  std::int64_t count = scan.written + static_cast<std::int64_t>(whole);
  FilePos taken_end = file_tell(output_handle);
  FilePos keep = whole == 0 ? 0 : ends[whole - 1];
  if (taken_end >= 0 && keep < taken) {
    FilePos end = taken_end - taken + keep;
    if (file_seek(output_handle, 0, 2) == taken_end) {
      file_seek(output_handle, end, 0);
      file_truncate(output_handle);
    }
  }
  write_summary(count);
  file_close(output_handle);
  fatal_exit(2, "Could not write to log file");
}

[[noreturn]] void fail_write(std::int64_t taken) { fail_write_lines(line_ends, scan.out_lines, taken); }

// Where the lines go: the output, in one request. The count taken (short
// when the disk is full), or -1 on failure.
std::int64_t lines_out(const char* bytes, std::size_t length) {
  return file_write_bytes(output_handle, bytes, static_cast<std::uint32_t>(length));
}

// Hands the output block to the output in one request.
void flush_lines() {
  if (scan.out_length == 0) return;
  std::int64_t taken = lines_out(out_block, scan.out_length);
  if (taken != static_cast<std::int64_t>(scan.out_length)) fail_write(taken < 0 ? 0 : taken);
  scan.written += static_cast<std::int64_t>(scan.out_lines);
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

std::int16_t version_of(const unsigned char* record) {
  return static_cast<std::int16_t>(record[0] | record[1] << 8);
}

bool version_valid(std::int16_t version) {
  return version >= kMinVersion && version <= kMaxVersion;
}

// Adds the line of the record at `start` (its bytes in memory) to the
// output block, in the run's format; with --check it is only counted.
void add_line(const unsigned char* record, FilePos start) {
  if (check_mode) {
    ++scan.written;
    return;
  }
  if (kOutBlockBytes - scan.out_length < max_line_bytes) flush_lines();
  scan.out_length +=
      record_format_line(output_format, record, key, start, out_block + scan.out_length);
  line_ends[scan.out_lines++] = static_cast<std::uint32_t>(scan.out_length);
}

// An output that is empty at the start receives the format's header first;
// it is part of the first block, so a write that fails takes it away too.
void add_header() {
  const char* header = record_format_header(output_format);
  if (header == nullptr || check_mode || !output_empty) return;
  scan.out_length = std::strlen(header);
  std::memcpy(out_block, header, scan.out_length);
}

// Closes the output at the end of the scan; false when written bytes were
// lost. With --check there is none.
bool close_output() { return check_mode || file_close(output_handle) == 1; }

// Reads count bytes at position into buffer; false when the read fails or
// comes back short (the log shrank since its size was taken).
bool read_at(FilePos position, unsigned char* buffer, std::uint32_t count) {
  if (file_seek(input_handle, position, 0) != position) return false;
  return file_read_bytes(input_handle, buffer, count) == count;
}

// The plain scan: workers in turns. -------------------------------------------
//
// The log is cut into blocks of whole records counted back from its end,
// block 0 the newest. Each worker takes the next block, reads it in one
// request that moves and records nothing, makes its lines in a line block of
// its own, and waits for the block's turn: only in its turn does a worker
// touch the output, the handles' positions, the error state or the console,
// so the lines reach the output in the order of the records and every end
// of the scan is what it is with one worker. A block's end (a bad version,
// an interrupt, a read that fails record by record, a write the output does
// not take) stops the turns; once every worker has returned the scan ends
// there, as it ends at that spot with one thread.

// Room for the lines of a whole block, every one of them the longest.
constexpr std::size_t kWorkerLineBytes =
    static_cast<std::size_t>(kBlockRecords) * kMaxFormatLineBytes;
// The output's space is reserved in steps of this much ahead of the writes.
constexpr FilePos kReserveStep = FilePos{64} << 20;

enum class EndKind { kNone, kBadVersion, kInterrupt, kReadFailed, kWriteFailed };

// What ended a block, and with it the scan.
struct BlockEnd {
  EndKind kind;
  FilePos position;       // the record's start (bad version, failed read)
  std::int16_t version;   // the bad version
  int signal;             // the interrupt's signal
  std::int64_t taken;     // bytes the output took of a failed write
};

struct Worker {
  alignas(64) unsigned char records[kInBlockBytes];
  alignas(64) char lines[kWorkerLineBytes];
  std::uint32_t ends[kBlockRecords];  // ends[n]: the end of line n in lines
  std::size_t length;                 // bytes in lines
  std::size_t count;                  // lines in lines
  BlockEnd end;                       // what ended the block, if anything
};

Worker workers[kMaxWorkers];

// The scan's extent and, once it has ended, where and why.
struct Plain {
  FilePos size;
  FilePos first;          // the start of the oldest whole record
  std::int64_t blocks;
  BlockEnd end;
  int ended_by;           // the worker whose block ended the scan
};

Plain plain;

FilePos block_end(std::int64_t k) { return plain.size - k * kBlockRecords * kRecordBytes; }

FilePos block_start(std::int64_t k) {
  FilePos start = block_end(k) - kBlockRecords * kRecordBytes;
  return start < plain.first ? plain.first : start;
}

// The record at start (its bytes in memory) becomes the worker's next line,
// or ends the block (false, and w.end says why): an interrupt looked at
// first, then the version.
bool take_record(Worker& w, const unsigned char* record, FilePos start) {
  if (int signal = host().interrupted()) {
    w.end = {EndKind::kInterrupt, 0, 0, signal, 0};
    return false;
  }
  std::int16_t version = version_of(record);
  if (!version_valid(version)) {
    w.end = {EndKind::kBadVersion, start, version, 0, 0};
    return false;
  }
  if (!check_mode)
    w.length += record_format_line(output_format, record, key, start, w.lines + w.length);
  w.ends[w.count++] = static_cast<std::uint32_t>(w.length);  // with --check only counted
  return true;
}

// The lines of the block's records in memory, newest first.
void take_block(Worker& w, FilePos first, std::uint32_t bytes) {
  for (std::uint32_t at = bytes; at != 0; at -= kRecordBytes)
    if (!take_record(w, w.records + at - kRecordBytes, first + at - kRecordBytes)) return;
}

// A fresh line block for block k; block 0 starts with the header an empty
// output receives first, so a write that fails takes it away too.
std::size_t header_length;  // in out_block, for block 0

void lines_start(Worker& w, std::int64_t k) {
  w.length = 0;
  w.count = 0;
  w.end = {};
  if (k == 0 && header_length != 0) {
    std::memcpy(w.lines, out_block, header_length);
    w.length = header_length;
  }
}

// In the block's turn, after its read failed: the block read again a record
// at a time from its end, so every record after a damaged spot is still
// translated before the scan ends there.
void take_block_by_records(Worker& w, std::int64_t k, FilePos first, FilePos end) {
  lines_start(w, k);
  for (FilePos start = end - kRecordBytes; start >= first; start -= kRecordBytes) {
    if (!read_at(start, w.records, kRecordBytes)) {
      w.end = {EndKind::kReadFailed, start, 0, 0, 0};
      return;
    }
    if (!take_record(w, w.records, start)) return;
  }
}

// In a turn: space reserved ahead of the output's end for the lines about
// to go, a step at a time and never more than the rest of the log's lines
// can need. A file system that cannot reserve is not asked again.
void reserve_ahead(std::int64_t k, std::size_t length) {
  if (!reserving) return;
  FilePos at = file_tell(output_handle);
  if (at < 0 || at + static_cast<FilePos>(length) <= reserved_end) return;
  FilePos records_left = (block_end(k) - plain.first) / kRecordBytes;
  FilePos need = records_left * static_cast<FilePos>(max_line_bytes);
  FilePos end = at + (need < kReserveStep ? need : kReserveStep);
  if (file_reserve(output_handle, end) == 0) {
    reserving = false;
    return;
  }
  reserved_end = end;
}

// One worker: blocks taken, read and made into lines until none is left,
// each written in its turn.
void work(int index) {
  Worker& w = workers[index];
  for (;;) {
    std::int64_t k = turns_take();
    if (k < 0) return;
    FilePos first = block_start(k);
    FilePos end = block_end(k);
    auto bytes = static_cast<std::uint32_t>(end - first);
    fetch_wait(first);
    lines_start(w, k);
    bool whole = file_read_at(input_handle, first, w.records, bytes) == bytes;
    if (whole) take_block(w, first, bytes);
    if (!turns_wait(k)) return;
    if (!whole) take_block_by_records(w, k, first, end);
    if (check_mode) {
      scan.written += static_cast<std::int64_t>(w.count);
    } else if (w.length != 0) {
      reserve_ahead(k, w.length);
      std::int64_t taken = lines_out(w.lines, w.length);
      if (taken != static_cast<std::int64_t>(w.length))
        w.end = {EndKind::kWriteFailed, 0, 0, 0, taken < 0 ? 0 : taken};
      else
        scan.written += static_cast<std::int64_t>(w.count);
    }
    if (w.end.kind != EndKind::kNone) {
      plain.end = w.end;
      plain.ended_by = index;
      turns_stop();
      return;
    }
    progress_show(plain.size - first, scan.written);
    turns_pass(k);
  }
}

// The scan's end at a block, made once every worker has returned.
[[noreturn]] void end_at(const BlockEnd& e) {
  switch (e.kind) {
    case EndKind::kWriteFailed: {
      const Worker& w = workers[plain.ended_by];
      fail_write_lines(w.ends, w.count, e.taken);
    }
    case EndKind::kInterrupt:
      stop_interrupted(e.signal);
    case EndKind::kReadFailed:
      fail_read(e.position);
    case EndKind::kBadVersion:
    case EndKind::kNone:
      break;
  }
  report_bad_version(e.position, e.version);
}

void scan_plain(FilePos size) {
  // Records are counted back from the end; bytes before the first whole one
  // make a record that starts before the file.
  FilePos first = size % kRecordBytes;
  std::int64_t block_bytes = kBlockRecords * kRecordBytes;
  plain = Plain{size, first, (size - first + block_bytes - 1) / block_bytes, {}, 0};
  reserving = !check_mode;
  reserved_end = 0;
  // The header, if any, goes out with block 0's lines; with no block at all
  // it stays in the output block for the end of the scan.
  header_length = 0;
  if (plain.blocks > 0) {
    header_length = scan.out_length;
    scan.out_length = 0;
  }
  progress_start(size - first);
  if (plain.blocks > 0) fetch_start(input_handle, first, size);
  int count = workers_wanted();
  if (count > plain.blocks) count = plain.blocks < 1 ? 1 : static_cast<int>(plain.blocks);
  turns_start(plain.blocks);
  workers_run(count, work);
  fetch_stop();
  if (plain.end.kind != EndKind::kNone) end_at(plain.end);
  if (first != 0) {
    if (int signal = host().interrupted()) stop_interrupted(signal);
    report_bad_version(first - kRecordBytes, 0);
  }
  if (int signal = host().interrupted()) stop_interrupted(signal);
  flush_lines();
  write_summary(scan.written);
  file_close(input_handle);
  if (!close_output()) fatal_exit(2, "Could not write to log file");
}

// --resync: damage is skipped instead of ending the run. ---------------------

void mark_unreadable(std::size_t offset, std::size_t count) {
  for (std::size_t n = offset; n < offset + count; ++n) marks[n / 64] |= std::uint64_t{1} << n % 64;
  resync.marked = true;
}

// Reads count bytes at position into in_block + offset; what cannot be read
// is marked. A read that comes back short is asked again where it stopped:
// one that finds nothing there means the log ends there now, so the rest is
// gone. A read that fails keeps the bytes in front of the failure, and the
// rest is halved down to single bytes to find what can still be read.
void read_or_mark(FilePos position, std::size_t offset, std::size_t count) {
  while (count > 0) {
    if (file_seek(input_handle, position, 0) != position) break;
    std::uint32_t in_front = 0;
    std::int64_t got = file_read_bytes(input_handle, in_block + offset,
                                       static_cast<std::uint32_t>(count), &in_front);
    if (got == 0) {
      mark_unreadable(offset, count);
      return;
    }
    auto taken = static_cast<std::size_t>(got < 0 ? in_front : got);
    position += static_cast<FilePos>(taken);
    offset += taken;
    count -= taken;
    if (got < 0) break;
  }
  if (count == 0) return;
  if (count == 1) {
    mark_unreadable(offset, 1);
    return;
  }
  std::size_t half = count / 2;
  read_or_mark(position + static_cast<FilePos>(half), offset + half, count - half);
  read_or_mark(position, offset, half);
}

// Moves the window down the log: its bytes [lo, keep_end) stay (at most
// kKeepBytes), on top of as many of the bytes below as it holds.
void slide_window(FilePos keep_end) {
  auto kept = static_cast<std::size_t>(keep_end - resync.lo);
  FilePos lo = keep_end - static_cast<FilePos>(kWindowBytes);
  if (lo < 0) lo = 0;
  auto fresh = static_cast<std::size_t>(resync.lo - lo);
  std::memmove(in_block + fresh, in_block, kept);
  if (resync.marked) {
    bool kept_marks[kKeepBytes];
    for (std::size_t n = 0; n < kept; ++n) kept_marks[n] = marks[n / 64] >> n % 64 & 1;
    std::memset(marks, 0, sizeof marks);
    resync.marked = false;
    for (std::size_t n = 0; n < kept; ++n)
      if (kept_marks[n]) mark_unreadable(fresh + n, 1);
  }
  resync.lo = lo;
  resync.hi = keep_end;
  read_or_mark(lo, 0, fresh);
}

LogBytes window_bytes() {
  return {in_block, resync.lo, resync.hi, resync.marked ? marks : nullptr};
}

// Bytes [first, end) are not translated: they join the range held back when
// they meet it, and otherwise that one is shown and they are held back.
void skip(FilePos first, FilePos end) {
  resync.skipped = true;
  if (resync.pending && resync.first == end) {
    resync.first = first;
    return;
  }
  add_skip_line();
  resync.pending = true;
  resync.first = first;
  resync.end = end;
}

// The record at bad_start (in the window) is no record: the largest start p
// below it whose header is plausible, and its predecessor's too when p >= 331
// (so the scan does not lock on a header in a text field), or -1. The window
// slides down the log as far as the search needs.
FilePos find_next_record(FilePos bad_start, FilePos size) {
  FilePos top = bad_start - 1;
  for (;;) {
    FilePos bottom = resync.lo == 0 ? 0 : resync.lo + kRecordBytes;
    if (top >= bottom) {
      FilePos found = resync_find(window_bytes(), top, bottom);
      if (found >= 0) return found;
      top = bottom - 1;
    }
    if (resync.lo == 0) return -1;
    if (int signal = host().interrupted()) stop_interrupted(signal);
    FilePos keep_end = resync.lo + static_cast<FilePos>(kKeepBytes);
    slide_window(keep_end < resync.hi ? keep_end : resync.hi);
    progress_show(size - resync.lo, scan.written + static_cast<std::int64_t>(scan.out_lines));
  }
}

// The scan of --resync: the records from the end, as usual, but a record
// that cannot be read is skipped and the scan goes on before it, and one
// whose version is bad is skipped with the damaged bytes below it, up to the
// next record found. Ends with exit code 4 when anything was skipped.
void scan_resync(FilePos size) {
  if (resync.marked) std::memset(marks, 0, sizeof marks);  // a scan before, in this process
  resync = Resync{size, size, false, false, false, 0, 0};
  skip_length = 0;
  progress_start(size);
  for (FilePos end = size; end > 0;) {
    FilePos start = end - kRecordBytes;
    if (start < 0) {
      skip(0, end);  // no record fits before the first one found
      break;
    }
    if (start < resync.lo) {
      slide_window(end);
      progress_show(size - resync.lo, scan.written + static_cast<std::int64_t>(scan.out_lines));
    }
    if (int signal = host().interrupted()) stop_interrupted(signal);
    if (resync.marked && log_bytes_unreadable(window_bytes(), start, kRecordBytes)) {
      skip(start, end);
      end = start;
      continue;
    }
    const unsigned char* record = in_block + (start - resync.lo);
    if (version_valid(version_of(record))) {
      add_line(record, start);
      end = start;
      continue;
    }
    FilePos found = find_next_record(start, size);
    FilePos resume = found < 0 ? 0 : found + kRecordBytes;
    skip(resume, end);
    end = resume;
  }
  if (int signal = host().interrupted()) stop_interrupted(signal);
  flush_lines();
  write_summary(scan.written);
  file_close(input_handle);
  if (!close_output()) fatal_exit(2, "Could not write to log file");
  if (resync.skipped) {
    host().exit(4);
    std::abort();  // the host's exit never comes back
  }
}

}  // namespace

void scan_backwards() {
  scan = Scan{};
  output_empty = check_mode || file_tell(output_handle) == 0;
  line_key_make(scramble_key, &key);
  max_line_bytes = record_format_max_line(output_format);
  add_header();

  FilePos size = file_seek(input_handle, 0, 2);
  if (size < 0) fail_read(file_tell(input_handle));
  if (resync_mode) {
    scan_resync(size);
    return;
  }
  scan_plain(size);
}

}  // namespace ravelog
