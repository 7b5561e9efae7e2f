// --resync oldest first: the walk goes from the end down as ever, and what
// it meets (runs of records, skipped ranges) is kept, the lowest last, in a
// ring of a fixed size; once the walk is done, the ring's contents are
// written from the bottom up: each run's records read again and made into
// lines, each range a console line. A log with more runs and ranges than
// the ring holds is walked again, down to the top of what was written, for
// the next ones up, as often as it takes: memory stays bounded, and the
// walk, the same every time, gives the same records as newest first.
#include <cstring>

#include "app/log_record.h"
#include "app/record_select.h"
#include "app/resync_scan.h"
#include "app/resync_skips.h"
#include "app/run_state.h"
#include "files/file_ops.h"
#include "process/progress.h"

namespace ravelog {
namespace {

struct OldestFirst {
  RunState* state;
  ResyncEvent* ring;
  std::size_t count;     // events in the ring, the newest at (next - 1)
  std::size_t next;      // where the next event goes
  bool overflowed;       // the ring lost its highest events: another walk is due
  std::int64_t taken;    // records the run takes, so far (for -n)
  bool full;             // -n: the N newest are found
};

ResyncEvent& newest_event(OldestFirst& o) {
  return o.ring[(o.next + kResyncRingEvents - 1) % kResyncRingEvents];
}

void push(OldestFirst& o, const ResyncEvent& e) {
  if (o.count == kResyncRingEvents) o.overflowed = true;
  else ++o.count;
  o.ring[o.next] = e;
  o.next = (o.next + 1) % kResyncRingEvents;
}

bool oldest_record(void* context, const unsigned char* record, FilePos start) {
  auto& o = *static_cast<OldestFirst*>(context);
  if (o.count > 0 && !newest_event(o).skip && newest_event(o).lo == start + kRecordBytes)
    newest_event(o).lo = start;
  else
    push(o, ResyncEvent{start, start + kRecordBytes, false});
  const Run& run = o.state->run;
  if (!record_selected(run, record)) return true;
  if (lines_taken(run.newest, ++o.taken).all) {
    o.full = true;
    return false;
  }
  return true;
}

void oldest_skip(void* context, FilePos first, FilePos end) {
  auto& o = *static_cast<OldestFirst*>(context);
  if (o.count > 0 && newest_event(o).skip && newest_event(o).lo == end)
    newest_event(o).lo = first;
  else
    push(o, ResyncEvent{first, end, true});
}

std::int64_t oldest_shown(void* context) {
  return static_cast<OldestFirst*>(context)->state->output.written;
}

// The lines of the records [lo, hi), from the bottom up; false with *end
// set when the scan ends there. The walk read these records whole, so a
// read of them that fails now (a failing disk may fail a read it served
// before) is made again a record at a time: only a record that still
// cannot be read ends the scan, after the lines of those below it.
bool write_run(RunState& state, LineBlock& lines, FilePos lo, FilePos hi, ScanEnd* end) {
  unsigned char* records = state.resync.records;
  for (FilePos at = lo; at < hi;) {
    FilePos count = hi - at < static_cast<FilePos>(kScanBlockBytes) ? hi - at
                                                                       : static_cast<FilePos>(kScanBlockBytes);
    const bool whole =
        file_read_at(input_handle, at, records, static_cast<std::uint32_t>(count)) == count;
    for (FilePos r = 0; r < count; r += kRecordBytes) {
      if (!whole && file_read_at(input_handle, at + r, records + r, kRecordBytes) != kRecordBytes) {
        *end = scan_end_read_failed(at + r);
        return false;
      }
      if (int signal = host().interrupted()) {
        *end = scan_end_interrupted(signal);
        return false;
      }
      if (!block_make_room(state.output, lines, state.run, end)) return false;
      block_add_line(lines, state.run, records + r, at + r);
    }
    at += count;
  }
  return true;
}

}  // namespace

ScanEnd resync_oldest_first(RunState& state, FilePos size) {
  const Run& run = state.run;
  LineBlock lines = resync_line_block(state.resync);
  block_clear(state.output, lines, true);
  if (lines_taken(state.output.wanted, 0).all)
    return resync_end_after(state, lines, scan_end_of(ScanEndKind::kCountReached));
  FilePos floor = 0;  // below it, everything is written
  bool full = false;  // the first walk found the N newest
  for (;;) {
    OldestFirst o{&state, state.resync.ring, 0, 0, false, 0, false};
    resync_walk_start(state.resync, size);
    WalkEnd walked =
        resync_walk(state, size, floor, WalkSink{oldest_record, oldest_skip, oldest_shown, &o});
    if (walked.signal != 0)
      return resync_end_after(state, lines, scan_end_interrupted(walked.signal));
    full = full || o.full;
    // The ring from its lowest event up.
    for (std::size_t n = 0; n < o.count; ++n) {
      const ResyncEvent& e = o.ring[(o.next + kResyncRingEvents - 1 - n) % kResyncRingEvents];
      if (e.skip) {
        resync_skip_up(state, e.lo, e.hi);
        continue;
      }
      // A write that fell short has emptied the block: the end after it
      // writes nothing more.
      ScanEnd end{};
      if (!write_run(state, lines, e.lo, e.hi, &end)) return resync_end_after(state, lines, end);
    }
    if (!o.overflowed || o.count == 0) break;
    floor = o.ring[(o.next + kResyncRingEvents - o.count) % kResyncRingEvents].hi;
    progress_start(state.progress, size, !run.quiet);
  }
  return resync_end_after(state, lines,
                          full ? scan_end_of(ScanEndKind::kCountReached)
                               : scan_end_of(ScanEndKind::kLogStart));
}

}  // namespace ravelog
