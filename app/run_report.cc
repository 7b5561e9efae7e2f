#include "app/run_report.h"

#include <cstdio>
#include <cstring>

#include "app/output_anew.h"
#include "app/record_moment.h"
#include "app/run_state.h"
#include "app/scan_end.h"
#include "files/file_create.h"
#include "files/file_exists.h"
#include "files/file_ops.h"
#include "format/json_name.h"
#include "process/command_line.h"
#include "process/console.h"

namespace ravelog {
namespace {

void flush(Report& r) {
  if (r.text_length != 0 && !r.failed &&
      file_write_bytes(r.file, r.text, static_cast<std::uint32_t>(r.text_length)) !=
          static_cast<std::int64_t>(r.text_length))
    r.failed = true;
  r.text_length = 0;
}

void put(Report& r, const char* bytes, std::size_t count) {
  while (count > 0) {
    if (r.text_length == sizeof r.text) flush(r);
    const std::size_t room = sizeof r.text - r.text_length;
    const std::size_t n = room < count ? room : count;
    std::memcpy(r.text + r.text_length, bytes, n);
    r.text_length += n;
    bytes += n;
    count -= n;
  }
}

void put(Report& r, const char* s) { put(r, s, std::strlen(s)); }

void put_number(Report& r, std::int64_t v) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
  put(r, digits);
}

// A name as a JSON string (see json_name).
void put_string(Report& r, const char* s) {
  char quoted[kJsonNameBytes];
  put(r, quoted, json_name(s, quoted));
}

void put_key(Report& r, const char* key) {
  put(r, r.first_key ? "{\n  \"" : ",\n  \"");
  r.first_key = false;
  put(r, key);
  put(r, "\": ");
}

void put_bool(Report& r, bool b) { put(r, b ? "true" : "false"); }

// A moment of the window (its key) as "YYYY-MM-DDTHH:MM:SS".
void put_moment(Report& r, std::int64_t key) {
  char moment[48];
  const MomentParts m = moment_parts(key);
  std::snprintf(moment, sizeof moment, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", m.year, m.month,
                m.day, m.hour, m.minute, m.second);
  put(r, moment);
}

void put_range(Report& r, const ReportRange& range) {
  put(r, r.first_range ? "\n    {\"start\": " : ",\n    {\"start\": ");
  r.first_range = false;
  put_number(r, range.first);
  put(r, ", \"end\": ");
  put_number(r, range.end - 1);
  put(r, ", \"bytes\": ");
  put_number(r, range.end - range.first);
  put(r, "}");
}

// The skipped ranges, lowest first. Newest first they were found from the
// end down, so those in memory, found last, come first, then the batches
// from the last one back, each turned round; oldest first (with --resync)
// they came lowest first, and go as they came.
void put_ranges(Report& r) {
  put(r, "[");
  r.first_range = true;
  const bool up = r.run->oldest_first;
  if (!up) {
    for (std::size_t i = r.held; i-- > 0;) put_range(r, r.ranges[i]);
  }
  for (std::int64_t n = 0; n < r.batches; ++n) {
    std::int64_t batch = up ? n : r.batches - 1 - n;
    if (file_read_at(r.spill, batch * static_cast<FilePos>(sizeof r.spilled), r.spilled,
                     sizeof r.spilled) != static_cast<std::int64_t>(sizeof r.spilled)) {
      r.failed = true;
      break;
    }
    if (up) {
      for (std::size_t i = 0; i < kReportHeldRanges; ++i) put_range(r, r.spilled[i]);
    } else {
      for (std::size_t i = kReportHeldRanges; i-- > 0;) put_range(r, r.spilled[i]);
    }
  }
  if (up) {
    for (std::size_t i = 0; i < r.held; ++i) put_range(r, r.ranges[i]);
  }
  put(r, r.first_range ? "]" : "\n  ]");
}

void put_report(Report& r, std::int64_t exit_status, int signal) {
  const Run& run = *r.run;
  const ScanEnd& end = r.end;
  r.text_length = 0;
  r.first_key = true;
  put_key(r, "input");
  put_string(r, arg_pointer(run.input_word));
  put_key(r, "input_bytes");
  if (r.input_bytes >= 0) put_number(r, r.input_bytes); else put(r, "null");
  put_key(r, "output");
  if (run.check) put(r, "null"); else put_string(r, arg_pointer(run.output_word));
  put_key(r, "format");
  put_string(r, record_format_name(run.format));
  put_key(r, "order");
  put(r, run.oldest_first ? "\"oldest_first\"" : "\"newest_first\"");
  put_key(r, "resync");
  put_bool(r, run.resync);
  put_key(r, "check");
  put_bool(r, run.check);
  // The driver stands 0 and the largest moment for a side not asked for.
  put_key(r, "since");
  if (run.window && run.since > 0) put_moment(r, run.since); else put(r, "null");
  put_key(r, "until");
  if (run.window && run.until <= kLastMomentKey) put_moment(r, run.until); else put(r, "null");
  put_key(r, "newest");
  if (run.newest >= 0) put_number(r, run.newest); else put(r, "null");
  put_key(r, "records_read");
  put_number(r, r.records_read);
  put_key(r, "records_written");
  put_number(r, end.written);
  put_key(r, "skipped");
  put_ranges(r);
  put_key(r, "end");
  put_string(r, scan_end_name(end.kind));
  put_key(r, "bad_version_offset");
  if (end.kind == ScanEndKind::kBadVersion) put_number(r, end.position); else put(r, "null");
  put_key(r, "bad_version");
  if (end.kind == ScanEndKind::kBadVersion) put_number(r, end.version); else put(r, "null");
  put_key(r, "read_failed_offset");
  if (end.kind == ScanEndKind::kReadFailed) put_number(r, end.position); else put(r, "null");
  put_key(r, "signal");
  if (signal != 0) put_number(r, signal); else put(r, "null");
  put_key(r, "exit_code");
  put_number(r, exit_status);
  put(r, "\n}\n");
  flush(r);
}

// FILE is refused when it is the input or the output: open through h,
// closed then.
RunEnd refuse_input_or_output(const RunState& state, FileHandle h) {
  const bool input = file_same(h, input_handle);
  const FileHandle named = anew_named_output(state.anew);
  const bool output = named != -1 && file_same(h, named);
  if (!input && !output) return kRunGoing;
  if (h != kStandardOutput) file_close(h);
  if (input) return run_failed(2, "Could not open/create report file: it is the input file");
  return run_failed(2, "Could not open/create report file: it is the output file");
}

// A FILE that is a stream (a FIFO, a character device, a socket) is
// written into, as an output so named is; "-" and a name of standard
// output's own stream are standard output. *h the handle, or -1 when FILE
// is no stream (a block device is refused).
RunEnd stream_open(const Report& report, FileHandle* h) {
  *h = -1;
  if (std::strcmp(report.path, "-") == 0 || file_names_standard_output(report.path)) {
    *h = kStandardOutput;
    return kRunGoing;
  }
  if (file_exists(report.target, kAttrSystem) == 0) return kRunGoing;
  const FileHandle opened = file_open(report.target, 0x41);
  if (opened == -1) {
    if (const int signal = host().interrupted())
      return run_scan_ended(scan_end_interrupted(signal));
    return run_failed(2, "Could not open/create report file");
  }
  if (!file_streams(opened)) {
    file_close(opened);
    return run_failed(2, "Could not open/create report file");
  }
  *h = opened;
  return kRunGoing;
}

// The report under way from now on, into file (a stream when streams).
void report_begin(Report& report, const Run& run, FilePos size, FileHandle file, bool streams,
                  FileHandle old) {
  report.open = true;
  report.ended = false;
  report.failed = false;
  report.run = &run;
  report.input_bytes = size;
  report.end = ScanEnd{};
  report.records_read = 0;
  report.file = file;
  report.streams = streams;
  report.old = old;
  report.spill = -1;
  report.batches = 0;
  report.held = 0;
}

}  // namespace

