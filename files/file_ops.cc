/*
 * Carries out file operations as requests to host() and turns the code each request returns into
 * the caller's -1, 0, false or null-ended result. The usual path is to clear the last code, make
 * the request and pass its code to failed(), which records a failure in the shared state. Opening
 * goes through file_consult_hook instead, so that the installed hook can ask for another try. The
 * state, the hook and the one remembered temporary name are plain variables without a lock, so
 * operations that touch them must not run at the same time on several threads. The positioned
 * reads, read-ahead, reservations and plain queries go straight to the host and leave that state
 * alone.
 */
#include "files/file_ops.h"

#include <cstdio>
#include <cstring>

#include "files/file_create.h"
#include "host/attributes.h"

namespace ravelog {
namespace {

ErrorState state = {};
FileErrorHook error_hook = nullptr;

// A temporary file made with a name whose removal waits for its close (a
// file system that keeps an open file's name), and that name.
FileHandle named_temp = -1;
// Meaningful only while named_temp is not -1. temp_named takes the size of its own path from this
// array, so copying the whole path fits exactly.
char named_temp_path[1024];

// A temporary file of the file services' own, where the host's temporary
// folder makes none without a name.
FileHandle temp_named(const char* folder) {
  // The 40 bytes held back leave room for what file_name_of_run adds. With 984 bytes here and 8
  // characters in "/ravelog", a folder of up to 975 characters passes the first test; a long
  // machine name can still make the full name too long, which ends in the same error.
  char base[sizeof named_temp_path - 40];
  int n = std::snprintf(base, sizeof base, "%s/ravelog", folder);
  char path[sizeof named_temp_path];
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof base ||
      !file_name_of_run(path, sizeof path, base, ".tmp")) {
    file_error_set(kErrPathNotFound);
    return -1;
  }
  file_sweep_runs(base, ".tmp");
  FileHandle handle = file_create(path, kAttrPrivate);
  // When the removal succeeds, the file lives on through its handle alone and nothing is
  // remembered. Otherwise file_close must find the name here to finish the job.
  if (handle != -1 && host().remove(path) != kErrNone) {
    named_temp = handle;
    std::memcpy(named_temp_path, path, sizeof path);
  }
  return handle;
}

// Records a failed request (code non-zero) and says whether it failed.
bool failed(std::uint16_t code) {
  if (code == kErrNone) return false;
  file_record_error(code);
  return true;
}

// One positioning request; false on failure (recorded).
bool seek_request(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position) {
  file_error_clear();
  *position = 0;
  return !failed(host().seek(handle, offset, origin, position));
}

// One write request of count bytes; the count written, or -1 on failure.
std::int64_t write_request(FileHandle handle, const void* bytes, std::uint32_t count) {
  std::uint32_t written = 0;
  // The signed 64-bit result keeps -1 apart from every 32-bit count, 4294967295 included.
  if (failed(host().write(handle, bytes, count, &written))) return -1;
  return written;
}

}  // namespace

FileHandle file_open(const char* name, std::uint16_t mode) {
  // Each pass clears the code again, so a retry that succeeds leaves no error behind. Nothing here
  // limits the tries: a hook that answers 1 and then 0 gives two requests and then -1.
  for (;;) {
    file_error_clear();
    FileHandle handle = -1;
    std::uint16_t code = host().open(name, static_cast<std::uint8_t>(mode), &handle);
    if (code == kErrNone) return handle;
    if (file_consult_hook(0, code, name) == 0) return -1;
  }
}

std::int16_t file_close(FileHandle handle) {
  file_error_clear();
  const bool closed = !failed(host().close(handle));
  // Without the test for -1, closing an invalid handle would match the idle value of named_temp.
  // The removal comes after the close because the name could not go while the file was open, and
  // its outcome does not alter the result.
  if (handle == named_temp && handle != -1) {
    named_temp = -1;
    host().remove(named_temp_path);
  }
  return closed ? 1 : 0;
}

FilePos file_seek(FileHandle handle, FilePos offset, std::uint16_t origin) {
  FilePos position;
  return seek_request(handle, offset, static_cast<std::uint8_t>(origin), &position) ? position : -1;
}

