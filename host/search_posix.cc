/*
 * Searches a folder for the DOS-style find. Both searches resolve the name they are given, then
 * split it into a folder and a last part. find_first puts its one answer into the shared transfer
 * area, so that result stands only until something else is written there. names hands matching
 * names straight to a visitor and leaves the transfer area alone.
 */
#include "host/search_posix.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>

#include "host/dos_rules.h"
#include "host/errors_posix.h"
#include "host/names_posix.h"
#include "host/parts.h"
#include "host/transfer_area.h"

namespace ravelog::native {
namespace {

std::uint8_t attributes_of(const char* name, const struct stat& st) {
  std::uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    a |= kAttrArchive;
  } else {
    a |= kAttrSystem;
  }
  // A leading dot stands for the hidden bit, except in the names "." and "..".
  if (name[0] == '.' && !is_dot_name(name, std::strlen(name))) a |= kAttrHidden;
  if (is_read_only(st)) a |= kAttrReadOnly;
  return a;
}

// The 43-byte result of the entry with that name and status; its time as
// the local time with moments (the first conversion reads the time zone).
void result_write(const char* name, const struct stat& st, std::uint8_t attributes, bool moments) {
  // Without moments t stays zeroed, which gives year 1900 and day 0, below the DOS range that
  // starts in 1980.
  struct tm t {};
  if (moments) {
    std::time_t mtime = st.st_mtime;
    ::localtime_r(&mtime, &t);
  }
  std::uint64_t size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  dos_result_write(transfer_area(), name, attributes,
                   DosMoment{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec},
                   size);
}

bool has_wildcard(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '*' || text[i] == '?') return true;
  }
  return false;
}

}  // namespace

// Mode 0444 leaves 0 here, mode 0644 leaves 0200. The bits alone decide, not whether this process
// may write.
bool is_read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// The entry's status following a link; the link itself when it leads nowhere.
bool entry_stat(const char* path, struct stat* st) {
  // For a dangling link lstat fills st with the link's own status, which is neither folder nor
  // regular file, so attributes_of reports a system entry.
  return ::stat(path, st) == 0 || ::lstat(path, st) == 0;
}

std::uint16_t find_first(const char* name, std::uint16_t attributes, bool moments) {
  Resolved r;
  if (std::uint16_t code = resolve(name, true, &r)) return fail(code);
  const char* pattern = r.path.text + r.last_start;
  std::size_t length = r.path.length - r.last_start;
  PathBuf dir;
  dir.length = r.last_start;
  std::memcpy(dir.text, r.path.text, dir.length);
  dir.text[dir.length] = '\0';

  if (!has_wildcard(pattern, length)) {
    // One name: the entry an open of it would reach.
    char wanted[256];
    // A name of 256 bytes or more is answered as not found, never cut to fit.
    if (length >= sizeof wanted) return fail(kErrNoMoreFiles);
    std::memcpy(wanted, pattern, length);
    wanted[length] = '\0';
    bool found = false;
    // The name ended at its folder. Opening it tells a folder that cannot be opened from one where
    // nothing matches.
    if (length == 0) {
      DIR* d = nullptr;
      if (std::uint16_t code = dir_open(dir, &d)) return fail(code);
      ::closedir(d);
      return fail(kErrNoMoreFiles);
    }
    if (std::uint16_t code = component_lookup(&dir, wanted, length, &found)) return fail(code);
    struct stat st;
    if (!found || !entry_stat(dir.text, &st)) return fail(kErrNoMoreFiles);
    // The result takes its name from dir after the lookup, not from the caller's spelling.
    const char* spelled = dir.text + r.last_start;
    std::uint8_t a = attributes_of(spelled, st);
    if (!dos_search_finds(a, attributes)) return fail(kErrNoMoreFiles);
    result_write(spelled, st, a, moments);
    return 0;
  }

  DIR* d = nullptr;
  if (std::uint16_t code = dir_open(dir, &d)) return fail(code);
  char best[256] = "";
  struct stat best_st {};
  std::uint8_t best_attributes = 0;
  bool found = false;
  while (struct dirent* entry = ::readdir(d)) {
    const char* entry_name = entry->d_name;
    if (is_dot_name(entry_name, std::strlen(entry_name))) continue;
    if (!dos_pattern_matches(pattern, length, entry_name)) continue;
    // readdir promises no order, so the lowest name in byte order is kept: with B.LOG held, C.LOG
    // is passed over before any stat, while A.LOG goes on.
    if (found && std::strcmp(entry_name, best) >= 0) continue;
    PathBuf full = dir;
    struct stat st;
    if (!path_append(&full, entry_name, std::strlen(entry_name)) || !entry_stat(full.text, &st))
      continue;
    std::uint8_t a = attributes_of(entry_name, st);
    // Tested before best changes, so an entry the attributes rule out cannot displace a valid one.
    if (!dos_search_finds(a, attributes)) continue;
    std::snprintf(best, sizeof best, "%s", entry_name);
    best_st = st;
    best_attributes = a;
    found = true;
  }
  ::closedir(d);
  if (!found) return fail(kErrNoMoreFiles);
  result_write(best, best_st, best_attributes, moments);
  return 0;
}

// The folder is found as every name's is; its entries are handed on as
// readdir gives them, each named with the folder as start spells it.
std::uint16_t names(const char* start, NameVisit visit, void* context) {
  Resolved r;
  if (std::uint16_t code = resolve(start, true, &r)) return fail(code);
  PathBuf dir;
  dir.length = r.last_start;
  std::memcpy(dir.text, r.path.text, dir.length);
  dir.text[dir.length] = '\0';
  // Split in start itself, since the resolved path may differ in length: "logs\ra" gives a
  // folder_length of 5 and "ra" as last.
  const char* last = start;
  for (const char* p = start; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  const std::size_t folder_length = static_cast<std::size_t>(last - start);
  const std::size_t length = std::strlen(last);
  DIR* d = nullptr;
  if (std::uint16_t code = dir_open(dir, &d)) return fail(code);
  // Overwritten for each entry, so a visitor must copy a name it wants to keep.
  char name[kPathBytes];
  while (struct dirent* entry = ::readdir(d)) {
    const std::size_t entry_length = std::strlen(entry->d_name);
    if (!dos_name_begins(last, length, entry->d_name) ||
        folder_length + entry_length >= sizeof name)
      continue;
    std::memcpy(name, start, folder_length);
    std::memcpy(name + folder_length, entry->d_name, entry_length + 1);
    visit(name, context);
  }
  ::closedir(d);
  return 0;
}

}  // namespace ravelog::native
