#include "app/scan_plain.h"

#include "app/log_record.h"
#include "app/record_format.h"
#include "app/record_select.h"
#include "app/run_state.h"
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

constexpr FilePos kBlockBytes = kBlockRecords * kRecordBytes;

FilePos block_end(const PlainScan& plain, std::int64_t k) {
  if (plain.forward) {
    FilePos end = plain.first + (k + 1) * kBlockBytes;
    return end > plain.size ? plain.size : end;
  }
  return plain.size - k * kBlockBytes;
}

FilePos block_start(const PlainScan& plain, std::int64_t k) {
  if (plain.forward) return plain.first + k * kBlockBytes;
  FilePos start = block_end(plain, k) - kBlockBytes;
  return start < plain.first ? plain.first : start;
}

// Reads count bytes at position through the handle's own position, which
// moves and records a failure (only in a block's turn); false when the read
// fails or comes back short (the log shrank since its size was taken).
bool read_moving(FilePos position, unsigned char* buffer, std::uint32_t count) {
  if (file_seek(input_handle, position, 0) != position) return false;
  return file_read_bytes(input_handle, buffer, count) == count;
}

bool ended(const PlainWorker& w) { return w.end.kind != ScanEndKind::kLogStart; }

// The record at start (its bytes in memory) becomes the worker's next line,
// or ends the block (false, and w.end says why): an interrupt looked at
// first, then the version.
bool take_record(const PlainScan& plain, PlainWorker& w, const unsigned char* record,
                 FilePos start) {
  if (int signal = host().interrupted()) {
    w.end = scan_end_interrupted(signal);
    return false;
  }
  std::int16_t version = log_version(record);
  if (!log_version_valid(version)) {
    w.end = scan_end_bad_version(start, version);
    return false;
  }
  block_add_line(w.lines, *plain.run, record, start);
  return true;
}

// The lines of the block's records in memory, in the scan's order.
void take_block(const PlainScan& plain, PlainWorker& w, FilePos first, std::uint32_t bytes) {
  if (plain.forward) {
    for (std::uint32_t at = 0; at != bytes; at += kRecordBytes)
      if (!take_record(plain, w, w.records + at, first + at)) return;
    return;
  }
  for (std::uint32_t at = bytes; at != 0; at -= kRecordBytes)
    if (!take_record(plain, w, w.records + at - kRecordBytes, first + at - kRecordBytes)) return;
}

// A fresh line block for block k; block 0 is the first the output takes.
void lines_start(const RunState& state, PlainWorker& w, std::int64_t k) {
  block_clear(state.output, w.lines, k == 0);
  w.end = ScanEnd{};
}

// In the block's turn, after its read failed: the block read again a record
// at a time from its end, each record to its place among the block's bytes,
// so every record after a damaged spot is still translated before the scan
// ends there.
void take_block_by_records(const RunState& state, PlainWorker& w, std::int64_t k, FilePos first,
                           FilePos end) {
  const PlainScan& plain = state.plain;
  lines_start(state, w, k);
  const FilePos step = plain.forward ? kRecordBytes : -kRecordBytes;
  for (FilePos start = plain.forward ? first : end - kRecordBytes; start >= first && start < end;
       start += step) {
    unsigned char* record = w.records + (start - first);
    if (!read_moving(start, record, kRecordBytes)) {
      w.end = scan_end_read_failed(start);
      return;
    }
    if (!take_record(plain, w, record, start)) return;
  }
}

// Newest first, the start of the record of the block (its bytes in memory,
// first up to top) whose selection makes the count'th line the run takes
// from top down; top when none is wanted. Those records were read whole, or
// the block's lines would not have held that many.
FilePos nth_taken_start(const PlainScan& plain, const PlainWorker& w, FilePos first, FilePos top,
                        std::int64_t count) {
  FilePos start = top;
  while (count > 0 && start - kRecordBytes >= first) {
    start -= kRecordBytes;
    if (record_selected(*plain.run, w.records + (start - first))) --count;
  }
  return start;
}

// In the block's turn: its lines to the output; a write that fell short
// ends the block there.
void write_in_turn(RunState& state, PlainWorker& w, FilePos first, FilePos top) {
  PlainScan& plain = state.plain;
  BlockWritten written = block_write(state.output, w.lines, *plain.run);
  // The lines asked for are all written: whatever ended the block after
  // them was not met.
  if (written.full) {
    w.end = scan_end_of(ScanEndKind::kCountReached);
    if (!plain.forward) {
      plain.count_start =
          nth_taken_start(plain, w, first, top, static_cast<std::int64_t>(written.taken));
    }
  }
  if (!written.whole) w.end = block_short_end(written);
}

