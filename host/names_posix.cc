/*
 * Turns a name written with either slash into a POSIX path whose existing parts carry the spelling
 * found on disk. resolve walks the name from left to right and hands its parts to
 * component_lookup, which tries the exact spelling first and scans the directory only when that
 * finds nothing. Both grow one PathBuf in place, so a lookup starts from the folder the earlier
 * ones settled. follow takes the path from resolve and then chases symbolic links by their text.
 * Failures travel as DOS codes, with 0 for success.
 */
#include "host/names_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "host/dos_rules.h"
#include "host/errors_posix.h"
#include "host/failure.h"

namespace ravelog::native {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Only a must end in NUL; b is a slice of a longer name. The lengths must agree: "data.log"
// against "DATA" with length 4 fails because a[4] is '.'.
bool folded_equal(const char* a, const char* b, std::size_t b_length) {
  for (std::size_t i = 0; i < b_length; ++i) {
    if (a[i] == '\0') return false;
    if (dos_fold(a[i]) != dos_fold(b[i])) return false;
  }
  return a[b_length] == '\0';
}

}  // namespace

bool is_dot_name(const char* name, std::size_t length) {
  return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

bool path_append(PathBuf* p, const char* bytes, std::size_t count) {
  // The extra 1 is room for the NUL, so length stays at most 8191.
  if (p->length + count + 1 > sizeof p->text) return false;
  std::memcpy(p->text + p->length, bytes, count);
  p->length += count;
  p->text[p->length] = '\0';
  return true;
}

const char* dir_or_dot(const PathBuf& dir) { return dir.length == 0 ? "." : dir.text; }

std::uint16_t dir_open(const PathBuf& dir, DIR** d) {
  *d = ::opendir(dir_or_dot(dir));
  if (*d != nullptr) return 0;
  int e = errno;
  if (e == ENOENT) return kErrPathNotFound;
  return dos_code(e);
}

std::uint16_t component_lookup(PathBuf* dir, const char* comp, std::size_t length, bool* found) {
  std::size_t dir_length = dir->length;
  if (!path_append(dir, comp, length)) return kErrPathNotFound;
  struct stat st;
  // lstat rather than stat lets a dangling link count as an existing entry.
  if (::lstat(dir->text, &st) == 0) {
    *found = true;
    return 0;
  }
  int e = errno;
  // Takes the component off again, since dir_open must see only the folder.
  dir->length = dir_length;
  dir->text[dir_length] = '\0';
  if (e == ENOTDIR) return kErrPathNotFound;
  if (e != ENOENT) return dos_code(e);
  *found = false;
  DIR* d = nullptr;
  if (std::uint16_t code = dir_open(*dir, &d)) return code;
  char match[256] = "";
  int matches = 0;
  while (struct dirent* entry = ::readdir(d)) {
    const char* name = entry->d_name;
    if (is_dot_name(name, std::strlen(name)) || !folded_equal(name, comp, length)) continue;
    if (++matches > 1) break;
    std::snprintf(match, sizeof match, "%s", name);
  }
  ::closedir(d);
  if (matches > 1) return kErrAmbiguousName;
  *found = matches == 1;
  // Cannot overflow: folding compares byte for byte, so match is as long as comp, which already
  // fitted above.
  path_append(dir, *found ? match : comp, *found ? std::strlen(match) : length);
  return 0;
}

std::uint16_t resolve(const char* name, bool last_is_pattern, Resolved* r) {
  r->path.length = 0;
  r->path.text[0] = '\0';
  r->exists = false;
  const char* p = name;
  if (is_separator(*p)) path_append(&r->path, "/", 1);
  while (is_separator(*p)) ++p;
  for (;;) {
    const char* end = p;
    while (*end != '\0' && !is_separator(*end)) ++end;
    std::size_t length = static_cast<std::size_t>(end - p);
    const char* next = end;
    while (is_separator(*next)) ++next;
    bool last = *next == '\0';
    if (last && *end != '\0') {
      // A name that ends with a separator: its last component is empty.
      bool found = false;
      if (std::uint16_t code = component_lookup(&r->path, p, length, &found)) return code;
      if (!found) return kErrPathNotFound;
      if (!path_append(&r->path, "/", 1)) return kErrPathNotFound;
      // For "logs\" this can give "Logs/" with last_start 5; exists stays false although the
      // folder was found.
      r->last_start = r->path.length;
      return 0;
    }
    if (last) {
      r->last_start = r->path.length;
      if (last_is_pattern) {
        if (!path_append(&r->path, p, length)) return kErrPathNotFound;
        return 0;
      }
      // A missing last component still gives 0, with exists false and the path complete, so a
      // caller can tell a new name from a missing folder. "LOGS\data.log" may become
      // "Logs/Data.Log" with last_start 5.
      return component_lookup(&r->path, p, length, &r->exists);
    }
    bool found = false;
    if (std::uint16_t code = component_lookup(&r->path, p, length, &found)) return code;
    if (!found) return kErrPathNotFound;
    if (!path_append(&r->path, "/", 1)) return kErrPathNotFound;
    p = next;
  }
}

// The links are followed as the system follows them, their text spelled
// as it is; only the name as given is looked up without regard to case.
std::uint16_t follow(const char* name, char* target, std::size_t capacity) {
  Resolved r;
  if (std::uint16_t code = resolve(name, false, &r)) return fail(code);
  const PathBuf name_path = r.path;
  PathBuf next;
  bool linked = false;
  for (int hops = 0;; ++hops) {
    struct stat st;
    // Also stops at a target that does not exist, so a dangling link yields the missing path.
    if (::lstat(r.path.text, &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == 40) return fail(kErrPathNotFound);  // as the system gives up
    char text[kPathBytes];
    const ssize_t n = ::readlink(r.path.text, text, sizeof text);
    if (n < 0) return fail_errno(errno);
    // readlink cuts long text silently, so a full buffer counts as too long.
    if (static_cast<std::size_t>(n) == sizeof text) return fail(kErrPathNotFound);
    next.length = 0;
    next.text[0] = '\0';
    // A relative target starts at the link's own folder: "a/b" pointing to "c" gives "a/c".
    if (text[0] != '/') {
      const char* slash = std::strrchr(r.path.text, '/');
      if (slash != nullptr)
        path_append(&next, r.path.text, static_cast<std::size_t>(slash - r.path.text) + 1);
    }
    if (!path_append(&next, text, static_cast<std::size_t>(n))) return fail(kErrPathNotFound);
    r.path = next;
    linked = true;
  }
  // A link the system follows in a way its text does not say (/proc's
  // links to a process's descriptors read "pipe:[4242]") names, by that
  // text, no file at all, or another: the name itself is the target then.
  struct stat named, st;
  if (linked && ::stat(name_path.text, &named) == 0 &&
      (::stat(r.path.text, &st) != 0 || st.st_dev != named.st_dev || st.st_ino != named.st_ino))
    linked = false;
  // When no link was followed, the caller gets the name as given, not the resolved spelling.
  const char* found = linked ? r.path.text : name;
  const std::size_t length = std::strlen(found);
  if (length + 1 > capacity) return fail(kErrPathNotFound);
  std::memcpy(target, found, length + 1);
  return 0;
}

}  // namespace ravelog::native
