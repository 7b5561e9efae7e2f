// The plain scan: the log cut into blocks of whole records counted back from
// its end, read and made into lines by workers at once, each block's lines
// written in its turn, so the output and every end are what they are with
// one worker. The workers' blocks and the scan's extent are the run's
// `PlainScan`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/log_record.h"
#include "app/record_format.h"
#include "app/scan_block.h"
#include "app/scan_end.h"
#include "app/scan_turns.h"

namespace ravelog {

struct RunState;

// Room for the lines of a whole block, every one of them the longest.
inline constexpr std::size_t kPlainWorkerLineBytes =
    static_cast<std::size_t>(kBlockRecords) * kMaxFormatLineBytes;

// A worker's block: its records as read, and their lines.
struct PlainWorker {
  alignas(64) unsigned char records[kScanBlockBytes];
  alignas(64) char line_bytes[kPlainWorkerLineBytes];
  std::uint32_t ends[kBlockRecords];
  LineBlock lines;
  ScanEnd end;  // what ended the block, if anything (kLogStart: nothing)
};

// The workers, the scan's extent and, once it has ended, where and why.
// Newest first, block 0 is the one at the top (the log's end) and the
// records of a block go from its end down; oldest first, block 0 is the one
// at the bottom and they go up.
struct PlainScan {
  PlainWorker workers[kMaxWorkers];
  const Run* run;  // the pass's: the run's, or one that only counts
  FilePos size;    // the top: the end of the newest record
  FilePos first;   // the bottom: the start of the oldest whole record scanned
  std::int64_t blocks;
  bool forward;
  ScanEnd end;
  // Newest first, where the lines asked for (-n) were all taken: the start
  // of the record whose line was the last one wanted.
  FilePos count_start;
};

// Scans the log of that size from its last record to its first; returns
// how it ended: at the log's start, at a bad version (a record before the
// file's start when the log is not whole records), a stop, a read that
// failed or a write the output did not take whole.
ScanEnd scan_plain(RunState& state, FilePos size);

}  // namespace ravelog
