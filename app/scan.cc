/*
 * Runs one pass over the current input: measures it, picks the scan, then stores the outcome and
 * adds it to the run's totals.
 */
#include "app/scan.h"

#include "app/resync_scan.h"
#include "app/run_state.h"
#include "app/scan_block.h"
#include "app/scan_plain.h"
#include "files/file_ops.h"

namespace ravelog {

ScanEnd scan_backwards(RunState& state) {
  Input& input = state.input;
  block_pass_start(state.output, state.run);
  input.size = file_seek(input_handle, 0, 2);
  // With no size to be had, neither scan starts and both counts stay 0.
  const ScanEnd end = input.size < 0    ? scan_end_read_failed(file_tell(input_handle))
                      : state.run.resync ? resync_scan(state, input.size)
                                         : scan_plain(state, input.size);
  input.read = state.output.read;
  input.written = state.output.written;
  input.end = end;
  // block_pass_start zeroed these counts, so no earlier input is added twice.
  state.records_read += input.read;
  state.lines_written += input.written;
  return end;
}

}  // namespace ravelog
