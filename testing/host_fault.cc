#include "testing/host_fault.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ravelog {
namespace {

FaultPlan plan;
FaultCounts counts;
std::atomic<int> read_at_count{0};
std::int64_t disk_left = -1;
std::int64_t written_on_files = 0;  // bytes written through handles 5 up
std::uint64_t installed_at_ms = 0;  // the host's clock when the plan was put in force
Host fault_table;
const Host* before = nullptr;
bool installed = false;
bool wrote[64];  // by handle: a write went through it since it was opened

// A failure the substitute made up stands as the last failure until the real
// host fails again.
ExtendedError injected = {};
bool injected_is_last = false;

std::uint16_t inject(std::uint16_t code) {
  injected = ExtendedError{code, 11, 7, 2};  // a media error on the disk, either way
  injected_is_last = true;
  return code;
}

std::uint16_t pass(std::uint16_t code) {
  if (code != kErrNone) injected_is_last = false;
  return code;
}

const Host& real() { return host_native(); }

// The slow disk of the plan serves one read at a time, whichever thread
// asks, in the order they asked (as a disk's queue does): each read waits
// for the ones before it, and none is passed over by a thread that asks
// again and again.
std::mutex disk_busy;
std::condition_variable disk_free;
std::uint64_t disk_next = 0;     // the number the next read to come takes
std::uint64_t disk_serving = 0;  // the number of the read the disk serves

void slow_disk() {
  if (plan.read_delay_ms <= 0) return;
  std::unique_lock<std::mutex> held(disk_busy);
  const std::uint64_t mine = disk_next++;
  disk_free.wait(held, [mine] { return disk_serving == mine; });
  held.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(plan.read_delay_ms));
  held.lock();
  ++disk_serving;
  disk_free.notify_all();
}

// The position of an open handle, or -1 when the real host has none.
FilePos position_of(FileHandle handle) {
  FilePos position = -1;
  if (real().seek(handle, 0, 1, &position) != kErrNone) return -1;
  return position;
}

// Whether the request numbered `nth_now` of `count` bytes on handle is the
// one to fail: the plan's nth, or one whose bytes reach `at` (and, for a
// bad spot, start at or before it).
bool hits(std::int32_t nth, int nth_now, FilePos at, bool spot, FileHandle handle,
          std::uint32_t count) {
  if (nth > 0 && nth_now == nth) return true;
  if (at < 0) return false;
  FilePos position = position_of(handle);
  if (position < 0) return false;
  return position + static_cast<FilePos>(count) > at && (!spot || position <= at);
}

std::uint16_t f_open(const char* name, std::uint8_t mode, FileHandle* handle) {
  ++counts.open;
  return pass(real().open(name, mode, handle));
}

// The other run of create_race: it makes the name and writes its bytes
// through the real host, once, and keeps its handle only while it holds the
// file.
bool raced = false;

void another_run_creates(const char* name, std::uint16_t attributes) {
  raced = true;
  FileHandle other = -1;
  if (real().create(name, attributes, true, &other) != kErrNone) return;
  const char line[] = "ANOTHER RUN\r\n";
  std::uint32_t written = 0;
  if (plan.create_race == 3) {
    real().write(other, "\0", 1, &written);
  } else {
    real().write(other, line, sizeof line - 1, &written);
  }
  if (plan.create_race == 2 && real().lock(other) == kErrNone) return;
  real().close(other);
}

std::uint16_t f_create(const char* name, std::uint16_t attributes, bool only_new,
                       FileHandle* handle) {
  ++counts.create;
  if (plan.create_race != 0 && only_new && !raced) another_run_creates(name, attributes);
  return pass(real().create(name, attributes, only_new, handle));
}

std::uint16_t f_close(FileHandle handle) {
  ++counts.close;
  const bool lost = plan.close_lost != 0 && handle >= 5 && handle < 64 && wrote[handle];
  if (handle >= 0 && handle < 64) wrote[handle] = false;
  std::uint16_t code = pass(real().close(handle));
  return code == kErrNone && lost ? inject(kErrWriteFault) : code;
}

// A new file put in place is synced first: where the system loses written
// bytes, the sync says so as the close would, and nothing is replaced.
std::uint16_t f_replace(FileHandle fresh, const char* from, const char* to, FileHandle held,
                        FilePos carry_from) {
  if (plan.close_lost != 0 && fresh >= 5 && fresh < 64 && wrote[fresh]) {
    real().close(held);
    return inject(kErrWriteFault);
  }
  return pass(real().replace(fresh, from, to, held, carry_from));
}