FilePos file_tell(FileHandle handle) {
  FilePos position;
  return seek_request(handle, 0, 1, &position) ? position : -1;
}

std::int16_t file_seek_start(FileHandle handle) {
  FilePos position;
  return seek_request(handle, 0, 0, &position) ? 1 : 0;
}

std::int16_t file_seek_end(FileHandle handle) {
  FilePos position;
  return seek_request(handle, 0, 2, &position) ? 1 : 0;
}

std::int16_t file_at_start(FileHandle handle) {
  FilePos position;
  // The success test must stay: seek_request sets the position to 0 before asking, so a failed
  // request could otherwise pass for the start.
  return seek_request(handle, 0, 1, &position) && position == 0 ? 1 : 0;
}

char* file_read_block(FileHandle handle, char* buffer, std::uint16_t count) {
  file_error_clear();
  std::uint32_t got = 0;
  // A failed read may still report bytes it got before the failing spot; dropping that count puts
  // the NUL at the front, so the caller sees an empty text.
  if (failed(host().read(handle, buffer, count, &got))) got = 0;
  buffer[got] = '\0';
  return buffer;
}

std::uint16_t file_read_word(FileHandle handle) {
  file_error_clear();
  unsigned char bytes[2] = {0, 0};
  std::uint32_t got = 0;
  if (failed(host().read(handle, bytes, 2, &got))) return 0;
  // The bytes 0x34 0x12 give 0x1234.
  if (got == 2) return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);  // low byte first
  return got == 1 ? bytes[0] : 0;
}

std::int64_t file_read_bytes(FileHandle handle, void* buffer, std::uint32_t count,
                             std::uint32_t* in_front) {
  file_error_clear();
  std::uint32_t got = 0;
  bool failure = failed(host().read(handle, buffer, count, &got));
  if (in_front != nullptr) *in_front = failure ? got : 0;
  return failure ? -1 : std::int64_t{got};
}

std::int64_t file_write_bytes(FileHandle handle, const void* buffer, std::uint32_t count) {
  file_error_clear();
  return write_request(handle, buffer, count);
}

std::int32_t file_write_text(FileHandle handle, const char* text) {
  file_error_clear();
  std::size_t length = std::strlen(text);
  // The empty text must not reach the host, since a write of no bytes cuts or extends the file at
  // the current position, as file_truncate relies on.
  if (length == 0) return 0;
  return static_cast<std::int32_t>(write_request(handle, text, static_cast<std::uint32_t>(length)));
}

std::int16_t file_write_line(FileHandle handle, char* text) {
  file_error_clear();
  std::size_t length = std::strlen(text);
  // The line end goes into the caller's storage so text and CR LF leave in
  // one request without a copy; the two bytes come back before anything else.
  char saved[2] = {text[length], text[length + 1]};
  text[length] = '\r';
  text[length + 1] = '\n';
  std::uint32_t written = 0;
  std::uint16_t code = host().write(handle, text, static_cast<std::uint32_t>(length + 2), &written);
  text[length] = saved[0];
  text[length + 1] = saved[1];
  // Recording waits until the text is whole again. For "ab" four bytes are sent, and a count of 3
  // gives 0 although no error is recorded.
  if (failed(code)) return 0;
  return written == length + 2 ? 1 : 0;
}

std::int16_t file_write_byte(FileHandle handle, std::uint16_t byte) {
  file_error_clear();
  unsigned char low = static_cast<unsigned char>(byte & 0xFF);
  return write_request(handle, &low, 1) == 1 ? 1 : 0;
}

std::int16_t file_truncate(FileHandle handle) {
  file_error_clear();
  // Success writes 0 bytes, so only -1 means failure here.
  return write_request(handle, "", 0) == -1 ? 0 : 1;
}

bool file_same(FileHandle a, FileHandle b) { return host().same_file(a, b); }

std::int16_t file_follow(const char* name, char* target, std::size_t capacity) {
  file_error_clear();
  return failed(host().follow(name, target, capacity)) ? 0 : 1;
}

bool file_names_standard_output(const char* name) { return host().names_standard_output(name); }

bool file_streams(FileHandle handle) { return host().streams(handle); }

