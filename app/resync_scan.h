// The scan of --resync: the records from the end, as in the plain scan, but
// damage is skipped instead of ending the run. The log's bytes pass through
// a window that slides down the log, with the bytes of it that could not be
// read marked. The window, the line block and oldest first's ring are the
// run's `Resync`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/log_record.h"
#include "app/record_format.h"
#include "app/scan_block.h"
#include "app/scan_end.h"

namespace ravelog {

struct RunState;

// The window holds a block of the log and, at each slide, the lowest two
// records' worth of it stay (a record found and its line still to come, or
// a start whose predecessor lies below).
inline constexpr std::size_t kResyncKeepBytes = 2 * kRecordBytes;
inline constexpr std::size_t kResyncWindowBytes = kScanBlockBytes + kResyncKeepBytes;

// The window holds the log's bytes [lo, hi), and its marks the bytes of it
// that could not be read, when `marked`. A failed read is looked into by
// units of `unit` bytes (host_read_unit), and lo is always at a unit's
// start, so each unit is read into one window whole.
struct ResyncWindow {
  FilePos lo;
  FilePos hi;
  bool marked;
  FilePos unit;
};

// The lines on their way to the output, 1 MiB at a time: about a block of
// records' worth (see kBlockRecords), for the same reasons.
inline constexpr std::size_t kResyncLineBytes = std::size_t{1} << 20;
inline constexpr std::size_t kResyncLineCount = kResyncLineBytes / kMinFormatLineBytes + 1;

// Oldest first, what the walk meets: a run of records [lo, hi), or a
// skipped range; kept in a ring of a fixed size.
struct ResyncEvent {
  FilePos lo;
  FilePos hi;
  bool skip;
};
inline constexpr std::size_t kResyncRingEvents = std::size_t{1} << 15;

struct Resync {
  ResyncWindow view;
  alignas(64) unsigned char window[kResyncWindowBytes];
  std::uint64_t marks[(kResyncWindowBytes + 63) / 64];
  alignas(64) char line_bytes[kResyncLineBytes];
  std::uint32_t line_ends[kResyncLineCount];
  ResyncEvent ring[kResyncRingEvents];
  alignas(64) unsigned char records[kScanBlockBytes];  // oldest first: a run's records read again
};

// Scans the log of that size: a record that cannot be read is skipped and
// the scan goes on before it, and one whose version is bad is skipped with
// the damaged bytes below it, up to the next record found. Returns how it
// ended: at the log's start (saying whether anything was skipped), at a
// stop, or at a write the output did not take whole.
ScanEnd resync_scan(RunState& state, FilePos size);

// --- The walk, for the two orders (oldest first: app/resync_oldest.cc) ---

// What the walk hands on, as it meets it from the end down: a record whose
// version is good (false from it stops the walk), a range of bytes skipped,
// and asks how many lines to show as done.
struct WalkSink {
  bool (*record)(void* context, const unsigned char* record, FilePos start);
  void (*skip)(void* context, FilePos first, FilePos end);
  std::int64_t (*shown)(void* context);
  void* context;
};

// How a walk ended: at a stop signal (its signal), stopped by its sink, or
// at its floor or the log's start (neither).
struct WalkEnd {
  int signal;
  bool stopped;
};

// A fresh walk over a log of that size; the window starts empty.
void resync_walk_start(Resync& resync, FilePos size);
// Walks the log from its end down to floor (a place the walk comes to, as a
// walk before it found), handing each record and skipped range to sink.
// The same log gives the same walk every time.
WalkEnd resync_walk(RunState& state, FilePos size, FilePos floor, const WalkSink& sink);

// The line block --resync writes through (one, for the whole run).
LineBlock resync_line_block(Resync& resync);
// end, once the lines in the block have gone (a write that falls short
// ends the scan there instead), with the lines written and whether bytes
// were skipped.
ScanEnd resync_end_after(RunState& state, LineBlock& lines, const ScanEnd& end);

// --resync oldest first: the records and skipped ranges of the walk in the
// other order.
ScanEnd resync_oldest_first(RunState& state, FilePos size);

}  // namespace ravelog
