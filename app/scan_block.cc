#include "app/scan_block.h"

#include <cstring>

#include "app/output_form.h"
#include "app/record_format.h"
#include "app/record_select.h"
#include "files/file_ops.h"
#include "files/lock_file.h"

namespace ravelog {
namespace {

struct Output {
  std::int64_t written;   // lines taken whole
  std::int64_t read;      // records of the blocks handed over
  const char* header;     // what an empty output takes first, or null
  std::size_t header_length;
  const char* lead;       // the line end the output's last line lacks, until a line
  std::size_t lead_length;  // goes after it; or null
  bool streams;           // a pipe, a terminal or a device
  bool reserving;         // reservations are made (the file system takes them)
  std::int64_t wanted;    // lines still wanted (-n), or -1 for every one
};

Output output;

// An output held by a lock file is on a file system that keeps no locks,
// where an append may not be one step (it goes in pieces, or is no more
// than a write at the size looked at): there another program's write can
// land among a block's bytes, or over them. So each block is read back and
// compared.
char read_back[std::size_t{64} << 10];

bool landed(const char* bytes, std::size_t length) {
  FilePos from = file_tell(output_handle) - static_cast<FilePos>(length);
  for (std::size_t done = 0; done < length;) {
    std::size_t n = length - done < sizeof read_back ? length - done : sizeof read_back;
    if (file_read_at(output_handle, from + static_cast<FilePos>(done), read_back,
                     static_cast<std::uint32_t>(n)) != static_cast<std::int64_t>(n) ||
        std::memcmp(read_back, bytes + done, n) != 0)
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
void put_lead(LineBlock& block) {
  const std::size_t n = output.lead_length;
  std::memmove(block.bytes + n, block.bytes, block.length);
  std::memcpy(block.bytes, output.lead, n);
  for (std::size_t i = 0; i < block.lines; ++i) block.ends[i] += static_cast<std::uint32_t>(n);
  block.length += n;
  block.head += n;
  output.lead_length = 0;
}

void count_written(std::size_t lines) {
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

void block_output_start(const Run& run) {
  output = Output{};
  output.wanted = run.newest;
  if (run.check) return;
  output.streams = file_streams(output_handle);
  output.reserving = true;
  const char* header = record_format_header(run.format);
  if (header != nullptr && file_tell(output_handle) == 0) {
    output.header = header;
    output.header_length = std::strlen(header);
  }
  output.lead = output_form_lead();
  output.lead_length = output.lead != nullptr ? std::strlen(output.lead) : 0;
}

std::int64_t block_lines_written() { return output.written; }

std::int64_t block_records_read() { return output.read; }

void block_clear(LineBlock& block, bool first) {
  block.length = 0;
  block.lines = 0;
  block.records = 0;
  if (first && output.header != nullptr) {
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

BlockWritten block_write(LineBlock& block, const Run& run) {
  BlockWritten result{true, 0, false, false, false};
  output.read += static_cast<std::int64_t>(block.records);
  // Of a run that asks for N lines, the lines past the ones it still needs
  // stay out.
  if (output.wanted >= 0 && static_cast<std::int64_t>(block.lines) >= output.wanted) {
    auto keep = static_cast<std::size_t>(output.wanted);
    if (keep < block.lines)
      block.length = keep == 0 ? block.head : block.ends[keep - 1];
    block.lines = keep;
    result.full = true;
  }
  if (run.check || block.length == 0) {
    count_written(block.lines);
    block_clear(block, false);
    return result;
  }
  if (output.lead_length != 0 && block.lines != 0) put_lead(block);
  if (output.reserving && file_reserve(output_handle, block.length) == 0) output.reserving = false;
  std::int64_t taken;
  if (output.streams) {
    taken = stream_out(block);
  } else {
    taken = file_write_bytes(output_handle, block.bytes, static_cast<std::uint32_t>(block.length));
    if (taken == static_cast<std::int64_t>(block.length) && lock_file_held() &&
        !landed(block.bytes, block.length)) {
      result.overwritten = true;
      taken = 0;
    }
  }
  if (taken != static_cast<std::int64_t>(block.length)) {
    result.whole = false;
    if (taken < 0) taken = 0;
    std::size_t whole = 0;
    while (whole < block.lines && block.ends[whole] <= taken) ++whole;
    count_written(whole);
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
    count_written(block.lines);
  }
  block_clear(block, false);
  return result;
}

}  // namespace ravelog
