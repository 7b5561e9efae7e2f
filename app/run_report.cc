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

// A report's own name, the file it leads to (its links followed), and the
// two files beside that: the report on its way (FILE.PID@HOST.tmp) and the
// skipped ranges past those held in memory (FILE.PID@HOST.ranges). The
// process and the machine keep two runs apart and say whose a file left by
// a killed run is, so the next run removes it; both are made new, never
// emptied. Room for a name, the run's process and its machine's name (up
// to 255 bytes) beside it.
constexpr std::size_t kNameBytes = kFollowedNameBytes + 300;
char report_path[kArgBytes];
char report_target[kFollowedNameBytes];
char temp_path[kNameBytes];
char spill_path[kNameBytes];

struct Range {
  FilePos first;
  FilePos end;
};

// The ranges come from the end of the log downwards and the report lists
// them upwards: a log damaged all through can have millions, so those that
// do not fit in memory go to the ranges file a whole batch at a time, and
// at the end the batches are read back from the last one to the first,
// each turned round.
constexpr std::size_t kHeldRanges = 4096;
Range ranges[kHeldRanges];
// A batch read back from the ranges file (those in memory stay as they are).
Range spilled[kHeldRanges];

struct Report {
  bool open;            // a report is under way: its file is made
  bool ended;           // its end is told
  bool failed;          // a write or read of its files failed: it cannot be whole
  Run run;
  FilePos input_bytes;  // the input's size, or -1 where it has none
  ScanEnd end;
  std::int64_t records_read;
  FileHandle file;
  bool streams;         // file is the stream FILE names (or standard output): written into
  FileHandle old;       // FILE as it was, whose place the report takes, or -1 for none
  FileHandle spill;     // the ranges file, or -1 until one is needed
  std::int64_t batches; // whole batches in the ranges file
  std::size_t held;     // ranges in memory, after those in the file
};

Report report{false, false, false, {}, -1, {}, 0, -1, false, -1, -1, 0, 0};

// The report's bytes on their way to its file.
char text[64 * 1024];
std::size_t text_length;

void flush() {
  if (text_length != 0 && !report.failed &&
      file_write_bytes(report.file, text, static_cast<std::uint32_t>(text_length)) !=
          static_cast<std::int64_t>(text_length))
    report.failed = true;
  text_length = 0;
}

void put(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (text_length == sizeof text) flush();
    std::size_t n = sizeof text - text_length < count ? sizeof text - text_length : count;
    std::memcpy(text + text_length, bytes, n);
    text_length += n;
    bytes += n;
    count -= n;
  }
}

void put(const char* s) { put(s, std::strlen(s)); }

void put_number(std::int64_t v) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
  put(digits);
}

// A name as a JSON string (see json_name).
void put_string(const char* s) {
  char quoted[kJsonNameBytes];
  put(quoted, json_name(s, quoted));
}

bool first_key;

void put_key(const char* key) {
  put(first_key ? "{\n  \"" : ",\n  \"");
  first_key = false;
  put(key);
  put("\": ");
}

void put_bool(bool b) { put(b ? "true" : "false"); }

// A moment of the window (its key) as "YYYY-MM-DDTHH:MM:SS".
void put_moment(std::int64_t key) {
  char moment[48];
  const MomentParts m = moment_parts(key);
  std::snprintf(moment, sizeof moment, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", m.year, m.month,
                m.day, m.hour, m.minute, m.second);
  put(moment);
}

bool first_range;

void put_range(const Range& r) {
  put(first_range ? "\n    {\"start\": " : ",\n    {\"start\": ");
  first_range = false;
  put_number(r.first);
  put(", \"end\": ");
  put_number(r.end - 1);
  put(", \"bytes\": ");
  put_number(r.end - r.first);
  put("}");
}

