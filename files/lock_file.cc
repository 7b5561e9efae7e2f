#include "files/lock_file.h"

#include <cstdio>
#include <cstring>

#include "files/file_create.h"

namespace ravelog {
namespace {

// An empty lock file is one whose run was killed before it wrote its text
// (under the scheme of earlier versions, or another program's): after this
// long it is no run's.
constexpr std::int64_t kEmptyGoneSeconds = 60;
// Claims of claims a taker makes before it gives up: each needs a taker
// killed between two requests of its claim.
constexpr int kClaimDepth = 3;

// A lock file as it was found: whether it is there, its identity, and
// whether its run is gone (a killed run of this machine's, or empty and
// older than a minute); its text without the line end.
struct Seen {
  bool found;
  std::uint64_t id;
  bool gone;
  char text[kLockOwnerBytes];
};

// One that cannot be read is there all the same, and no run's that is gone.
void look(const char* name, Seen* seen) {
  *seen = Seen{};
  FileHandle h = -1;
  const std::uint16_t code = host().open(name, 0x40, &h);
  if (code != kErrNone) {
    seen->found = code != kErrFileNotFound && code != kErrPathNotFound;
    return;
  }
  seen->found = true;
  std::uint32_t got = 0;
  if (host().read(h, seen->text, sizeof seen->text - 1, &got) != kErrNone) got = 0;
  seen->text[got] = '\0';
  std::int64_t age = 0;
  const bool known = host().identity(h, &seen->id) == kErrNone && host().age(h, &age) == kErrNone;
  host().close(h);
  seen->text[std::strcspn(seen->text, "\r\n")] = '\0';
  seen->gone = known && (got == 0 ? age > kEmptyGoneSeconds : host().owner_gone(seen->text));
}

// Makes name anew with this run's text: 0, 80 when it exists, or the code
// of the failure (nothing is left behind).
std::uint16_t write_new(const LockFile& locks, const char* name) {
  FileHandle h = -1;
  if (std::uint16_t code = host().create(name, 0, true, &h)) return code;
  std::uint32_t written = 0;
  std::uint16_t code =
      host().write(h, locks.mine, static_cast<std::uint32_t>(locks.mine_length), &written);
  if (code == kErrNone && written != locks.mine_length) code = kErrWriteFault;
  if (host().close(h) != kErrNone && code == kErrNone) code = kErrWriteFault;
  if (code != kErrNone) host().remove(name);
  return code;
}

// Puts a lock file with this run's text at name where none is, whole, so
// no reader finds it empty: 0, 80 when one is there, or the code of the
// failure (nothing is left behind). A file system that can put no file in
// place so gets it made there and written, as before.
std::uint16_t place(const LockFile& locks, const char* name) {
  if (std::uint16_t code = write_new(locks, locks.fresh)) return code;
  const std::uint16_t code = host().rename_new(locks.fresh, name);
  if (code == kErrNone) return 0;
  host().remove(locks.fresh);
  return code == kErrBadFunction ? write_new(locks, name) : code;
}

enum class Claim { kWon, kLost, kChanged };

// Takes over the lock file at name, found as stale (its run gone), in one
// step that one taker alone can make: this run's lock is put where no other
// can be, at NAME.ID (ID stale's identity), and then, while name still is
// stale, renamed over it. A taker that finds another's lock at NAME.ID has
// lost to it (its text in text); one whose lock there is a killed taker's
// claims that the same way first. kChanged: name is no longer stale, and
// nothing of this run's is left.
Claim claim(const LockFile& locks, const char* name, const Seen& stale, int depth, char* text) {
  char slot[kLockNameBytes];
  const int n = std::snprintf(slot, sizeof slot, "%s.%llu", name,
                              static_cast<unsigned long long>(stale.id));
  std::uint16_t code = n < 0 || static_cast<std::size_t>(n) >= sizeof slot
                           ? std::uint16_t{kErrPathNotFound}
                           : place(locks, slot);
  if (code == kErrFileExists) {
    Seen other;
    look(slot, &other);
    if (!other.found) return Claim::kChanged;
    if (!other.gone || depth + 1 == kClaimDepth) {
      std::memcpy(text, other.text, sizeof other.text);
      return Claim::kLost;
    }
    const Claim taken = claim(locks, slot, other, depth + 1, text);
    if (taken != Claim::kWon) return taken;
  } else if (code != kErrNone) {
    std::memcpy(text, stale.text, sizeof stale.text);
    return Claim::kLost;
  }
  // This run's lock is at slot: no other taker can take stale over now, and
  // nothing else puts a file in its place.
  Seen now;
  look(name, &now);
  if (now.found && now.gone && now.id == stale.id && std::strcmp(now.text, stale.text) == 0 &&
      host().rename(slot, name) == kErrNone)
    return Claim::kWon;
  host().remove(slot);
  return Claim::kChanged;
}

// Holds the lock file lock: 0, 32 with the holder's text in text, or the
// code of a failure.
std::uint16_t take(const LockFile& locks, const char* lock, char* text) {
  for (int round = 0; round < 4; ++round) {
    const std::uint16_t code = place(locks, lock);
    if (code == kErrNone) return 0;
    if (code != kErrFileExists) return code;
    Seen seen;
    look(lock, &seen);
    if (!seen.found) continue;  // its run ended meanwhile
    if (!seen.gone) {
      std::memcpy(text, seen.text, sizeof seen.text);
      return kErrSharing;
    }
    const Claim taken = claim(locks, lock, seen, 0, text);
    if (taken == Claim::kWon) return 0;
    if (taken == Claim::kLost) return kErrSharing;
  }
  Seen seen;
  look(lock, &seen);
  std::memcpy(text, seen.text, sizeof seen.text);
  return kErrSharing;
}

// What another can have written shows as printable text only: no byte of
// it reaches a terminal as a control.
void printable(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte > 0x7E) *c = '?';
  }
}

}  // namespace

