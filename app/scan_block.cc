#include "app/scan_block.h"

#include <cstring>

#include "app/record_format.h"
#include "app/record_select.h"
#include "files/file_ops.h"

namespace ravelog {
namespace {

// An output held by a lock file is on a file system that keeps no locks,
// where an append may not be one step (it goes in pieces, or is no more
// than a write at the size looked at): there another program's write can
// land among a block's bytes, or over them. So each block is read back and
// compared.
bool landed(Output& output, const char* bytes, std::size_t length) {
  FilePos from = file_tell(output_handle) - static_cast<FilePos>(length);
  for (std::size_t done = 0; done < length;) {
    const std::size_t room = sizeof output.compare;
    std::size_t n = length - done < room ? length - done : room;
    if (file_read_at(output_handle, from + static_cast<FilePos>(done), output.compare,
                     static_cast<std::uint32_t>(n)) != static_cast<std::int64_t>(n) ||
        std::memcmp(output.compare, bytes + done, n) != 0)
      return false;
    done += n;
  }
  return true;
}

// A stream takes a write a step at a time, each step whole, and stops
// taking steps once a stop is pending and its reader takes no more; so
// lines go to it in pieces of whole lines no longer than a step, and what
// it took is whole lines. The count taken, or -1 when nothing was.
std::int64_t stream_out(const LineBlock& b) {
  std::size_t done = 0;
  std::size_t line = 0;
  while (done < b.length) {
    std::size_t end = done;
    while (line < b.lines && b.ends[line] - done <= kStreamStepBytes) end = b.ends[line++];
    if (end == done) end = line < b.lines ? b.ends[line++] : b.length;
    std::int64_t taken =
        file_write_bytes(output_handle, b.bytes + done, static_cast<std::uint32_t>(end - done));
    if (taken < 0) return done == 0 ? -1 : static_cast<std::int64_t>(done);
    done += static_cast<std::size_t>(taken);
    if (done != end) break;
  }
  return static_cast<std::int64_t>(done);
}

// The writes land at the output's end, so the handle's position is the end
// of the bytes taken. The part of a line among them, and the space reserved
// past them, are cut off only while they are still the end of the file and
// no other program can write to it (see file_trim): never a byte another
// program wrote. Where that cannot be made sure, the part of a line stays.
void cut_back(std::int64_t taken, FilePos keep) {
  FilePos taken_end = file_tell(output_handle);
  if (taken_end >= 0 && taken_end - taken + keep >= 0)
    file_trim(output_handle, taken_end - taken + keep, taken_end);
}

// The line end the output's last line lacks goes in front of the first
// line written, in the same request, and only with a line: the block's
// bytes move up to make room for it. Every line leaves the scratch bytes
// its form may store into free past it, more than a line end needs, so the
// block has that room.
void put_lead(Output& output, LineBlock& block) {
  const std::size_t n = output.lead_length;
  std::memmove(block.bytes + n, block.bytes, block.length);
  std::memcpy(block.bytes, output.lead, n);
  for (std::size_t i = 0; i < block.lines; ++i) block.ends[i] += static_cast<std::uint32_t>(n);
  block.length += n;
  block.head += n;
  output.lead_length = 0;
}

void count_written(Output& output, std::size_t lines) {
  output.written += static_cast<std::int64_t>(lines);
  if (output.wanted > 0) output.wanted -= static_cast<std::int64_t>(lines);
}

// block_add_line for a run that does not take every record as its text
// line: a window, --check or another form. Out of line, so that the common
// run's path saves no registers for it.
__attribute__((noinline)) void add_selected_line(LineBlock& block, const Run& run,
                                                 const unsigned char* record, FilePos start) {
  ++block.records;
  if (!record_selected(run, record)) return;
  if (!run.check)
    block.length += record_format_line(run.format, record, run.key, start, block.bytes + block.length);
  block.ends[block.lines++] = static_cast<std::uint32_t>(block.length);  // with --check only counted
}

}  // namespace

void output_start(Output& output, const Run& run, const char* lead, bool read_back) {
  output.header = nullptr;
  output.header_length = 0;
  output.lead = nullptr;
  output.lead_length = 0;
  output.streams = false;
  output.reserving = false;
  output.read_back = false;
  if (run.check) return;
  output.streams = file_streams(output_handle);
  output.reserving = true;
  output.read_back = read_back;
  const char* header = record_format_header(run.format);
  if (header != nullptr && file_tell(output_handle) == 0) {
    output.header = header;
    output.header_length = std::strlen(header);
  }
  output.lead = lead;
  output.lead_length = lead != nullptr ? std::strlen(lead) : 0;
}

void block_pass_start(Output& output, const Run& run) {
  output.counting = run.check;
  output.written = 0;
  output.read = 0;
  output.wanted = run.newest;
}

void block_clear(const Output& output, LineBlock& block, bool first) {
  block.length = 0;
  block.lines = 0;
  block.records = 0;
  if (first && !output.counting && output.header != nullptr) {
    std::memcpy(block.bytes, output.header, output.header_length);
    block.length = output.header_length;
  }
  block.head = block.length;
}

bool block_has_room(const LineBlock& block, const Run& run) {
  return block.lines < block.max_lines &&
         block.capacity - block.length >= record_format_max_line(run.format);
}

// The common run's text line made right here, the walk flattened into the
// function, so a record costs no call beyond the scan's own.
__attribute__((flatten)) void block_add_line(LineBlock& block, const Run& run,
                                             const unsigned char* record, FilePos start) {
  if (run.format != OutputFormat::kText || run.window || run.check)
    return add_selected_line(block, run, record, start);
  ++block.records;
  block.length += record_line(record, run.key, block.bytes + block.length);
  block.ends[block.lines++] = static_cast<std::uint32_t>(block.length);
}

BlockWritten block_write(Output& output, LineBlock& block, const Run& run) {
  BlockWritten result{true, 0, false, false, false, block.lines};
  output.read += static_cast<std::int64_t>(block.records);
  // Of a run that asks for N lines, the lines past the ones it still needs
  // stay out.
  const LinesTaken taken_lines =
      lines_taken(output.wanted, static_cast<std::int64_t>(block.lines));
  if (taken_lines.all) {
    auto keep = static_cast<std::size_t>(taken_lines.lines);
    if (keep < block.lines)
      block.length = keep == 0 ? block.head : block.ends[keep - 1];
    block.lines = keep;
    result.taken = keep;
    result.full = true;
  }
  if (run.check || block.length == 0) {
    count_written(output, block.lines);
    block_clear(output, block, false);
    return result;
  }
  if (output.lead_length != 0 && block.lines != 0) put_lead(output, block);
  if (output.reserving && file_reserve(output_handle, block.length) == 0) output.reserving = false;
  std::int64_t taken;
  if (output.streams) {
    taken = stream_out(block);
  } else {
    taken = file_write_bytes(output_handle, block.bytes, static_cast<std::uint32_t>(block.length));
    if (taken == static_cast<std::int64_t>(block.length) && output.read_back &&
        !landed(output, block.bytes, block.length)) {
      result.overwritten = true;
      taken = 0;
    }
  }
  if (taken != static_cast<std::int64_t>(block.length)) {
    result.whole = false;
    if (taken < 0) taken = 0;
    std::size_t whole = 0;
    while (whole < block.lines && block.ends[whole] <= taken) ++whole;
    count_written(output, whole);
    result.full = false;
    if (output.streams) {
      // A named output (a FIFO, a device) whose reader went away is a write
      // that failed, as ever; standard output's ends the run quietly.
      result.reader_gone = run.output_standard && file_last_error() == kErrReaderGone;
      result.signal = host().interrupted();
    } else if (!result.overwritten) {
      cut_back(taken, whole == 0 ? 0 : block.ends[whole - 1]);
    }
  } else {
    count_written(output, block.lines);
    output.header = nullptr;  // the first block of the output had it
  }
  block_clear(output, block, false);
  return result;
}

bool block_make_room(Output& output, LineBlock& block, const Run& run, ScanEnd* end) {
  if (block_has_room(block, run)) return true;
  const BlockWritten written = block_write(output, block, run);
  if (written.whole) return true;
  *end = block_short_end(written);
  return false;
}

}  // namespace ravelog
