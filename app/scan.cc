#include "app/scan.h"

#include <cstring>

#include "app/driver.h"
#include "app/log_record.h"
#include "app/record_format.h"
#include "app/scan_fetch.h"
#include "app/scan_output.h"
#include "app/scan_resync.h"
#include "app/scan_workers.h"
#include "files/file_ops.h"
#include "process/progress.h"

namespace ravelog {
namespace {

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
  alignas(64) unsigned char records[kScanBlockBytes];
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
// The header an empty output receives first, sent with block 0's lines.
const char* header;
std::size_t header_length;

FilePos block_end(std::int64_t k) { return plain.size - k * kBlockRecords * kRecordBytes; }

FilePos block_start(std::int64_t k) {
  FilePos start = block_end(k) - kBlockRecords * kRecordBytes;
  return start < plain.first ? plain.first : start;
}

// Reads count bytes at position into buffer; false when the read fails or
// comes back short (the log shrank since its size was taken).
bool read_at(FilePos position, unsigned char* buffer, std::uint32_t count) {
  if (file_seek(input_handle, position, 0) != position) return false;
  return file_read_bytes(input_handle, buffer, count) == count;
}

// The record at start (its bytes in memory) becomes the worker's next line,
// or ends the block (false, and w.end says why): an interrupt looked at
// first, then the version.
bool take_record(Worker& w, const unsigned char* record, FilePos start) {
  if (int signal = host().interrupted()) {
    w.end = {EndKind::kInterrupt, 0, 0, signal, 0};
    return false;
  }
  std::int16_t version = log_version(record);
  if (!log_version_valid(version)) {
    w.end = {EndKind::kBadVersion, start, version, 0, 0};
    return false;
  }
  if (!check_mode)
    w.length += record_format_line(output_format, record, scan_key, start, w.lines + w.length);
  w.ends[w.count++] = static_cast<std::uint32_t>(w.length);  // with --check only counted
  return true;
}

// The lines of the block's records in memory, newest first.
void take_block(Worker& w, FilePos first, std::uint32_t bytes) {
  for (std::uint32_t at = bytes; at != 0; at -= kRecordBytes)
    if (!take_record(w, w.records + at - kRecordBytes, first + at - kRecordBytes)) return;
}

// A fresh line block for block k; block 0 starts with the header, so a
// write that fails takes it away too.
void lines_start(Worker& w, std::int64_t k) {
  w.length = 0;
  w.count = 0;
  w.end = {};
  if (k == 0 && header_length != 0) {
    std::memcpy(w.lines, header, header_length);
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
    std::int64_t own_read = fetch_wait(first);  // 0: fetched, else the read is timed
    lines_start(w, k);
    bool whole = file_read_at(input_handle, first, w.records, bytes) == bytes;
    if (whole) {
      fetch_timed(own_read, bytes);
      take_block(w, first, bytes);
    }
    if (!turns_wait(k)) return;
    if (!whole) take_block_by_records(w, k, first, end);
    if (check_mode) {
      scan_written += static_cast<std::int64_t>(w.count);
    } else if (w.length != 0) {
      scan_reserve_ahead((end - plain.first) / kRecordBytes, w.length);
      std::int64_t taken = scan_lines_out(w.lines, w.length);
      if (taken != static_cast<std::int64_t>(w.length))
        w.end = {EndKind::kWriteFailed, 0, 0, 0, taken < 0 ? 0 : taken};
      else
        scan_written += static_cast<std::int64_t>(w.count);
    }
    if (w.end.kind != EndKind::kNone) {
      plain.end = w.end;
      plain.ended_by = index;
      turns_stop();
      fetch_end();  // the workers still waiting for it read their blocks now
      return;
    }
    scan_progress_show(plain.size - first);
    turns_pass(k);
  }
}

// The scan's end at a block, made once every worker has returned.
[[noreturn]] void end_at(const BlockEnd& e) {
  switch (e.kind) {
    case EndKind::kWriteFailed: {
      const Worker& w = workers[plain.ended_by];
      scan_fail_write_lines(w.ends, w.count, e.taken);
    }
    case EndKind::kInterrupt:
      scan_stop_interrupted(e.signal);
    case EndKind::kReadFailed:
      scan_fail_read(e.position);
    case EndKind::kBadVersion:
    case EndKind::kNone:
      break;
  }
  scan_report_bad_version(e.position, e.version);
}

void scan_plain(FilePos size) {
  // Records are counted back from the end; bytes before the first whole one
  // make a record that starts before the file.
  FilePos first = size % kRecordBytes;
  std::int64_t block_bytes = kBlockRecords * kRecordBytes;
  plain = Plain{size, first, (size - first + block_bytes - 1) / block_bytes, {}, 0};
  scan_reserve_start();
  // The header, if any, goes out with block 0's lines; with no block at all
  // it stays in the output block for the end of the scan.
  header_length = 0;
  if (plain.blocks > 0) header = scan_header_take(&header_length);
  progress_start(size - first);
  if (plain.blocks > 0) fetch_start(input_handle, first, size);
  int count = workers_wanted();
  if (count > plain.blocks) count = plain.blocks < 1 ? 1 : static_cast<int>(plain.blocks);
  turns_start(plain.blocks);
  workers_run(count, work);
  fetch_stop();
  if (plain.end.kind != EndKind::kNone) end_at(plain.end);
  if (first != 0) {
    scan_stop_if_interrupted();
    scan_report_bad_version(first - kRecordBytes, 0);
  }
  scan_finish();
}

}  // namespace

void scan_backwards() {
  scan_output_start();
  FilePos size = file_seek(input_handle, 0, 2);
  if (size < 0) scan_fail_read(file_tell(input_handle));
  if (resync_mode) {
    scan_resync(size);
    return;
  }
  scan_plain(size);
}

}  // namespace ravelog
