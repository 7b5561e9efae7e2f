#include "files/lock_file.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace ravelog {
namespace {

// Room for a typed name (command words are 128 bytes) and the suffix.
constexpr std::size_t kLockNameBytes = 160;

char lock_name[kLockNameBytes];
bool held = false;

// The lock file's text, its line end left off; empty when it cannot be read.
void read_owner(char* text, std::size_t capacity) {
  text[0] = '\0';
  FileHandle h = -1;
  if (host().open(lock_name, 0x40, &h) != kErrNone) return;
  std::uint32_t got = 0;
  if (host().read(h, text, static_cast<std::uint32_t>(capacity - 1), &got) != kErrNone) got = 0;
  host().close(h);
  text[got] = '\0';
  text[std::strcspn(text, "\r\n")] = '\0';
}

// Makes the lock file anew with this run's name in it: 0, 80 when it
// exists, or the code of the failure (nothing is left behind).
std::uint16_t make(const char* owner) {
  FileHandle h = -1;
  if (std::uint16_t code = host().create(lock_name, 0, true, &h)) return code;
  char text[kLockOwnerBytes + 2];
  int length = std::snprintf(text, sizeof text, "%s\n", owner);
  std::uint32_t written = 0;
  std::uint16_t code = host().write(h, text, static_cast<std::uint32_t>(length), &written);
  if (code == kErrNone && written != static_cast<std::uint32_t>(length)) code = kErrWriteFault;
  if (host().close(h) != kErrNone && code == kErrNone) code = kErrWriteFault;
  if (code != kErrNone) host().remove(lock_name);
  return code;
}

}  // namespace

std::uint16_t lock_file_take(const char* path, char* holder, std::size_t capacity) {
  holder[0] = '\0';
  int n = std::snprintf(lock_name, sizeof lock_name, "%s.lock", path);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof lock_name) return kErrPathNotFound;
  char mine[kLockOwnerBytes];
  host().owner(mine, sizeof mine);
  char theirs[kLockOwnerBytes];
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint16_t code = make(mine);
    if (code == kErrNone) {
      held = true;
      return kErrNone;
    }
    if (code != kErrFileExists) return code;
    read_owner(theirs, sizeof theirs);
    // A run of this machine that was killed left it: it is taken over once,
    // unless another run took it over first (its text changed meanwhile).
    if (attempt == 0 && host().owner_gone(theirs)) {
      char again[kLockOwnerBytes];
      read_owner(again, sizeof again);
      if (std::strcmp(again, theirs) == 0) {
        host().remove(lock_name);
        continue;
      }
      std::memcpy(theirs, again, sizeof theirs);
    }
    break;
  }
  std::snprintf(holder, capacity, "%s: %s", lock_name, theirs);
  return kErrSharing;
}

bool lock_file_held() { return held; }

void lock_file_release() {
  if (!held) return;
  held = false;
  host().remove(lock_name);
}

}  // namespace ravelog
