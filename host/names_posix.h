// Name resolution for the POSIX host, whose names are case-sensitive where
// DOS's are not. Each part of a path is the entry spelled so when there is
// one, otherwise the one entry whose name folds to it; two or more such
// entries make the name ambiguous. Only the ASCII letters fold: the host's
// names are UTF-8, whose bytes from 80h up stand for themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <dirent.h>

namespace ravelog::native {

inline constexpr std::size_t kPathBytes = 8192;

// A path being built: the directory part ends with '/' (or is empty, for the
// current directory).
struct PathBuf {
  char text[kPathBytes];
  std::size_t length;
};

// Appends count bytes and a NUL; false (nothing changed) when they do not fit.
bool path_append(PathBuf* p, const char* bytes, std::size_t count);
// True for "." and "..".
bool is_dot_name(const char* name, std::size_t length);
// Opens the directory of a path for a scan; 0 and *d, or a DOS code.
std::uint16_t dir_open(const PathBuf& dir, DIR** d);
// Looks up one component in dir: 0 with *found, and the entry's spelling
// appended to dir when found (the component as given when not); 256 when it
// is not spelled as any entry and more than one entry folds to it; 3 when
// dir is no folder or the path would not fit; or the code of a folder that
// cannot be read.
std::uint16_t component_lookup(PathBuf* dir, const char* comp, std::size_t length, bool* found);

// The result of resolving a name: the whole host path, where its last
// component starts, and whether that names an entry.
struct Resolved {
  PathBuf path;
  std::size_t last_start;
  bool exists;
};

// Resolves every component but the last; the last is looked up too unless
// it is a search pattern. 0; 3 when a folder on the way is missing or the
// path would not fit; or the code component_lookup answers for a component
// (256 for one that cannot be told apart).
std::uint16_t resolve(const char* name, bool last_is_pattern, Resolved* r);

}  // namespace ravelog::native