// The skipped ranges, lowest first. Newest first they were found from the
// end down, so those in memory, found last, come first, then the batches
// from the last one back, each turned round; oldest first (with --resync)
// they came lowest first, and go as they came.
void put_ranges() {
  put("[");
  first_range = true;
  const bool up = report.run.oldest_first;
  if (!up) {
    for (std::size_t i = report.held; i-- > 0;) put_range(ranges[i]);
  }
  for (std::int64_t n = 0; n < report.batches; ++n) {
    std::int64_t batch = up ? n : report.batches - 1 - n;
    if (file_read_at(report.spill, batch * static_cast<FilePos>(sizeof spilled), spilled,
                     sizeof spilled) != static_cast<std::int64_t>(sizeof spilled)) {
      report.failed = true;
      break;
    }
    if (up) {
      for (std::size_t i = 0; i < kHeldRanges; ++i) put_range(spilled[i]);
    } else {
      for (std::size_t i = kHeldRanges; i-- > 0;) put_range(spilled[i]);
    }
  }
  if (up) {
    for (std::size_t i = 0; i < report.held; ++i) put_range(ranges[i]);
  }
  put(first_range ? "]" : "\n  ]");
}

void put_report(std::int64_t exit_status, int signal) {
  const Run& run = report.run;
  const ScanEnd& end = report.end;
  text_length = 0;
  first_key = true;
  put_key("input");
  put_string(arg_pointer(run.input_word));
  put_key("input_bytes");
  if (report.input_bytes >= 0) put_number(report.input_bytes); else put("null");
  put_key("output");
  if (run.check) put("null"); else put_string(arg_pointer(run.output_word));
  put_key("format");
  put_string(record_format_name(run.format));
  put_key("order");
  put(run.oldest_first ? "\"oldest_first\"" : "\"newest_first\"");
  put_key("resync");
  put_bool(run.resync);
  put_key("check");
  put_bool(run.check);
  // The driver stands 0 and the largest moment for a side not asked for.
  put_key("since");
  if (run.window && run.since > 0) put_moment(run.since); else put("null");
  put_key("until");
  if (run.window && run.until <= kLastMomentKey) put_moment(run.until); else put("null");
  put_key("newest");
  if (run.newest >= 0) put_number(run.newest); else put("null");
  put_key("records_read");
  put_number(report.records_read);
  put_key("records_written");
  put_number(end.written);
  put_key("skipped");
  put_ranges();
  put_key("end");
  put_string(scan_end_name(end.kind));
  put_key("bad_version_offset");
  if (end.kind == ScanEndKind::kBadVersion) put_number(end.position); else put("null");
  put_key("bad_version");
  if (end.kind == ScanEndKind::kBadVersion) put_number(end.version); else put("null");
  put_key("read_failed_offset");
  if (end.kind == ScanEndKind::kReadFailed) put_number(end.position); else put("null");
  put_key("signal");
  if (signal != 0) put_number(signal); else put("null");
  put_key("exit_code");
  put_number(exit_status);
  put("\n}\n");
  flush();
}

// FILE is refused when it is the input or the output: open through h,
// closed then.
void refuse_input_or_output(const RunState& state, FileHandle h) {
  const bool input = file_same(h, input_handle);
  const FileHandle named = anew_named_output(state.anew);
  const bool output = named != -1 && file_same(h, named);
  if (!input && !output) return;
  if (h != kStandardOutput) file_close(h);
  if (input) fatal_exit(2, "Could not open/create report file: it is the input file");
  fatal_exit(2, "Could not open/create report file: it is the output file");
}

// A FILE that is a stream (a FIFO, a character device, a socket) is
// written into, as an output so named is; "-" and a name of standard
// output's own stream are standard output. The handle, or -1 when FILE is
// no stream (a block device is refused).
FileHandle stream_open(RunState& state) {
  if (std::strcmp(report_path, "-") == 0 || file_names_standard_output(report_path))
    return kStandardOutput;
  if (file_exists(report_target, kAttrSystem) == 0) return -1;
  FileHandle h = file_open(report_target, 0x41);
  if (h == -1) {
    if (const int signal = host().interrupted()) scan_end_report(state, scan_end_interrupted(signal));
    fatal_exit(2, "Could not open/create report file");
  }
  if (!file_streams(h)) {
    file_close(h);
    fatal_exit(2, "Could not open/create report file");
  }
  return h;
}

}  // namespace