bool file_pipe(FileHandle handle) { return host().pipe(handle); }

bool file_terminal(FileHandle handle) { return host().terminal(handle); }

bool file_device(FileHandle handle) { return host().device(handle); }

FileHandle file_temp(char* folder, std::size_t capacity) {
  file_error_clear();
  FileHandle handle = -1;
  const std::uint16_t code = host().temp_file(&handle, folder, capacity);
  // This code only selects the named fallback, so it is handled before failed() could record it.
  // The fallback builds on the folder name the host has just written.
  if (code == kErrBadFunction) return temp_named(folder);
  return failed(code) ? -1 : handle;
}

std::int16_t file_remove_open(FileHandle* handle, const char* name) {
  std::uint16_t code = host().remove(name);
  // A name that is already missing counts as gone, so the handle stays open in that case too.
  if (code != kErrNone && code != kErrFileNotFound) {
    file_close(*handle);
    *handle = -1;
    code = host().remove(name);
  }
  return code == kErrNone || code == kErrFileNotFound ? 1 : 0;
}

std::int16_t file_lock(FileHandle handle) {
  file_error_clear();
  return failed(host().lock(handle)) ? 0 : 1;
}

std::int16_t file_append(FileHandle handle) {
  file_error_clear();
  return failed(host().append(handle)) ? 0 : 1;
}

std::int64_t file_read_at(FileHandle handle, FilePos position, void* buffer, std::uint32_t count) {
  std::uint32_t got = 0;
  // The code is compared directly because failed() would write to the shared state.
  if (host().read_at(handle, position, buffer, count, &got) != kErrNone) return -1;
  return got;
}

void file_read_ahead(FileHandle handle, FilePos position, std::uint64_t count,
                     ReadAheadWatch* watch) {
  host().read_ahead(handle, position, count, watch);
}

std::int16_t file_reserve(FileHandle handle, std::uint64_t count) {
  return host().reserve(handle, count) ? 1 : 0;
}

bool file_space(FileHandle handle, std::uint64_t* free, std::uint64_t* total) {
  return host().space(handle, free, total);
}

std::int16_t file_trim(FileHandle handle, FilePos position, FilePos end) {
  file_error_clear();
  return failed(host().trim(handle, position, end)) ? 0 : 1;
}

std::uint16_t file_last_error() { return state.last_code; }
std::uint16_t file_error_class() { return state.error_class; }
std::uint16_t file_error_action() { return state.suggested_action; }
std::uint16_t file_error_locus() { return state.locus; }

std::uint16_t file_record_error(std::uint16_t code) {
  // The version is asked at the first failure and then kept until file_error_state_reset.
  if (state.dos_major == 0) state.dos_major = host().version().major;
  if (state.dos_major < 3) {
    state.last_code = code;
    return code;
  }
  // The request names no code or handle, so a failure should be recorded before another request is
  // made. The answer can differ from the code passed in: file_exists passes kErrFileNotFound for a
  // missing folder, and file_last_error then gives kErrPathNotFound.
  ExtendedError e = host().extended_error();
  state.last_code = e.code;
  state.error_class = e.error_class;
  state.suggested_action = e.action;
  state.locus = e.locus;
  return e.code;
}

std::int16_t file_consult_hook(std::int16_t kind, std::uint16_t code, const char* name) {
  // Recording first lets the hook read the class, action and locus of this failure. The hook
  // itself is given the request's own code, not the extended one that may have replaced it.
  file_record_error(code);
  if (error_hook == nullptr) return 0;
  return error_hook(kind, static_cast<std::int16_t>(code), name);
}

FileErrorHook file_set_error_hook(FileErrorHook hook) {
  FileErrorHook before = error_hook;
  error_hook = hook;
  return before;
}

FileErrorHook file_get_error_hook() { return error_hook; }

void file_error_clear() { state.last_code = 0; }

void file_error_set(std::uint16_t code) { state.last_code = code; }

void file_error_state_reset() {
  // This also forgets the DOS version, so the next failure asks for it again. A temporary name
  // waiting for its close is kept.
  state = {};
  error_hook = nullptr;
}

}  // namespace ravelog