std::uint16_t f_seek(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position) {
  ++counts.seek;
  return pass(real().seek(handle, offset, origin, position));
}

std::uint16_t f_read(FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* got) {
  ++counts.read;
  slow_disk();
  if (hits(plan.read_fail_nth, counts.read, plan.read_fail_at, true, handle, count)) {
    *got = 0;
    return inject(kErrReadFault);
  }
  if (plan.read_limit >= 0 && handle >= 5) {
    FilePos position = position_of(handle);
    FilePos room = position < plan.read_limit ? plan.read_limit - position : 0;
    if (static_cast<FilePos>(count) > room) count = static_cast<std::uint32_t>(room);
  }
  if (plan.read_bad_at >= 0 && plan.read_bad_bytes > 0 && handle >= 5 && count > 0) {
    FilePos position = position_of(handle);
    if (position >= 0 && position < plan.read_bad_at + plan.read_bad_bytes &&
        position + static_cast<FilePos>(count) > plan.read_bad_at) {
      *got = 0;
      if (position >= plan.read_bad_at) return inject(kErrReadFault);
      auto front = static_cast<std::uint32_t>(plan.read_bad_at - position);
      std::uint16_t code = pass(real().read(handle, buffer, front, got));
      if (code != kErrNone || *got < front || plan.read_bad_short != 0) return code;
      return inject(kErrReadFault);
    }
  }
  return pass(real().read(handle, buffer, count, got));
}

// A positioned read: the plan's delay, bad spot and shrunk end as for read,
// judged by the position asked for; a made-up failure is answered, not
// recorded (a positioned read records nothing). Nothing here is changed, so
// several threads may read at once.
std::uint16_t f_read_at(FileHandle handle, FilePos position, void* buffer, std::uint32_t count,
                        std::uint32_t* got) {
  const int nth = read_at_count.fetch_add(1, std::memory_order_relaxed) + 1;
  slow_disk();
  if (plan.read_at_fail_nth > 0 && nth == plan.read_at_fail_nth) {
    *got = 0;
    return kErrReadFault;
  }
  if (plan.read_fail_at >= 0 && position <= plan.read_fail_at &&
      position + static_cast<FilePos>(count) > plan.read_fail_at) {
    *got = 0;
    return kErrReadFault;
  }
  if (plan.read_limit >= 0 && handle >= 5) {
    FilePos room = position < plan.read_limit ? plan.read_limit - position : 0;
    if (static_cast<FilePos>(count) > room) count = static_cast<std::uint32_t>(room);
  }
  if (plan.read_bad_at >= 0 && plan.read_bad_bytes > 0 && handle >= 5 && count > 0 &&
      position >= 0 && position < plan.read_bad_at + plan.read_bad_bytes &&
      position + static_cast<FilePos>(count) > plan.read_bad_at) {
    *got = 0;
    if (position >= plan.read_bad_at) return kErrReadFault;
    auto front = static_cast<std::uint32_t>(plan.read_bad_at - position);
    std::uint16_t code = real().read_at(handle, position, buffer, front, got);
    if (code != kErrNone || *got < front || plan.read_bad_short != 0) return code;
    return kErrReadFault;
  }
  return real().read_at(handle, position, buffer, count, got);
}

// A read-ahead on the slow disk: the range read forwards a step at a time,
// each step one read of the disk, as the real host reads it, and watched
// as the real host's is.
void f_read_ahead(FileHandle handle, FilePos position, std::uint64_t count,
                  ReadAheadWatch* watch) {
  if (plan.read_delay_ms <= 0) return real().read_ahead(handle, position, count, watch);
  const FilePos end = position + static_cast<FilePos>(count);
  for (FilePos at = position; at < end; at += kReadAheadStepBytes) {
    if (watch != nullptr && at >= watch->until.load()) return;
    FilePos step = end - at < kReadAheadStepBytes ? end - at : kReadAheadStepBytes;
    slow_disk();
    real().read_ahead(handle, at, static_cast<std::uint64_t>(step), nullptr);
    if (watch != nullptr) watch->reached.store(at + step);
  }
}

// The counts so far into the file the setting RAVELOG_FAULT_COUNTS names,
// made anew, a "name=count" line each, so a test can read back what the
// built program asked for; nothing without the setting.
void write_counts() {
  const char* name = real().setting("RAVELOG_FAULT_COUNTS");
  if (name == nullptr || *name == '\0') return;
  char text[512];
  int length = std::snprintf(text, sizeof text,
                             "open=%d\ncreate=%d\nclose=%d\nseek=%d\nread=%d\nread_at=%d\n"
                             "write=%d\n",
                             counts.open, counts.create, counts.close, counts.seek, counts.read,
                             read_at_count.load(), counts.write);
  FileHandle file = -1;
  if (length <= 0 || real().create(name, 0, false, &file) != kErrNone) return;
  std::uint32_t written = 0;
  real().write(file, text, static_cast<std::uint32_t>(length), &written);
  real().close(file);
}