void report_open(RunState& state) {
  const Run& run = state.run;
  if (run.report == nullptr) return;
  std::snprintf(report_path, sizeof report_path, "%s", run.report);
  if (!file_follow(report_path, report_target, sizeof report_target))
    std::snprintf(report_target, sizeof report_target, "%s", report_path);
  FilePos size = file_seek(input_handle, 0, 2);
  file_seek_start(input_handle);
  // FILE is put in its place only at the end, so the input or output it may
  // name is refused now, as an output that is the input is.
  FileHandle old = -1;
  if (file_exists(report_target, 0) != 0) {
    old = file_open(report_target, 0x40);
    if (old == -1) fatal_exit(2, "Could not open/create report file");
    refuse_input_or_output(state, old);
  } else if (file_last_error() == kErrAmbiguousName) {
    fatal_exit(2, "Could not open/create report file: the name matches more than one file");
  } else if (FileHandle stream = stream_open(state); stream != -1) {
    refuse_input_or_output(state, stream);
    report = Report{true, false, false, run, size, {}, 0, stream, true, -1, -1, 0, 0};
    return;
  }
  if (!file_name_of_run(temp_path, sizeof temp_path, report_target, ".tmp") ||
      !file_name_of_run(spill_path, sizeof spill_path, report_target, ".ranges"))
    fatal_exit(2, "Could not open/create report file");
  file_sweep_runs(report_target, ".tmp");
  file_sweep_runs(report_target, ".ranges");
  FileHandle file = file_create(temp_path, 0);
  if (file == -1) fatal_exit(2, "Could not open/create report file");
  // The report takes FILE's place as FILE's owner's, or not at all.
  if (old != -1 && host().adopt(file, old) != kErrNone) {
    file_close(file);
    host().remove(temp_path);
    fatal_exit(2, "Could not open/create report file: its owner and group cannot be kept");
  }
  report = Report{true, false, false, run, size, {}, 0, file, false, old, -1, 0, 0};
}

void report_skip(FilePos first, FilePos end) {
  if (!report.open) return;
  if (report.held == kHeldRanges) {
    if (report.spill == -1 && !report.failed) {
      // A stream's folder may take no file (a process substitution's
      // /dev/fd): its ranges go to the temporary folder.
      char folder[kArgBytes];
      report.spill = report.streams ? file_temp(folder, sizeof folder) : file_create(spill_path, 0);
      if (report.spill == -1) report.failed = true;
    }
    if (!report.failed && file_write_bytes(report.spill, ranges, sizeof ranges) !=
                              static_cast<std::int64_t>(sizeof ranges))
      report.failed = true;
    ++report.batches;
    report.held = 0;
  }
  ranges[report.held++] = Range{first, end};
}

void report_end(const ScanEnd& end, std::int64_t records_read) {
  report.end = end;
  report.records_read = records_read;
  report.ended = true;
}

// A report in a file of its own takes FILE's place once its bytes are on
// the disk, with FILE's owner, group and mode; one into a stream is there
// as it goes.
void report_finish(std::int64_t exit_status, int signal) {
  if (!report.open) return;
  report.open = false;
  if (report.ended) put_report(exit_status, signal);
  if (report.spill != -1) {
    file_close(report.spill);
    if (!report.streams) host().remove(spill_path);
  }
  if (report.streams) {
    if (report.file != kStandardOutput && file_close(report.file) != 1) report.failed = true;
    if (report.ended && report.failed) con_write_line("Could not write report file");
    return;
  }
  if (report.ended && !report.failed) {
    // The old file is closed by the replace, whatever it answers.
    const bool placed =
        host().replace(report.file, temp_path, report_target, report.old, -1) == kErrNone;
    file_close(report.file);
    if (placed) return;
  } else {
    file_close(report.file);
    if (report.old != -1) file_close(report.old);
  }
  host().remove(temp_path);
  if (report.ended) con_write_line("Could not write report file");
}

}  // namespace ravelog
