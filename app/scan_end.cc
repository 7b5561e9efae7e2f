#include "app/scan_end.h"

#include <cstdlib>

#include "app/output_anew.h"
#include "app/resync_skips.h"
#include "app/run_report.h"
#include "app/run_state.h"
#include "files/file_ops.h"
#include "files/lock_file.h"
#include "format/decimal_field.h"
#include "process/console.h"
#include "process/progress.h"

namespace ravelog {
namespace {

char number[32];

// Every end starts with the summary, so the skipped ranges still held back
// and the progress line go before it. A quiet run shows the ranges (they
// say why it ends with 4) but not the count.
void write_summary(RunState& state, std::int64_t count, bool quiet) {
  resync_skips_show(state);
  progress_erase(state.progress);
  if (quiet) return;
  con_write_all({"Records (Messages) processed: ", fmt_long_whole(count, 6, number), "\r\n",
                 nullptr});
}

void write_position(FilePos position) {
  con_write_all({"Input file position: ", fmt_long_whole(position, 8, number), "\r\n", nullptr});
}

// The reader of standard output closed it: the run ends as `cat` does,
// with no count and no message, since nothing went wrong that its user must
// see; the lines it took are whole. The progress line goes, the files are
// closed and the report tells the end, with every range skipped so far,
// before the process ends as killed by SIGPIPE (on Windows, with the same
// exit status).
[[noreturn]] void end_reader_gone(RunState& state) {
  resync_skips_tell(state);
  progress_erase(state.progress);
  file_close(input_handle);
  file_close(output_handle);
  lock_file_release(state.locks);
  int signal = host_reader_gone_signal();
  report_finish(state.report, kReaderGoneExitCode, signal);
  if (signal != 0) host().exit_by_signal(signal);
  host().exit(static_cast<int>(kReaderGoneExitCode));
  std::abort();  // the host's exit never comes back
}

// A run that makes its output anew and ends before the new file takes the
// old one's place says so, after the count of the lines it threw away.
const char kOldKept[] = "The old log file is kept as it was: no line of this run went into it";

// The scan has done its work: the output is closed or, made anew, put in
// the old one's place, where its handle stays open, holding it, until the
// process ends (the bytes on the disk first give the check a close gives).
// A close that tells of lost bytes, or a new file that cannot take the old
// one's place, ends the run as a failed write.
void output_finish(RunState& state, const ScanEnd& end) {
  const char* failure = nullptr;
  if (anew_under_way(state.anew)) {
    switch (anew_commit(state.anew)) {
      case kErrNone:
        break;
      case kErrWriteFault:
        failure = "Could not write to log file";  // the system lost bytes of the new file
        break;
      case kErrSharing:
        failure = "Could not write to log file: another program has it open";
        break;
      default:
        failure = "Could not write to log file: it cannot take the old one's place";
        break;
    }
    if (failure != nullptr) con_write_line(kOldKept);
  } else if (output_handle != -1 && file_close(output_handle) != 1) {
    failure = "Could not write to log file";  // the system lost bytes of the last write
  }
  if (failure == nullptr) return;
  ScanEnd failed = end;
  failed.kind = ScanEndKind::kWriteFailed;
  report_end(state.report, failed, state.output.read);
  fatal_exit(2, failure);
}

// The ends before the scan has done its work, at which an output made anew
// is thrown away.
bool keeps_old_output(const Run& run, ScanEndKind kind) {
  return run.replace && (kind == ScanEndKind::kInterrupt || kind == ScanEndKind::kReadFailed ||
                         kind == ScanEndKind::kWriteFailed);
}

}  // namespace

const char* scan_end_name(ScanEndKind kind) {
  switch (kind) {
    case ScanEndKind::kLogStart: return "log_start";
    case ScanEndKind::kBadVersion: return "bad_version";
    case ScanEndKind::kInterrupt: return "interrupted";
    case ScanEndKind::kReadFailed: return "read_failed";
    case ScanEndKind::kWriteFailed: return "write_failed";
    case ScanEndKind::kCountReached: return "count_reached";
    case ScanEndKind::kReaderGone: return "reader_gone";
  }
  return "log_start";
}

std::int16_t scan_end_report(RunState& state, const ScanEnd& end) {
  const Run& run = state.run;
  report_end(state.report, end, state.output.read);
  if (end.kind == ScanEndKind::kReaderGone) end_reader_gone(state);
  write_summary(state, end.written, run.quiet);
  if (keeps_old_output(run, end.kind)) con_write_line(kOldKept);
  switch (end.kind) {
    case ScanEndKind::kWriteFailed:
      file_close(output_handle);
      if (end.overwritten)
        fatal_exit(2, "Could not write to log file: another program wrote into it");
      fatal_exit(2, "Could not write to log file");
    case ScanEndKind::kReadFailed:
      write_position(end.position);
      file_close(output_handle);
      fatal_exit(3, "Could not read input file");
    case ScanEndKind::kInterrupt:
      con_write_line("Translation interrupted");
      anew_abandon(state.anew);
      file_close(input_handle);
      file_close(output_handle);
      lock_file_release(state.locks);
      report_finish(state.report, host_signal_exit_status(end.signal), end.signal);
      host().exit_by_signal(end.signal);
      std::abort();  // the host's exit never comes back
    case ScanEndKind::kBadVersion:
      // The position shown is the one after the version was read.
      write_position(end.position >= 0 ? end.position + 2 : end.position);
      con_write_all(
          {"Reported version #: ", fmt_long_whole(end.version, 4, number), "\r\n", nullptr});
      // The scan has done its work: the output is closed (a close that
      // tells of lost bytes is a failed write) and, made anew, takes the old
      // one's place, as at the log's start.
      output_finish(state, end);
      fatal_exit(4, "Wrong version of MORVEN for this logfile");
    case ScanEndKind::kLogStart:
    case ScanEndKind::kCountReached:
    case ScanEndKind::kReaderGone:  // ended above
      break;
  }
  file_close(input_handle);
  output_finish(state, end);
  lock_file_release(state.locks);
  report_finish(state.report, end.skipped ? 4 : 0, 0);
  if (end.skipped) {
    host().exit(4);
    std::abort();  // the host's exit never comes back
  }
  return 0;
}

}  // namespace ravelog