void f_exit(int code) {
  write_counts();
  real().exit(code);
}

void f_exit_by_signal(int signal) {
  write_counts();
  real().exit_by_signal(signal);
}

unsigned f_processors() { return plan.processors != 0 ? plan.processors : real().processors(); }

bool f_reserve(FileHandle handle, std::uint64_t count) {
  ++counts.reserve;
  return plan.no_reserve ? false : real().reserve(handle, count);
}

// As a run killed outright ends: at once, nothing of its own run after.
[[noreturn]] void killed() {
#ifdef SIGKILL
  std::raise(SIGKILL);
#endif
  std::_Exit(137);
}

std::uint16_t f_write(FileHandle handle, const void* buffer, std::uint32_t count,
                      std::uint32_t* written) {
  ++counts.write;
  if (plan.kill_at_write > 0 && counts.write == plan.kill_at_write) killed();
  if (handle >= 0 && handle < 64 && count > 0) wrote[handle] = true;
  if (hits(plan.write_fail_nth, counts.write, plan.write_fail_at, false, handle, count)) {
    *written = 0;
    return inject(kErrWriteFault);
  }
  std::uint32_t take = count;
  if (disk_left >= 0 && handle >= 5 && count > 0) {
    if (static_cast<std::int64_t>(take) > disk_left) take = static_cast<std::uint32_t>(disk_left);
    if (take == 0) {
      *written = 0;
      return kErrNone;  // a full disk takes nothing, and says so by the count
    }
  }
  if (plan.foreign_write_nth != 0 && counts.write == plan.foreign_write_nth && take > 1 &&
      handle >= 5) {
    // Another program's byte lands where this write's first byte was to go,
    // as when a write that is not one step meets another writer's.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    unsigned char other = static_cast<unsigned char>(bytes[0] ^ 0x20);
    std::uint32_t first = 0, rest = 0;
    std::uint16_t code = pass(real().write(handle, &other, 1, &first));
    if (code == kErrNone) code = pass(real().write(handle, bytes + 1, take - 1, &rest));
    *written = first + rest;
    return code;
  }
  std::uint16_t code = pass(real().write(handle, buffer, take, written));
  if (code == kErrNone && disk_left >= 0 && handle >= 5) disk_left -= *written;
  if (code == kErrNone && handle >= 5) written_on_files += *written;
  return code;
}

bool f_space(FileHandle handle, std::uint64_t* free, std::uint64_t* total) {
  ++counts.space;
  if (plan.fs_bytes < 0) return real().space(handle, free, total);
  if (handle < 5 || real().streams(handle)) return false;
  const std::int64_t left = plan.fs_bytes - written_on_files;
  *free = left > 0 ? static_cast<std::uint64_t>(left) : 0;
  *total = static_cast<std::uint64_t>(plan.fs_bytes);
  return true;
}


ExtendedError f_extended_error() {
  ++counts.extended_error;
  return injected_is_last ? injected : real().extended_error();
}

DosVersion f_version() {
  ++counts.version;
  DosVersion v = real().version();
  if (plan.dos_major != 0) v = DosVersion{plan.dos_major, 0};
  return v;
}

std::uint8_t* f_get_dta() {
  ++counts.get_dta;
  return real().get_dta();
}

void f_set_dta(std::uint8_t* area) {
  ++counts.set_dta;
  real().set_dta(area);
}

std::uint16_t f_find_first(const char* name, std::uint16_t attributes, bool moments) {
  ++counts.find_first;
  return pass(real().find_first(name, attributes, moments));
}

int f_interrupted() {
  if (plan.interrupt_signal != 0 && read_at_count.load() >= plan.interrupt_at_read &&
      (plan.interrupt_after_ms <= 0 ||
       real().clock_ms() - installed_at_ms >= static_cast<std::uint64_t>(plan.interrupt_after_ms)))
    return plan.interrupt_signal;
  return real().interrupted();
}

bool f_same_file(FileHandle a, FileHandle b) {
  ++counts.same_file;
  return real().same_file(a, b);
}

void f_con_exclude(FileHandle handle) {
  ++counts.con_exclude;
  real().con_exclude(handle);
}