RunEnd report_open(RunState& state) {
  const Run& run = state.run;
  Report& report = state.report;
  if (run.report == nullptr) return kRunGoing;
  std::snprintf(report.path, sizeof report.path, "%s", run.report);
  if (!file_follow(report.path, report.target, sizeof report.target))
    std::snprintf(report.target, sizeof report.target, "%s", report.path);
  FilePos size = file_seek(input_handle, 0, 2);
  file_seek_start(input_handle);
  // FILE is put in its place only at the end, so the input or output it may
  // name is refused now, as an output that is the input is.
  FileHandle old = -1;
  if (file_exists(report.target, 0) != 0) {
    old = file_open(report.target, 0x40);
    if (old == -1) return run_failed(2, "Could not open/create report file");
    if (RunEnd end = refuse_input_or_output(state, old); run_ended(end)) return end;
  } else if (file_last_error() == kErrAmbiguousName) {
    return run_failed(2, "Could not open/create report file: the name matches more than one file");
  } else {
    FileHandle stream = -1;
    if (RunEnd end = stream_open(report, &stream); run_ended(end)) return end;
    if (stream != -1) {
      if (RunEnd end = refuse_input_or_output(state, stream); run_ended(end)) return end;
      report_begin(report, run, size, stream, true, -1);
      return kRunGoing;
    }
  }
  if (!file_name_of_run(report.temp_path, sizeof report.temp_path, report.target, ".tmp") ||
      !file_name_of_run(report.spill_path, sizeof report.spill_path, report.target, ".ranges"))
    return run_failed(2, "Could not open/create report file");
  file_sweep_runs(report.target, ".tmp");
  file_sweep_runs(report.target, ".ranges");
  FileHandle file = file_create(report.temp_path, 0);
  if (file == -1) return run_failed(2, "Could not open/create report file");
  // The report takes FILE's place as FILE's owner's, or not at all.
  if (old != -1 && host().adopt(file, old) != kErrNone) {
    file_close(file);
    host().remove(report.temp_path);
    return run_failed(2, "Could not open/create report file: its owner and group cannot be kept");
  }
  report_begin(report, run, size, file, false, old);
  return kRunGoing;
}

