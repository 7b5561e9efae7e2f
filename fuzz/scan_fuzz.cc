// The backward scan over arbitrary log bytes, plain and with --resync, in
// the JSON Lines and CSV forms, and only checking, through the real file
// layer on a temporary file, and once more with --resync over a bad spot the
// input's first bytes choose, met by reads that fail partway or come back
// short. The scan's end goes through the run's closing sequence, which ends
// no process, and the host in force here keeps the console's bytes. Each
// run must give exactly the lines, the console report and the exit code of
// the plain model, which shares no code with the program.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "app/log_record.h"
#include "app/run.h"
#include "app/run_end.h"
#include "app/run_state.h"
#include "app/scan.h"
#include "app/scan_block.h"
#include "app/scan_end.h"
#include "files/file_create.h"
#include "files/file_ops.h"
#include "host/host.h"
#include "fuzz/fuzz_support.h"
#include "process/console.h"
#include "testing/format_model.h"
#include "testing/log_model.h"

namespace ravelog {
namespace {

std::string console;
// The runs' state, made once: each run starts every part of it it uses, as
// a run of the program does.
std::unique_ptr<RunState> state;
std::string folder;
std::string input_path;
std::string output_path;

// The input's bad spot [bad_at, bad_end), none when bad_at is -1: a read of
// the input that reaches it from in front hands over the bytes in front and
// fails, or comes back short when bad_short; one that starts on it fails.
FilePos bad_at = -1;
FilePos bad_end = -1;
bool bad_short = false;

std::uint16_t fuzz_read(FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* got) {
  const Host& real = host_native();
  FilePos position = -1;
  if (bad_at < 0 || handle != input_handle || real.seek(handle, 0, 1, &position) != 0 ||
      position < 0 || position >= bad_end || position + static_cast<FilePos>(count) <= bad_at)
    return real.read(handle, buffer, count, got);
  *got = 0;
  if (position >= bad_at) return kErrReadFault;
  auto front = static_cast<std::uint32_t>(bad_at - position);
  std::uint16_t code = real.read(handle, buffer, front, got);
  if (code != 0 || *got < front || bad_short) return code;
  return kErrReadFault;
}

Host make_host() {
  Host h = host_native();
  h.read = fuzz_read;
  h.con_write = [](const char* bytes, std::size_t n) { console.append(bytes, n); };
  h.bell = [] {};
  h.interrupted = [] { return 0; };
  return h;
}

void remove_files() {
  std::remove(input_path.c_str());
  std::remove(output_path.c_str());
  ::rmdir(folder.c_str());
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr);
  check(size == 0 || std::fwrite(data, 1, size, f) == size);
  check(std::fclose(f) == 0);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  check(f != nullptr);
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

void close_leftovers() {
  for (FileHandle* h : {&input_handle, &output_handle}) {
    if (*h != -1) file_close(*h);
    *h = -1;
  }
  file_error_state_reset();
}

// One scan of the bytes, plain or with --resync, in a format or only
// checking (no output at all), against its model; with --resync, bytes
// [bad_at, bad_end) cannot be read.
void run(const std::uint8_t* data, std::size_t size, bool resync,
         OutputFormat format = OutputFormat::kText, bool check_only = false,
         const testing::ModelSelection* selection = nullptr) {
  close_leftovers();
  Run& r = state->run;
  r = Run{};
  r.resync = resync;
  r.format = format;
  r.check = check_only;
  r.input_word = 1;
  r.output_word = 2;
  r.newest = -1;
  if (selection != nullptr) {
    r.oldest_first = selection->oldest_first;
    r.window = selection->window;
    r.since = selection->since;
    r.until = selection->until;
    r.newest = selection->newest;
  }
  line_key_make(kDefaultScrambleKey, &r.key);
  write_file(input_path, data, size);
  std::remove(output_path.c_str());
  input_handle = file_open(input_path.c_str(), 0x40);
  if (!check_only) output_handle = file_create(output_path.c_str(), 0);
  check(input_handle != -1 && (check_only || output_handle != -1));
  file_error_state_reset();
  console.clear();
  output_start(state->output, r, nullptr, false);
  const RunExit end = run_close(*state, run_scan_ended(scan_backwards(*state)));
  if (end.message != nullptr) con_write_line(end.message);
  close_leftovers();

  const std::string log(reinterpret_cast<const char*>(data), size);
  // The scan looks into a failed read by the host's read unit, so every
  // unit the spot touches is lost whole.
  std::set<long long> unreadable;
  if (bad_at >= 0) {
    const auto unit = static_cast<FilePos>(host_read_unit());
    const FilePos from = bad_at / unit * unit;
    const FilePos to = (bad_end + unit - 1) / unit * unit;
    for (FilePos at = from; at < to && at < static_cast<FilePos>(size); ++at) unreadable.insert(at);
  }
  testing::ModelOutcome expected =
      selection != nullptr ? testing::log_model_selected(log, *selection)
      : resync             ? testing::log_model_resync(log, unreadable)
                           : testing::log_model(log);
  if (format != OutputFormat::kText) {
    expected = testing::model_in_form(expected, log, record_format_name(format));
    if (format == OutputFormat::kCsv)
      expected.output = testing::kModelCsvHeader + expected.output;  // a new output
  }
  check(end.signal == 0 && end.code == expected.exit_code);
  check(console == expected.console);
  if (check_only) {
    std::FILE* f = std::fopen(output_path.c_str(), "rb");
    check(f == nullptr);  // nothing is written at all
  } else {
    check(read_file(output_path) == expected.output);
  }
}

}  // namespace
}  // namespace ravelog

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace ravelog;
  const char* tmp = std::getenv("TMPDIR");
  folder = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
           "/ravelog-scan-fuzz.XXXXXX";
  check(::mkdtemp(folder.data()) != nullptr);
  input_path = folder + "/in.log";
  output_path = folder + "/out.txt";
  std::atexit(remove_files);
  state = std::make_unique<RunState>();
  static const Host fuzz_host = make_host();
  host_install(&fuzz_host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravelog;
  bad_at = -1;
  run(data, size, false);
  run(data, size, true);
  if (size >= 4) {
    // A spot of 1 to 64 bytes anywhere in the log, read one way or the other.
    bad_at = (data[0] | data[1] << 8) % static_cast<FilePos>(size);
    bad_end = bad_at + 1 + data[2] % 64;
    bad_short = (data[3] & 1) != 0;
    run(data, size, true);
    bad_at = -1;
  }
  run(data, size, false, OutputFormat::kJsonl);
  run(data, size, false, OutputFormat::kCsv);
  run(data, size, true, OutputFormat::kUtf8);
  run(data, size, false, OutputFormat::kText, true);
  run(data, size, true, OutputFormat::kText, true);
  if (size >= 8) {
    // A random order, window and count, read from the input's last bytes.
    const std::uint8_t* s = data + size - 8;
    testing::ModelSelection selection;
    selection.oldest_first = (s[0] & 1) != 0;
    selection.window = (s[0] & 2) != 0;
    long long from = 1970 + s[1] % 64, to = from + s[2] % 40;
    selection.since = from * 10000000000LL + (1 + s[3] % 12) * 100000000LL + 1000000LL;
    selection.until = to * 10000000000LL + 1231235959LL;
    selection.newest = (s[0] & 4) != 0 ? s[4] % 16 : -1;
    run(data, size, false, OutputFormat::kText, false, &selection);
  }
  return 0;
}
