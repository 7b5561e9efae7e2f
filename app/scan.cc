#include "app/scan.h"

#include "app/resync_scan.h"
#include "app/scan_block.h"
#include "app/scan_plain.h"
#include "files/file_ops.h"

namespace ravelog {

ScanEnd scan_backwards(const Run& run) {
  block_output_start(run);
  FilePos size = file_seek(input_handle, 0, 2);
  if (size < 0)
    return ScanEnd{ScanEndKind::kReadFailed, 0, file_tell(input_handle), 0, 0, false, false};
  return run.resync ? resync_scan(run, size) : scan_plain(run, size);
}

}  // namespace ravelog
