#include "app/scan.h"

#include "app/resync_scan.h"
#include "app/run_state.h"
#include "app/scan_block.h"
#include "app/scan_plain.h"
#include "files/file_ops.h"

namespace ravelog {

ScanEnd scan_backwards(RunState& state) {
  block_pass_start(state.output, state.run);
  FilePos size = file_seek(input_handle, 0, 2);
  if (size < 0)
    return scan_end_read_failed(file_tell(input_handle));
  return state.run.resync ? resync_scan(state, size) : scan_plain(state, size);
}

}  // namespace ravelog
