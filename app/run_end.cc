#include "app/run_end.h"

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

// Every end of a scan starts with the summary, so the skipped ranges still
// held back and the progress line go before it. A quiet run shows the
// ranges (they say why it ends with 4) but not the count.
void write_summary(RunState& state, std::int64_t count) {
  resync_skips_show(state);
  progress_erase(state.progress);
  if (state.run.quiet) return;
  char number[32];
  con_write_all({"Records (Messages) processed: ", fmt_long_whole(count, 6, number), "\r\n",
                 nullptr});
}

void write_position(FilePos position) {
  char number[32];
  con_write_all({"Input file position: ", fmt_long_whole(position, 8, number), "\r\n", nullptr});
}

// The steps of every end with a message line, after the end's own lines:
// an output made anew removed, the input closed (a piped input's copy
// whose name had to wait for its close goes with it), the lock files
// removed. Files still open keep everything written to them.
RunExit end_with(RunState& state, std::int16_t code, const char* message) {
  anew_abandon(state.anew);
  file_close(input_handle);
  lock_file_release(state.locks);
  return {code, 0, code, message};
}

// The reader of standard output closed it: the run ends as `cat` does,
// with no count and no message, since nothing went wrong that its user must
// see; the lines it took are whole. The progress line goes, the files are
// closed and the report tells the end, with every range skipped so far,
// and the process ends as killed by SIGPIPE (on Windows, with the same
// exit status).
RunExit end_reader_gone(RunState& state) {
  resync_skips_tell(state);
  progress_erase(state.progress);
  file_close(input_handle);
  file_close(output_handle);
  lock_file_release(state.locks);
  return {static_cast<std::int16_t>(kReaderGoneExitCode), host_reader_gone_signal(),
          kReaderGoneExitCode, nullptr};
}

// A run that makes its output anew and ends before the new file takes the
// old one's place says so, after the count of the lines it threw away.
const char kOldKept[] = "The old log file is kept as it was: no line of this run went into it";

// The scan has done its work: the output is closed or, made anew, put in
// the old one's place, where its handle stays open, holding it, until the
// process ends (the bytes on the disk first give the check a close gives).
// A close that tells of lost bytes, or a new file that cannot take the old
// one's place, makes the end a failed write, which the report tells: its
// message, or null when the output is in place.
const char* output_finish(RunState& state, const ScanEnd& end) {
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
  if (failure == nullptr) return nullptr;
  ScanEnd failed = end;
  failed.kind = ScanEndKind::kWriteFailed;
  report_end(state.report, failed, state.output.read);
  return failure;
}

// The ends before the scan has done its work, at which an output made anew
// is thrown away.
bool keeps_old_output(const Run& run, ScanEndKind kind) {
  return run.replace && (kind == ScanEndKind::kInterrupt || kind == ScanEndKind::kReadFailed ||
                         kind == ScanEndKind::kWriteFailed);
}

RunExit close_scan(RunState& state, const ScanEnd& end) {
  report_end(state.report, end, state.output.read);
  if (end.kind == ScanEndKind::kReaderGone) return end_reader_gone(state);
  write_summary(state, end.written);
  if (keeps_old_output(state.run, end.kind)) con_write_line(kOldKept);
  switch (end.kind) {
    case ScanEndKind::kWriteFailed:
      file_close(output_handle);
      if (end.overwritten)
        return end_with(state, 2, "Could not write to log file: another program wrote into it");
      return end_with(state, 2, "Could not write to log file");
    case ScanEndKind::kReadFailed:
      write_position(end.position);
      file_close(output_handle);
      return end_with(state, 3, "Could not read input file");
    case ScanEndKind::kInterrupt:
      con_write_line("Translation interrupted");
      anew_abandon(state.anew);
      file_close(input_handle);
      file_close(output_handle);
      lock_file_release(state.locks);
      return {0, end.signal, host_signal_exit_status(end.signal), nullptr};
    case ScanEndKind::kBadVersion: {
      // The position shown is the one after the version was read.
      write_position(end.position >= 0 ? end.position + 2 : end.position);
      char number[32];
      con_write_all(
          {"Reported version #: ", fmt_long_whole(end.version, 4, number), "\r\n", nullptr});
      // The scan has done its work: the output is closed (a close that
      // tells of lost bytes is a failed write) and, made anew, takes the old
      // one's place, as at the log's start.
      if (const char* failure = output_finish(state, end)) return end_with(state, 2, failure);
      return end_with(state, 4, "Wrong version of MORVEN for this logfile");
    }
    case ScanEndKind::kLogStart:
    case ScanEndKind::kCountReached:
    case ScanEndKind::kReaderGone:  // closed above
      break;
  }
  file_close(input_handle);
  if (const char* failure = output_finish(state, end)) return end_with(state, 2, failure);
  lock_file_release(state.locks);
  const std::int16_t code = end.skipped ? 4 : 0;
  return {code, 0, code, nullptr};
}

}  // namespace

RunExit run_close(RunState& state, const RunEnd& end) {
  switch (end.kind) {
    case RunEndKind::kFailed:
      return end_with(state, end.code, end.message);
    case RunEndKind::kScan:
      return close_scan(state, end.scan);
    case RunEndKind::kGoing:
    case RunEndKind::kAnswered:
      break;
  }
  return {0, 0, 0, nullptr};
}

}  // namespace ravelog
