/*
 * Sizes the input by seeking to its end, then hands that size to one of two scans.
 */
#include "app/scan.h"

#include "app/resync_scan.h"
#include "app/scan_block.h"
#include "app/scan_plain.h"
#include "files/file_ops.h"

namespace ravelog {

ScanEnd scan_backwards(const Run& run) {
  // Comes before either scan, as block_write relies on the counts and header set here.
  block_output_start(run);
  FilePos size = file_seek(input_handle, 0, 2);
  if (size < 0)
    return scan_end_read_failed(file_tell(input_handle));
  return run.resync ? resync_scan(run, size) : scan_plain(run, size);
}

}  // namespace ravelog