void f_con_exclude_name(const char* name) {
  ++counts.con_exclude_name;
  real().con_exclude_name(name);
}

std::uint16_t f_lock(FileHandle handle) {
  ++counts.lock;
  if (plan.no_locks) return inject(kErrNoHolds);
  return pass(real().lock(handle));
}

std::uint16_t f_alone(FileHandle handle) {
  if (plan.no_leases) return inject(kErrNoHolds);
  return pass(real().alone(handle));
}

// Whether a handle 5 up has the named file open: the same file as a handle
// opened on the name only to ask.
bool open_anywhere(const char* name) {
  FileHandle probe = -1;
  if (real().open(name, 0x40, &probe) != kErrNone) return false;
  bool open = false;
  for (FileHandle h = 5; h < 20 && !open; ++h) open = h != probe && real().same_file(probe, h);
  real().close(probe);
  return open;
}

std::uint16_t f_remove(const char* name) {
  ++counts.remove;
  if (plan.no_open_remove && open_anywhere(name)) return inject(kErrSharing);
  return pass(real().remove(name));
}

std::uint16_t f_rename_new(const char* from, const char* to) {
  ++counts.rename_new;
  if (plan.no_links) return inject(kErrBadFunction);
  return pass(real().rename_new(from, to));
}

std::uint16_t f_temp_file(FileHandle* handle, char* folder, std::size_t capacity) {
  ++counts.temp_file;
  std::uint16_t code = pass(real().temp_file(handle, folder, capacity));
  if (!plan.no_tmpfile || (code != kErrNone && code != kErrBadFunction)) return code;
  if (code == kErrNone) real().close(*handle);  // made only for the folder's name
  *handle = -1;
  return inject(kErrBadFunction);
}

std::uint16_t f_append(FileHandle handle) {
  ++counts.append;
  return pass(real().append(handle));
}

// One decimal value, the whole of [text, end); false when it is not one.
bool parse_number(const char* text, const char* end, std::int64_t* value) {
  if (text == end) return false;
  char digits[32];
  std::size_t length = static_cast<std::size_t>(end - text);
  if (length >= sizeof digits) return false;
  std::memcpy(digits, text, length);
  digits[length] = '\0';
  char* stop = nullptr;
  errno = 0;
  long long v = std::strtoll(digits, &stop, 10);
  if (errno != 0 || *stop != '\0') return false;
  *value = v;
  return true;
}

bool key_is(const char* key, std::size_t length, const char* name) {
  return std::strlen(name) == length && std::memcmp(key, name, length) == 0;
}