// One worker: blocks taken, read and made into lines until none is left,
// each written in its turn.
void work(void* context, int index) {
  RunState& state = *static_cast<RunState*>(context);
  PlainScan& plain = state.plain;
  PlainWorker& w = plain.workers[index];
  for (;;) {
    std::int64_t k = turns_take(state.turns);
    if (k < 0) return;
    FilePos first = block_start(plain, k);
    FilePos end = block_end(plain, k);
    auto bytes = static_cast<std::uint32_t>(end - first);
    // 0: fetched, else the read is timed
    std::int64_t own_read = fetch_wait(state.fetch, first);
    lines_start(state, w, k);
    bool whole = file_read_at(input_handle, first, w.records, bytes) == bytes;
    if (whole) {
      fetch_timed(state.fetch, own_read, bytes);
      take_block(plain, w, first, bytes);
    }
    if (!turns_wait(state.turns, k)) return;
    if (!whole) take_block_by_records(state, w, k, first, end);
    write_in_turn(state, w, first, end);
    if (ended(w)) {
      plain.end = w.end;
      turns_stop(state.turns);
      fetch_end(state.fetch);  // the workers still waiting for it read their blocks now
      return;
    }
    progress_show(state.progress, plain.forward ? end - plain.first : plain.size - first,
                  state.output.written);
    turns_pass(state.turns, k);
  }
}

// The end of a log with no block at all: the header an empty output takes
// goes out alone.
ScanEnd write_header_alone(RunState& state, const ScanEnd& end) {
  PlainWorker& w = state.plain.workers[0];
  lines_start(state, w, 0);
  w.end = end;
  write_in_turn(state, w, state.plain.size, state.plain.size);
  return w.end;
}

// The blocks of whole records from bottom to top in the scan's order, with
// the workers; how they ended (kLogStart: every block went).
ScanEnd scan_blocks(RunState& state, const Run& run, FilePos bottom, FilePos top,
                    bool forward) {
  PlainScan& plain = state.plain;
  plain.run = &run;
  plain.size = top;
  plain.first = bottom;
  plain.blocks = (top - bottom + kBlockBytes - 1) / kBlockBytes;
  plain.forward = forward;
  plain.end = ScanEnd{};
  plain.count_start = top;
  for (PlainWorker& w : plain.workers)
    w.lines = LineBlock{w.line_bytes, kPlainWorkerLineBytes, w.ends, kBlockRecords, 0, 0, 0};
  progress_start(state.progress, top - bottom, !run.quiet);
  // Oldest first the log has just been read from the end down, and reads
  // upwards are the ones the system reads ahead for by itself.
  if (plain.blocks > 0 && !forward) fetch_start(state.fetch, input_handle, bottom, top);
  int count = workers_wanted();
  if (count > plain.blocks) count = plain.blocks < 1 ? 1 : static_cast<int>(plain.blocks);
  turns_start(state.turns, plain.blocks);
  workers_run(state.turns, count, work, &state);
  fetch_stop(state.fetch);
  return plain.end;
}

// The end of the scan past its last block: a stop that came meanwhile, else
// the bytes before the first whole record, else the log's start.
ScanEnd end_past_blocks(FilePos first) {
  if (int signal = host().interrupted())
    return scan_end_interrupted(signal);
  if (first != 0)
    return scan_end_bad_version(first - kRecordBytes, 0);
  return ScanEnd{};
}

// Where the records of a newest-first run start, found from the end as
// that run finds its end (a bad version, a record that cannot be read, a
// partial first record, the N newest records taken), and that end.
struct Extent {
  FilePos bottom;
  ScanEnd end;
};

Extent newest_first_extent(RunState& state, FilePos size) {
  Run counting = state.run;
  counting.check = true;  // the lines are only counted
  counting.oldest_first = false;
  block_pass_start(state.output, counting);
  FilePos first = size % kRecordBytes;
  ScanEnd end = scan_blocks(state, counting, first, size, false);
  if (end.kind == ScanEndKind::kLogStart) end = end_past_blocks(first);
  switch (end.kind) {
    case ScanEndKind::kBadVersion:
    case ScanEndKind::kReadFailed:
      return {end.position + kRecordBytes, end};
    case ScanEndKind::kCountReached:
      return {state.plain.count_start, end};
    default:
      return {first, end};
  }
}

}  // namespace

ScanEnd scan_plain(RunState& state, FilePos size) {
  const Run& run = state.run;
  ScanEnd end;
  if (run.oldest_first) {
    Extent extent = newest_first_extent(state, size);
    if (extent.end.kind == ScanEndKind::kInterrupt) {
      extent.end.written = 0;
      return extent.end;
    }
    // The same records, written from the bottom up; the run ends as the
    // newest-first run ends, unless the writing ends it first.
    block_pass_start(state.output, run);
    end = scan_blocks(state, run, extent.bottom, size, true);
    if (end.kind == ScanEndKind::kLogStart || end.kind == ScanEndKind::kCountReached) {
      end = extent.end;
      if (int signal = host().interrupted())
        end = scan_end_interrupted(signal);
    }
    if (state.plain.blocks == 0) end = write_header_alone(state, end);
  } else {
    // Records are counted back from the end; bytes before the first whole
    // one make a record that starts before the file.
    FilePos first = size % kRecordBytes;
    end = scan_blocks(state, run, first, size, false);
    if (end.kind == ScanEndKind::kLogStart) {
      end = end_past_blocks(first);
      if (state.plain.blocks == 0) end = write_header_alone(state, end);
    }
  }
  end.written = state.output.written;
  return end;
}

}  // namespace ravelog