std::uint16_t lock_file_take(LockFile& locks, const char* path, FileHandle handle, char* holder,
                             std::size_t capacity) {
  holder[0] = '\0';
  if (locks.held_count == kHeldLocks) return kErrNoHandles;
  std::uint64_t id = 0;
  if (std::uint16_t code = host().identity(handle, &id)) return code;
  std::size_t folder = 0;  // the folder as typed, its separator included
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\' || (path[i] == ':' && i == 1)) folder = i + 1;
  }
  char* lock = locks.held_names[locks.held_count];
  const int n = std::snprintf(lock, kLockNameBytes, "%.*sravelog-%llu.lock",
                              static_cast<int>(folder), path, static_cast<unsigned long long>(id));
  if (n < 0 || static_cast<std::size_t>(n) >= kLockNameBytes ||
      !file_name_of_run(locks.fresh, sizeof locks.fresh, lock, ".new"))
    return kErrPathNotFound;
  char owner[kLockOwnerBytes];
  host().owner(owner, sizeof owner);
  locks.mine_length =
      static_cast<std::size_t>(std::snprintf(locks.mine, sizeof locks.mine, "%s\n", owner));
  file_sweep_runs(lock, ".new");  // the new files of runs killed while they took one
  char theirs[kLockOwnerBytes] = {};
  const std::uint16_t code = take(locks, lock, theirs);
  if (code == kErrNone) {
    ++locks.held_count;
    return 0;
  }
  if (code == kErrSharing) {
    printable(theirs);
    std::snprintf(holder, capacity, "%s: %s", lock, theirs);
  }
  return code;
}

bool lock_file_held(const LockFile& locks) { return locks.held_count > 0; }

void lock_file_release(LockFile& locks) {
  while (locks.held_count > 0) host().remove(locks.held_names[--locks.held_count]);
}

}  // namespace ravelog