void report_skip(Report& report, FilePos first, FilePos end) {
  if (!report.open) return;
  if (report.held == kReportHeldRanges) {
    if (report.spill == -1 && !report.failed) {
      // A stream's folder may take no file (a process substitution's
      // /dev/fd): its ranges go to the temporary folder.
      char folder[kArgBytes];
      report.spill = report.streams ? file_temp(folder, sizeof folder)
                                    : file_create(report.spill_path, 0);
      if (report.spill == -1) report.failed = true;
    }
    if (!report.failed && file_write_bytes(report.spill, report.ranges, sizeof report.ranges) !=
                              static_cast<std::int64_t>(sizeof report.ranges))
      report.failed = true;
    ++report.batches;
    report.held = 0;
  }
  report.ranges[report.held++] = ReportRange{first, end};
}

void report_end(Report& report, const ScanEnd& end, std::int64_t records_read) {
  report.end = end;
  report.records_read = records_read;
  report.ended = true;
}

// A report in a file of its own takes FILE's place once its bytes are on
// the disk, with FILE's owner, group and mode; one into a stream is there
// as it goes.
void report_finish(Report& report, std::int64_t exit_status, int signal) {
  if (!report.open) return;
  report.open = false;
  if (report.ended) put_report(report, exit_status, signal);
  if (report.spill != -1) {
    file_close(report.spill);
    if (!report.streams) host().remove(report.spill_path);
  }
  if (report.streams) {
    if (report.file != kStandardOutput && file_close(report.file) != 1) report.failed = true;
    if (report.ended && report.failed) con_write_line("Could not write report file");
    return;
  }
  if (report.ended && !report.failed) {
    // The old file is closed by the replace, whatever it answers.
    const bool placed =
        host().replace(report.file, report.temp_path, report.target, report.old, -1) == kErrNone;
    file_close(report.file);
    if (placed) return;
  } else {
    file_close(report.file);
    if (report.old != -1) file_close(report.old);
  }
  host().remove(report.temp_path);
  if (report.ended) con_write_line("Could not write report file");
}

}  // namespace ravelog
