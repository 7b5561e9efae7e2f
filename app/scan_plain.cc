#include "app/scan_plain.h"

#include "app/log_record.h"
#include "app/record_format.h"
#include "app/scan_block.h"
#include "app/scan_fetch.h"
#include "app/scan_turns.h"
#include "files/file_ops.h"
#include "process/progress.h"

namespace ravelog {
namespace {

// Each worker takes the next block, reads it in one request that moves and
// records nothing, makes its lines in a line block of its own, and waits for
// the block's turn: only in its turn does a worker touch the output, the
// handles' positions, the error state or the console. A block's end (a bad
// version, an interrupt, a read that fails record by record, a write the
// output does not take) stops the turns; once every worker has returned the
// scan ends there, as it ends at that spot with one thread.

// Room for the lines of a whole block, every one of them the longest.
constexpr std::size_t kWorkerLineBytes =
    static_cast<std::size_t>(kBlockRecords) * kMaxFormatLineBytes;

struct Worker {
  alignas(64) unsigned char records[kScanBlockBytes];
  alignas(64) char line_bytes[kWorkerLineBytes];
  std::uint32_t ends[kBlockRecords];
  LineBlock lines;
  ScanEnd end;  // what ended the block, if anything (kLogStart: nothing)
};

Worker workers[kMaxWorkers];

// The scan's extent and, once it has ended, where and why.
struct Plain {
  const Run* run;
  FilePos size;
  FilePos first;  // the start of the oldest whole record
  std::int64_t blocks;
  ScanEnd end;
};

Plain plain;

FilePos block_end(std::int64_t k) { return plain.size - k * kBlockRecords * kRecordBytes; }

FilePos block_start(std::int64_t k) {
  FilePos start = block_end(k) - kBlockRecords * kRecordBytes;
  return start < plain.first ? plain.first : start;
}

// Reads count bytes at position through the handle's own position, which
// moves and records a failure (only in a block's turn); false when the read
// fails or comes back short (the log shrank since its size was taken).
bool read_moving(FilePos position, unsigned char* buffer, std::uint32_t count) {
  if (file_seek(input_handle, position, 0) != position) return false;
  return file_read_bytes(input_handle, buffer, count) == count;
}

bool ended(const Worker& w) { return w.end.kind != ScanEndKind::kLogStart; }

// The record at start (its bytes in memory) becomes the worker's next line,
// or ends the block (false, and w.end says why): an interrupt looked at
// first, then the version.
bool take_record(Worker& w, const unsigned char* record, FilePos start) {
  if (int signal = host().interrupted()) {
    w.end = ScanEnd{ScanEndKind::kInterrupt, 0, 0, 0, signal, false, false};
    return false;
  }
  std::int16_t version = log_version(record);
  if (!log_version_valid(version)) {
    w.end = ScanEnd{ScanEndKind::kBadVersion, 0, start, version, 0, false, false};
    return false;
  }
  block_add_line(w.lines, *plain.run, record, start);
  return true;
}

// The lines of the block's records in memory, newest first.
void take_block(Worker& w, FilePos first, std::uint32_t bytes) {
  for (std::uint32_t at = bytes; at != 0; at -= kRecordBytes)
    if (!take_record(w, w.records + at - kRecordBytes, first + at - kRecordBytes)) return;
}

// A fresh line block for block k; block 0 is the first the output takes.
void lines_start(Worker& w, std::int64_t k) {
  block_clear(w.lines, k == 0);
  w.end = ScanEnd{};
}

// In the block's turn, after its read failed: the block read again a record
// at a time from its end, so every record after a damaged spot is still
// translated before the scan ends there.
void take_block_by_records(Worker& w, std::int64_t k, FilePos first, FilePos end) {
  lines_start(w, k);
  for (FilePos start = end - kRecordBytes; start >= first; start -= kRecordBytes) {
    if (!read_moving(start, w.records, kRecordBytes)) {
      w.end = ScanEnd{ScanEndKind::kReadFailed, 0, start, 0, 0, false, false};
      return;
    }
    if (!take_record(w, w.records, start)) return;
  }
}

// In the block's turn: its lines to the output; a write that fell short
// ends the block there.
void write_in_turn(Worker& w) {
  BlockWritten written = block_write(w.lines, *plain.run);
  // The lines asked for are all written: whatever ended the block after
  // them was not met.
  if (written.full) w.end = ScanEnd{ScanEndKind::kCountReached, 0, 0, 0, 0, false, false};
  if (written.whole) return;
  if (written.signal != 0)
    w.end = ScanEnd{ScanEndKind::kInterrupt, 0, 0, 0, written.signal, false, false};
  else
    w.end = ScanEnd{ScanEndKind::kWriteFailed, 0, 0, 0, 0, written.overwritten, false};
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
    write_in_turn(w);
    if (ended(w)) {
      plain.end = w.end;
      turns_stop();
      fetch_end();  // the workers still waiting for it read their blocks now
      return;
    }
    progress_show(plain.size - first, block_lines_written());
    turns_pass(k);
  }
}

// The end of a log with no block at all: the header an empty output takes
// goes out alone.
ScanEnd write_header_alone(const ScanEnd& end) {
  Worker& w = workers[0];
  lines_start(w, 0);
  w.end = end;
  write_in_turn(w);
  return w.end;
}

}  // namespace

ScanEnd scan_plain(const Run& run, FilePos size) {
  // Records are counted back from the end; bytes before the first whole one
  // make a record that starts before the file.
  FilePos first = size % kRecordBytes;
  std::int64_t block_bytes = kBlockRecords * kRecordBytes;
  plain = Plain{&run, size, first, (size - first + block_bytes - 1) / block_bytes, ScanEnd{}};
  for (Worker& w : workers) w.lines = LineBlock{w.line_bytes, kWorkerLineBytes, w.ends,
                                                 kBlockRecords, 0, 0, 0};
  progress_start(size - first);
  if (plain.blocks > 0) fetch_start(input_handle, first, size);
  int count = workers_wanted();
  if (count > plain.blocks) count = plain.blocks < 1 ? 1 : static_cast<int>(plain.blocks);
  turns_start(plain.blocks);
  workers_run(count, work);
  fetch_stop();
  // Past the last block: a stop that came meanwhile, else the bytes before
  // the first whole record, else the log's start.
  ScanEnd end = plain.end;
  if (end.kind == ScanEndKind::kLogStart) {
    if (int signal = host().interrupted())
      end = ScanEnd{ScanEndKind::kInterrupt, 0, 0, 0, signal, false, false};
    else if (first != 0)
      end = ScanEnd{ScanEndKind::kBadVersion, 0, first - kRecordBytes, 0, 0, false, false};
    if (plain.blocks == 0) end = write_header_alone(end);
  }
  end.written = block_lines_written();
  return end;
}

}  // namespace ravelog