bool plan_set(FaultPlan* p, const char* key, std::size_t length, std::int64_t v) {
  if (key_is(key, length, "dos_major")) {
    if (v < 0 || v > 255) return false;
    p->dos_major = static_cast<std::uint8_t>(v);
  } else if (key_is(key, length, "disk_bytes")) {
    p->disk_bytes = v;
  } else if (key_is(key, length, "read_fail_nth")) {
    if (v < 0 || v > INT32_MAX) return false;
    p->read_fail_nth = static_cast<std::int32_t>(v);
  } else if (key_is(key, length, "read_at_fail_nth")) {
    if (v < 0 || v > INT32_MAX) return false;
    p->read_at_fail_nth = static_cast<std::int32_t>(v);
  } else if (key_is(key, length, "read_fail_at")) {
    p->read_fail_at = v;
  } else if (key_is(key, length, "write_fail_nth")) {
    if (v < 0 || v > INT32_MAX) return false;
    p->write_fail_nth = static_cast<std::int32_t>(v);
  } else if (key_is(key, length, "write_fail_at")) {
    p->write_fail_at = v;
  } else if (key_is(key, length, "read_delay_ms")) {
    if (v < 0 || v > 60000) return false;
    p->read_delay_ms = v;
  } else if (key_is(key, length, "read_limit")) {
    p->read_limit = v;
  } else if (key_is(key, length, "read_bad_at")) {
    p->read_bad_at = v;
  } else if (key_is(key, length, "read_bad_bytes")) {
    p->read_bad_bytes = v;
  } else if (key_is(key, length, "read_bad_short")) {
    if (v < 0 || v > 1) return false;
    p->read_bad_short = static_cast<int>(v);
  } else if (key_is(key, length, "interrupt_at_read")) {
    if (v < 0 || v > INT32_MAX) return false;
    p->interrupt_at_read = static_cast<std::int32_t>(v);
  } else if (key_is(key, length, "interrupt_after_ms")) {
    if (v < 0 || v > 3600000) return false;
    p->interrupt_after_ms = v;
  } else if (key_is(key, length, "close_lost")) {
    if (v < 0 || v > 1) return false;
    p->close_lost = static_cast<int>(v);
  } else if (key_is(key, length, "kill_at_write")) {
    if (v < 0 || v > INT32_MAX) return false;
    p->kill_at_write = static_cast<std::int32_t>(v);
  } else if (key_is(key, length, "no_links")) {
    if (v < 0 || v > 1) return false;
    p->no_links = v != 0;
  } else if (key_is(key, length, "no_tmpfile")) {
    if (v < 0 || v > 1) return false;
    p->no_tmpfile = v != 0;
  } else if (key_is(key, length, "no_open_remove")) {
    if (v < 0 || v > 1) return false;
    p->no_open_remove = v != 0;
  } else if (key_is(key, length, "processors")) {
    if (v < 0 || v > 1024) return false;
    p->processors = static_cast<std::uint32_t>(v);
  } else if (key_is(key, length, "no_locks")) {
    if (v < 0 || v > 1) return false;
    p->no_locks = v != 0;
  } else if (key_is(key, length, "foreign_write_nth")) {
    if (v < 0 || v > INT32_MAX) return false;
    p->foreign_write_nth = static_cast<std::int32_t>(v);
  } else if (key_is(key, length, "no_leases")) {
    if (v < 0 || v > 1) return false;
    p->no_leases = v != 0;
  } else if (key_is(key, length, "fs_bytes")) {
    if (v < 0) return false;
    p->fs_bytes = v;
  } else if (key_is(key, length, "no_reserve")) {
    if (v < 0 || v > 1) return false;
    p->no_reserve = v != 0;
  } else if (key_is(key, length, "create_race")) {
    if (v < 0 || v > 3) return false;
    p->create_race = static_cast<int>(v);
  } else if (key_is(key, length, "interrupt_signal")) {
    if (v < 0 || v > 64) return false;
    p->interrupt_signal = static_cast<int>(v);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void fault_host_install(const FaultPlan& p) {
  plan = p;
  counts = {};
  read_at_count.store(0);
  disk_left = p.disk_bytes;
  written_on_files = 0;
  injected_is_last = false;
  std::memset(wrote, 0, sizeof wrote);
  installed_at_ms = real().clock_ms();
  raced = false;
  // Requests the substitute does not change go straight to the real host,
  // including any added to the table later.
  fault_table = host_native();
  fault_table.open = f_open;
  fault_table.create = f_create;
  fault_table.close = f_close;
  fault_table.replace = f_replace;
  fault_table.seek = f_seek;
  fault_table.read = f_read;
  fault_table.write = f_write;
  fault_table.extended_error = f_extended_error;
  fault_table.version = f_version;
  fault_table.get_dta = f_get_dta;
  fault_table.set_dta = f_set_dta;
  fault_table.find_first = f_find_first;
  fault_table.same_file = f_same_file;
  fault_table.lock = f_lock;
  fault_table.append = f_append;
  fault_table.alone = f_alone;
  fault_table.read_at = f_read_at;
  fault_table.read_ahead = f_read_ahead;
  fault_table.reserve = f_reserve;
  fault_table.space = f_space;
  fault_table.remove = f_remove;
  fault_table.temp_file = f_temp_file;
  fault_table.rename_new = f_rename_new;
  fault_table.processors = f_processors;
  fault_table.exit = f_exit;
  fault_table.exit_by_signal = f_exit_by_signal;
  fault_table.interrupted = f_interrupted;
  fault_table.con_exclude = f_con_exclude;
  fault_table.con_exclude_name = f_con_exclude_name;
  const Host* previous = host_install(&fault_table);
  if (!installed) before = previous;
  installed = true;
}

void fault_host_remove() {
  if (!installed) return;
  host_install(before);
  installed = false;
}

const FaultCounts& fault_host_counts() { return counts; }

int fault_host_read_at_count() { return read_at_count.load(); }

bool fault_plan_from_text(const char* text, FaultPlan* p) {
  *p = FaultPlan{};
  const char* at = text;
  while (*at != '\0') {
    const char* end = at;
    while (*end != '\0' && *end != ',') ++end;
    const char* equals = static_cast<const char*>(std::memchr(at, '=', static_cast<std::size_t>(end - at)));
    std::int64_t value = 0;
    if (equals == nullptr || !parse_number(equals + 1, end, &value) ||
        !plan_set(p, at, static_cast<std::size_t>(equals - at), value)) {
      *p = FaultPlan{};
      return false;
    }
    at = *end == ',' ? end + 1 : end;
  }
  return true;
}

}  // namespace ravelog
