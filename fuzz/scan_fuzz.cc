// The backward scan over arbitrary log bytes, through the real file layer on
// a temporary file. The scan ends most runs through fatal_exit, so the host
// in force here turns the process end into a jump back to this target and
// keeps the console's bytes. Each run must give exactly the lines and the
// console report that a plain walk over the 331-byte windows predicts, with
// the lines' pieces formed by the field formatters and the scrambler.
#include <unistd.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/driver.h"
#include "app/log_record.h"
#include "app/scan.h"
#include "files/file_create.h"
#include "files/file_ops.h"
#include "format/date_picture.h"
#include "format/decimal_field.h"
#include "format/scrambler.h"
#include "host/host.h"
#include "fuzz/fuzz_support.h"

namespace ravelog {
namespace {

constexpr int kReturned = -1;

std::jmp_buf jump;
int exit_code = kReturned;
std::string console;
std::string folder;
std::string input_path;
std::string output_path;

[[noreturn]] void fuzz_exit(int code) {
  exit_code = code;
  std::longjmp(jump, 1);
}

[[noreturn]] void fuzz_exit_by_signal(int signal) {
  exit_code = 128 + signal;
  std::longjmp(jump, 1);
}

Host make_host() {
  Host h = host_native();
  h.con_write = [](const char* bytes, std::size_t n) { console.append(bytes, n); };
  h.bell = [] {};
  h.interrupted = [] { return 0; };
  h.exit = fuzz_exit;
  h.exit_by_signal = fuzz_exit_by_signal;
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

std::uint16_t word(const std::uint8_t* p, std::size_t offset) {
  return static_cast<std::uint16_t>(p[offset] | (p[offset + 1] << 8));
}

// A text field as the scan reads it: the bytes up to the first NUL.
std::string field(const std::uint8_t* record, std::size_t offset, std::size_t bytes) {
  std::string text(reinterpret_cast<const char*>(record + offset), bytes);
  return text.substr(0, text.find('\0'));
}

std::string restored(const std::uint8_t* record, std::size_t offset, std::size_t bytes) {
  std::string text = field(record, offset, bytes);
  char key[kScrambleKeyChars + 1];
  std::memcpy(key, scramble_key, sizeof key);
  text_scramble(text.data(), key, nullptr);
  return std::string(text.c_str());
}

std::string line_of(const std::uint8_t* record) {
  char piece[kDateTextBytes];
  date_set_picture("YYYYMMDD");
  std::string line = date_format(word(record, kYearOffset), word(record, kMonthOffset),
                                 word(record, kDayOffset), piece);
  std::int16_t fill = fmt_set_fill('0');
  line += ' ';
  line += fmt_int(static_cast<std::int16_t>(word(record, kHourOffset)), 2, piece);
  line += ':';
  line += fmt_int(static_cast<std::int16_t>(word(record, kMinuteOffset)), 2, piece);
  line += ':';
  line += fmt_int(static_cast<std::int16_t>(word(record, kSecondOffset)), 2, piece);
  fmt_set_fill(fill);
  line += ' ' + field(record, kShortTextOffset, kShortTextBytes);
  line += ' ' + restored(record, kMediumTextOffset, kMediumTextBytes);
  line += ' ' + restored(record, kLongTextOffset, kLongTextBytes);
  return line + "\r\n";
}

std::string summary(std::int64_t count) {
  char piece[32];
  return std::string("Records (Messages) processed: ") + fmt_long(count, 6, piece) + "\r\n";
}

// The walk of the scan over the windows that end 331 bytes apart at the end
// of the file: the lines, the console and how the run ends.
void model(const std::uint8_t* data, std::size_t size, std::string* lines, std::string* report,
           int* code) {
  std::int64_t position = static_cast<std::int64_t>(size);
  std::int64_t count = 0;
  char piece[32];
  for (;;) {
    if (position == 0) {
      *report = summary(count);
      *code = kReturned;
      return;
    }
    position -= kRecordBytes;
    std::int16_t version = 0;
    std::int64_t after_version = position;
    if (position >= 0) {
      version = static_cast<std::int16_t>(word(data + position, kVersionOffset));
      after_version = position + 2;
    }
    if (version < kMinVersion || version > kMaxVersion) {
      *report = summary(count) + "Input file position: " + fmt_long_whole(after_version, 8, piece) +
                "\r\nReported version #: " + fmt_long_whole(version, 4, piece) +
                "\r\nWrong version of MORVEN for this logfile\r\n";
      *code = 4;
      return;
    }
    *lines += line_of(data + position);
    ++count;
  }
}

void close_leftovers() {
  for (FileHandle* h : {&input_handle, &output_handle}) {
    if (*h != -1) file_close(*h);
    *h = -1;
  }
  file_error_state_reset();
}

void run(const std::uint8_t* data, std::size_t size) {
  close_leftovers();
  write_file(input_path, data, size);
  std::remove(output_path.c_str());
  input_handle = file_open(input_path.c_str(), 0x40);
  output_handle = file_create(output_path.c_str(), 0);
  check(input_handle != -1 && output_handle != -1);
  file_error_state_reset();
  console.clear();
  exit_code = kReturned;
  if (setjmp(jump) == 0) scan_backwards();
  close_leftovers();

  std::string lines;
  std::string report;
  int code = 0;
  model(data, size, &lines, &report, &code);
  check(exit_code == code);
  check(console == report);
  check(read_file(output_path) == lines);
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
  static const Host fuzz_host = make_host();
  host_install(&fuzz_host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravelog::run(data, size);
  return 0;
}
