#include "files/file_create.h"

#include <cstdio>
#include <cstring>

#include "files/file_exists.h"
#include "files/file_ops.h"

namespace ravelog {
namespace {

// Room for any owner text the host writes ("PID HOST").
constexpr std::size_t kOwnerBytes = 400;

// One creation attempt; the handle, or -1 with last_code set.
FileHandle create_attempt(const char* name, std::uint16_t attributes) {
  file_error_clear();
  FileHandle handle = -1;
  std::uint16_t code;
  if (host().version().major >= 3) {
    code = host().create(name, attributes, true, &handle);
  } else {
    // A host that reports a version before 3 cannot be asked for a new file
    // only: the name is looked up first, then created.
    bool settled = false;
    std::int16_t exists =
        file_exists(name, static_cast<std::int16_t>(attributes & 0xFF), &settled);
    if (settled) {
      code = exists ? std::uint16_t{kErrFileExists} : host().create(name, attributes, false, &handle);
    } else if (file_last_error() != 0) {
      code = file_last_error();
    } else {
      // An entry holds the name but has none of the attributes asked for:
      // the name is still taken.
      code = kErrFileExists;
    }
  }
  if (code == kErrNone) return handle;
  file_error_set(code);
  return -1;
}

// This run's owner text ("PID HOST") in its two parts, and whether the
// machine's name can stand in a file's name as it is.
struct RunOwner {
  char pid[24];
  char machine[kOwnerBytes];
  bool plain;
};

bool plain_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.';
}

void run_owner(RunOwner* o) {
  char owner[kOwnerBytes];
  host().owner(owner, sizeof owner);
  const char* space = std::strchr(owner, ' ');
  const std::size_t pid_length = space == nullptr ? 0 : static_cast<std::size_t>(space - owner);
  o->pid[0] = '\0';
  o->machine[0] = '\0';
  if (pid_length == 0 || pid_length >= sizeof o->pid) {
    std::memcpy(o->pid, "0", 2);
  } else {
    std::memcpy(o->pid, owner, pid_length);
    o->pid[pid_length] = '\0';
    std::snprintf(o->machine, sizeof o->machine, "%s", space + 1);
  }
  o->plain = o->machine[0] != '\0';
  for (const char* c = o->machine; *c != '\0'; ++c) o->plain = o->plain && plain_byte(*c);
}

// A sweep under way: the length of base's last part (the folder's entries
// handed on begin with it), and the suffix.
struct Sweep {
  std::size_t base_length;
  const char* suffix;
  std::size_t suffix_length;
};

// name (its folder, then base's last part and more) is removed when the
// rest is ".PID@HOST" and the suffix, PID's process is gone, and HOST this
// machine: the host's owner_gone judges the two as the owner text of a run.
void sweep_one(const char* name, void* context) {
  const Sweep& sweep = *static_cast<const Sweep*>(context);
  const char* entry = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') entry = p + 1;
  }
  const std::size_t length = std::strlen(entry);
  if (length < sweep.base_length + sweep.suffix_length + 4 || entry[sweep.base_length] != '.' ||
      std::strcmp(entry + length - sweep.suffix_length, sweep.suffix) != 0)
    return;
  const char* pid = entry + sweep.base_length + 1;
  const char* at = pid;
  while (*at >= '0' && *at <= '9') ++at;
  const char* machine = at + 1;
  const char* machine_end = entry + length - sweep.suffix_length;
  const std::size_t pid_length = static_cast<std::size_t>(at - pid);
  if (*at != '@' || pid_length == 0 || pid_length > 10 || machine >= machine_end) return;
  char owner[kOwnerBytes];
  const int n = std::snprintf(owner, sizeof owner, "%.*s %.*s", static_cast<int>(pid_length), pid,
                              static_cast<int>(machine_end - machine), machine);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof owner) return;
  if (host().owner_gone(owner)) host().remove(name);
}

}  // namespace

FileHandle file_create(const char* name, std::uint16_t attributes) {
  for (;;) {
    FileHandle handle = create_attempt(name, attributes);
    if (handle != -1) return handle;
    if (file_consult_hook(2, file_last_error(), name) == 0) return -1;
  }
}

bool file_name_of_run(char* path, std::size_t capacity, const char* base, const char* suffix) {
  RunOwner owner;
  run_owner(&owner);
  const char* parts[] = {base, ".", owner.pid, "@", owner.plain ? owner.machine : "_", suffix};
  std::size_t at = 0;
  for (const char* part : parts) {
    const std::size_t length = std::strlen(part);
    if (capacity - at <= length) return false;
    std::memcpy(path + at, part, length);
    at += length;
  }
  path[at] = '\0';
  return true;
}

void file_sweep_runs(const char* base, const char* suffix) {
  // Names written with "_" for the machine are no machine's to judge.
  RunOwner owner;
  run_owner(&owner);
  if (!owner.plain) return;
  const char* last = base;
  for (const char* p = base; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  Sweep sweep{std::strlen(last), suffix, std::strlen(suffix)};
  host().names(base, sweep_one, &sweep);
}

}  // namespace ravelog
