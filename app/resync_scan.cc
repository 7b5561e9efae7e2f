#include "app/resync_scan.h"

#include <cstring>

#include "app/log_record.h"
#include "app/resync_search.h"
#include "app/scan_block.h"
#include "app/resync_skips.h"
#include "app/run_state.h"
#include "files/file_ops.h"
#include "process/progress.h"

namespace ravelog {
namespace {

void mark_unreadable(Resync& rs, std::size_t offset, std::size_t count) {
  for (std::size_t n = offset; n < offset + count; ++n)
    rs.marks[n / 64] |= std::uint64_t{1} << n % 64;
  rs.view.marked = true;
}

// The log's bytes [from, to) in the window cannot be read.
void mark_span(Resync& rs, FilePos from, FilePos to) {
  mark_unreadable(rs, static_cast<std::size_t>(from - rs.view.lo),
                  static_cast<std::size_t>(to - from));
}

FilePos unit_start(const Resync& rs, FilePos position) {
  return position - position % rs.view.unit;
}

// How a read of a span into the window went: read whole up to `reached`,
// or failed there, or found nothing more there (the log ends there now).
struct SpanRead {
  FilePos reached;
  bool failed;
  bool ended;
};

// Reads the log's bytes [from, to) into the window; a read that comes back
// short is asked again where it stopped, and one that fails keeps the bytes
// in front of the failure.
SpanRead read_span(Resync& rs, FilePos from, FilePos to) {
  for (FilePos at = from; at < to;) {
    if (file_seek(input_handle, at, 0) != at) return {at, true, false};
    std::uint32_t in_front = 0;
    std::int64_t got = file_read_bytes(input_handle, rs.window + (at - rs.view.lo),
                                       static_cast<std::uint32_t>(to - at), &in_front);
    if (got == 0) return {at, false, true};
    if (got < 0) {
      at += in_front;
      if (at < to) return {at, true, false};
      continue;  // it failed past the span
    }
    at += got;
  }
  return {to, false, false};
}

void read_or_mark(Resync& rs, FilePos from, FilePos to);

// [from, to), with a failure somewhere the host did not say, in two halves
// split at a unit's start, each read as a span of its own.
void read_halves(Resync& rs, FilePos from, FilePos to) {
  FilePos half = (to - from) / 2;
  half -= half % rs.view.unit;
  if (half == 0) half = rs.view.unit;
  if (half >= to - from) {
    read_or_mark(rs, from, to);
    return;
  }
  read_or_mark(rs, from, from + half);
  read_or_mark(rs, from + half, to);
}

// Reads the log's bytes [from, to) into the rs.window, from at a unit's start
// and to at one or at the log's end; what cannot be read is marked, whole
// units of it, so a failing disk costs about a read a unit, not one a byte.
// A read that fails says where (the bytes in front of the failure come with
// it): that unit is read alone, and when it fails too it is marked, and the
// units after it are read one at a time while they fail, as a bad spot is
// often longer, then the rest in one read again. A unit that reads whole
// alone means the host did not say where the read failed: the rest is
// halved until a read of one unit fails. A read that finds nothing more
// means the log ends there now: the rest is gone.
void read_or_mark(Resync& rs, FilePos from, FilePos to) {
  bool by_units = false;  // the unit before failed: the next is read alone
  while (from < to) {
    FilePos stop = by_units && from + rs.view.unit < to ? from + rs.view.unit : to;
    SpanRead read = read_span(rs, from, stop);
    if (read.ended) {
      mark_span(rs, read.reached, to);
      return;
    }
    if (!read.failed) {
      from = stop;
      by_units = false;
      continue;
    }
    FilePos unit = unit_start(rs, read.reached);
    FilePos unit_end = unit + rs.view.unit < to ? unit + rs.view.unit : to;
    if (stop > unit_end) {
      SpanRead alone = read_span(rs, unit, unit_end);
      if (alone.ended) {
        mark_span(rs, alone.reached, to);
        return;
      }
      if (!alone.failed) {
        read_halves(rs, unit_end, to);
        return;
      }
    }
    mark_span(rs, unit, unit_end);
    from = unit_end;
    by_units = true;
  }
}

// Moves the window down the log: its bytes [lo, keep_end) stay (at most
// kResyncKeepBytes), on top of as many of the bytes below as it holds from a
// unit's start on.
void slide_window(Resync& rs, FilePos keep_end) {
  auto kept = static_cast<std::size_t>(keep_end - rs.view.lo);
  FilePos lo = keep_end - static_cast<FilePos>(kResyncWindowBytes);
  lo = lo <= 0 ? 0 : unit_start(rs, lo + rs.view.unit - 1);
  auto fresh = static_cast<std::size_t>(rs.view.lo - lo);
  std::memmove(rs.window + fresh, rs.window, kept);
  if (rs.view.marked) {
    bool kept_marks[kResyncKeepBytes];
    for (std::size_t n = 0; n < kept; ++n) kept_marks[n] = rs.marks[n / 64] >> n % 64 & 1;
    std::memset(rs.marks, 0, sizeof rs.marks);
    rs.view.marked = false;
    for (std::size_t n = 0; n < kept; ++n)
      if (kept_marks[n]) mark_unreadable(rs, fresh + n, 1);
  }
  const FilePos fresh_end = rs.view.lo;
  rs.view.lo = lo;
  rs.view.hi = keep_end;
  read_or_mark(rs, lo, fresh_end);
}

LogBytes window_bytes(const Resync& rs) {
  return {rs.window, rs.view.lo, rs.view.hi, rs.view.marked ? rs.marks : nullptr};
}

// The record at bad_start (in the window) is no record: the largest start p
// below it whose header is plausible, and its predecessor's too when p >= 331
// (so the scan does not lock on a header in a text field), or -1. The window
// slides down the log as far as the search needs; a stop met on the way
// ends the search with -2.
FilePos find_next_record(RunState& state, FilePos bad_start, FilePos size,
                         std::int64_t shown) {
  Resync& rs = state.resync;
  FilePos top = bad_start - 1;
  for (;;) {
    FilePos bottom = rs.view.lo == 0 ? 0 : rs.view.lo + kRecordBytes;
    if (top >= bottom) {
      FilePos found = resync_find(window_bytes(rs), top, bottom);
      if (found >= 0) return found;
      top = bottom - 1;
    }
    if (rs.view.lo == 0) return -1;
    if (host().interrupted()) return -2;
    FilePos keep_end = rs.view.lo + static_cast<FilePos>(kResyncKeepBytes);
    slide_window(rs, keep_end < rs.view.hi ? keep_end : rs.view.hi);
    progress_show(state.progress, size - rs.view.lo, shown);
  }
}

}  // namespace

void resync_walk_start(Resync& rs, FilePos size) {
  if (rs.view.marked) std::memset(rs.marks, 0, sizeof rs.marks);  // a walk before, in this run
  rs.view = ResyncWindow{size, size, false, static_cast<FilePos>(host_read_unit())};
}

WalkEnd resync_walk(RunState& state, FilePos size, FilePos floor, const WalkSink& sink) {
  Resync& rs = state.resync;
  for (FilePos end = size; end > floor;) {
    FilePos start = end - kRecordBytes;
    if (start < 0) {
      sink.skip(sink.context, 0, end);  // no record fits before the first one found
      break;
    }
    if (start < rs.view.lo) {
      slide_window(rs, end);
      progress_show(state.progress, size - rs.view.lo, sink.shown(sink.context));
    }
    if (int signal = host().interrupted()) return {signal, false};
    if (rs.view.marked && log_bytes_unreadable(window_bytes(rs), start, kRecordBytes)) {
      sink.skip(sink.context, start, end);
      end = start;
      continue;
    }
    const unsigned char* record = rs.window + (start - rs.view.lo);
    if (log_version_valid(log_version(record))) {
      if (!sink.record(sink.context, record, start)) return {0, true};
      end = start;
      continue;
    }
    FilePos found = find_next_record(state, start, size, sink.shown(sink.context));
    if (found == -2) return {host().interrupted(), false};
    FilePos resume = found < 0 ? 0 : found + kRecordBytes;
    sink.skip(sink.context, resume, end);
    end = resume;
  }
  return {host().interrupted(), false};
}

LineBlock resync_line_block(Resync& rs) {
  return LineBlock{rs.line_bytes, sizeof rs.line_bytes, rs.line_ends, kResyncLineCount, 0, 0, 0};
}

ScanEnd resync_end_after(RunState& state, LineBlock& lines, const ScanEnd& end) {
  BlockWritten w = block_write(state.output, lines, state.run);
  ScanEnd e = w.whole ? end : block_short_end(w);
  e.written = state.output.written;
  e.skipped = resync_skipped(state.skips);
  return e;
}

namespace {

// Newest first, each record's line goes into the block as the walk meets
// it, and each skipped range to the console's lines.
struct NewestFirst {
  RunState* state;
  LineBlock lines;
  bool ended;   // the walk was stopped: a write fell short, or N were taken
  ScanEnd end;  // then how
};

bool newest_record(void* context, const unsigned char* record, FilePos start) {
  auto& n = *static_cast<NewestFirst*>(context);
  Output& output = n.state->output;
  const Run& run = n.state->run;
  if (!block_make_room(output, n.lines, run, &n.end)) {
    n.ended = true;
    return false;
  }
  block_add_line(n.lines, run, record, start);
  if (lines_taken(output.wanted, static_cast<std::int64_t>(n.lines.lines)).all) {
    n.ended = true;
    n.end = scan_end_of(ScanEndKind::kCountReached);
    return false;
  }
  return true;
}

void newest_skip(void* context, FilePos first, FilePos end) {
  resync_skip(*static_cast<NewestFirst*>(context)->state, first, end);
}

std::int64_t newest_shown(void* context) {
  auto& n = *static_cast<NewestFirst*>(context);
  return n.state->output.written + static_cast<std::int64_t>(n.lines.lines);
}

}  // namespace

ScanEnd resync_scan(RunState& state, FilePos size) {
  const Run& run = state.run;
  resync_skips_start(state.skips);
  progress_start(state.progress, size, !run.quiet);
  if (run.oldest_first) return resync_oldest_first(state, size);
  resync_walk_start(state.resync, size);
  NewestFirst n{&state, resync_line_block(state.resync), false, ScanEnd{}};
  block_clear(state.output, n.lines, true);
  if (lines_taken(state.output.wanted, 0).all)
    return resync_end_after(state, n.lines, scan_end_of(ScanEndKind::kCountReached));
  WalkEnd walked =
      resync_walk(state, size, 0, WalkSink{newest_record, newest_skip, newest_shown, &n});
  if (n.ended) {
    if (n.end.kind == ScanEndKind::kCountReached) return resync_end_after(state, n.lines, n.end);
    n.end.written = state.output.written;
    n.end.skipped = resync_skipped(state.skips);
    return n.end;
  }
  if (walked.signal != 0)
    return resync_end_after(state, n.lines, scan_end_interrupted(walked.signal));
  return resync_end_after(state, n.lines, scan_end_of(ScanEndKind::kLogStart));
}

}  // namespace ravelog
