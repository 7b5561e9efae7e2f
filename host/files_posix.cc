// The POSIX host's file services, made to behave as DOS's do: small handles
// from 5 on with a position of our own per handle, names looked up without
// regard to case, DOS attributes read off the host's file modes, a directory
// search into an emulated transfer area, and errno turned into DOS codes.
// Every read and write is one transfer at the handle's position, handed to
// the operating system before the request returns.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/posix_parts.h"

namespace ravelog::posix {
namespace {

// ---------------------------------------------------------------------------
// Errors: the last failed request, for the extended-error request.

struct CodeInfo {
  std::uint16_t code;
  std::uint8_t error_class, action, locus;
};

// Class, action and locus that DOS answers after a failure with each code.
constexpr CodeInfo kCodeInfo[] = {
    {kErrBadFunction, 7, 4, 1},  {kErrFileNotFound, 8, 3, 2}, {kErrPathNotFound, 8, 3, 2},
    {kErrNoHandles, 1, 4, 1},    {kErrAccessDenied, 3, 3, 2}, {kErrBadHandle, 7, 4, 1},
    {kErrNoMemory, 1, 4, 5},     {kErrBadAccessCode, 7, 4, 1}, {kErrNoMoreFiles, 8, 3, 2},
    {kErrWriteFault, 11, 7, 2},  {kErrReadFault, 11, 7, 2},   {kErrGeneralFailure, 13, 5, 2},
    {kErrSharing, 10, 2, 2},     {kErrFileExists, 12, 3, 2},  {kErrAmbiguousName, 12, 3, 2},
};

ExtendedError last_failure = {0, 0, 0, 0};

// Remembers a failed request and answers its code.
std::uint16_t fail(std::uint16_t code) {
  last_failure = {code, 13, 5, 1};
  for (const CodeInfo& info : kCodeInfo) {
    if (info.code == code) last_failure = {code, info.error_class, info.action, info.locus};
  }
  return code;
}

// Which transfer a failing errno came from: an I/O error is a read fault or a
// write fault according to the direction.
enum class Direction { kOther, kRead, kWrite };

std::uint16_t dos_code(int error, Direction direction = Direction::kOther) {
  switch (error) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrNoHandles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kErrAccessDenied;
    case EBADF: return kErrBadHandle;
    case EEXIST: return kErrFileExists;
    case EIO:
      if (direction == Direction::kRead) return kErrReadFault;
      if (direction == Direction::kWrite) return kErrWriteFault;
      return kErrGeneralFailure;
    default: return kErrGeneralFailure;
  }
}

std::uint16_t fail_errno(int error, Direction direction = Direction::kOther) {
  return fail(dos_code(error, direction));
}

// ---------------------------------------------------------------------------
// Handles. Handles 0 to 4 are DOS's standard devices; files get 5 and up.

constexpr FileHandle kFirstFileHandle = 5;
constexpr int kHandleCount = 20;  // DOS's handle table per process

// One open file. `position` is ours, not the descriptor's: DOS lets it stand
// anywhere, also before the start, and the bytes are read and written at it.
struct OpenFile {
  bool in_use;
  int fd;
  bool can_read;
  bool can_write;
  bool seekable;  // a regular file or block device; FIFOs and the like stream
  FilePos position;
};

OpenFile open_files[kHandleCount];

OpenFile* file_of(FileHandle handle) {
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  OpenFile* f = &open_files[handle];
  return f->in_use ? f : nullptr;
}

// Takes the lowest free handle for fd; -1 when no handle is left.
FileHandle handle_take(int fd, std::uint8_t access, const struct stat& st) {
  for (FileHandle h = kFirstFileHandle; h < kHandleCount; ++h) {
    OpenFile& f = open_files[h];
    if (f.in_use) continue;
    f = OpenFile{};
    f.fd = fd;
    f.can_read = access != 1;
    f.can_write = access != 0;
    f.seekable = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    f.in_use = true;
    return h;
  }
  return -1;
}

// The one place where a handle's bytes are read from the host: up to count
// bytes at position into buffer. Answers 0 with *got (0 at the end) or an
// errno.
int bytes_read(const OpenFile& f, FilePos position, void* buffer, std::uint32_t count,
               std::uint32_t* got) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t n = f.seekable ? ::pread(f.fd, out + done, count - done, position + done)
                           : ::read(f.fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Past the largest size the file system allows there is nothing to read.
      if (f.seekable && done == 0 && (errno == EINVAL || errno == EFBIG)) break;
      if (done > 0) break;
      *got = 0;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
    if (!f.seekable) break;  // a stream hands over what it has
  }
  *got = done;
  return 0;
}

// The one place where a handle's bytes are written to the host: count bytes
// at position. What the disk cannot take (full, or past the largest size) is
// left out and *written says how much went; answers 0 or an errno.
int bytes_write(const OpenFile& f, FilePos position, const void* buffer, std::uint32_t count,
                std::uint32_t* written) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t n = f.seekable ? ::pwrite(f.fd, in + done, count - done, position + done)
                           : ::write(f.fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == ENOSPC || errno == EFBIG || done > 0) break;
      *written = 0;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  *written = done;
  return 0;
}

// Cuts or extends the file to position; a size the disk cannot reach changes
// nothing and is not an error, as with a write that does not fit.
int bytes_cut(const OpenFile& f, FilePos position) {
  if (!f.seekable) return 0;
  while (::ftruncate(f.fd, position) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EFBIG || errno == EINVAL) return 0;
    return errno;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Names: DOS names are not case-sensitive; the host's are. Each component is
// taken as spelled when it exists, otherwise the one directory entry whose
// folded name equals the folded component; two or more such entries make the
// name ambiguous. Only the ASCII letters fold: the host's names are UTF-8,
// whose bytes from 80h up no single-byte table can fold right, so they stand
// for themselves.

constexpr std::size_t kPathBytes = 8192;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::uint8_t name_fold(char c) {
  auto b = static_cast<std::uint8_t>(c);
  return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - ('a' - 'A')) : b;
}

bool folded_equal(const char* a, const char* b, std::size_t b_length) {
  for (std::size_t i = 0; i < b_length; ++i) {
    if (a[i] == '\0') return false;
    if (name_fold(a[i]) != name_fold(b[i])) return false;
  }
  return a[b_length] == '\0';
}

bool is_dot_name(const char* name, std::size_t length) {
  return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

// A path being built: the directory part ends with '/' (or is empty, for the
// current directory).
struct PathBuf {
  char text[kPathBytes];
  std::size_t length;
};

bool path_append(PathBuf* p, const char* bytes, std::size_t count) {
  if (p->length + count + 1 > sizeof p->text) return false;
  std::memcpy(p->text + p->length, bytes, count);
  p->length += count;
  p->text[p->length] = '\0';
  return true;
}

const char* dir_or_dot(const PathBuf& dir) { return dir.length == 0 ? "." : dir.text; }

// Opens the directory of a path for a scan; 0 and *d, or a DOS code.
std::uint16_t dir_open(const PathBuf& dir, DIR** d) {
  *d = ::opendir(dir_or_dot(dir));
  if (*d != nullptr) return 0;
  int e = errno;
  if (e == ENOENT) return kErrPathNotFound;
  return dos_code(e);
}

// Looks up one component in dir. 0 with *found and the host's spelling
// appended to dir when found (the component as given when not); 256 when it
// is not spelled as any entry and more than one folds to it; or a DOS code
// when the directory itself cannot be read.
std::uint16_t component_lookup(PathBuf* dir, const char* comp, std::size_t length, bool* found) {
  std::size_t dir_length = dir->length;
  if (!path_append(dir, comp, length)) return kErrPathNotFound;
  struct stat st;
  if (::lstat(dir->text, &st) == 0) {
    *found = true;
    return 0;
  }
  int e = errno;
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
  path_append(dir, *found ? match : comp, *found ? std::strlen(match) : length);
  return 0;
}

// The result of resolving a name: the whole host path, where its last
// component starts, and whether that names an entry.
struct Resolved {
  PathBuf path;
  std::size_t last_start;
  bool exists;
};

// Resolves every component but the last; the last is looked up too unless
// it is a search pattern. 0, or 3 when a directory on the way is missing.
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
      r->last_start = r->path.length;
      return 0;
    }
    if (last) {
      r->last_start = r->path.length;
      if (last_is_pattern) {
        if (!path_append(&r->path, p, length)) return kErrPathNotFound;
        return 0;
      }
      return component_lookup(&r->path, p, length, &r->exists);
    }
    bool found = false;
    if (std::uint16_t code = component_lookup(&r->path, p, length, &found)) return code;
    if (!found) return kErrPathNotFound;
    if (!path_append(&r->path, "/", 1)) return kErrPathNotFound;
    p = next;
  }
}

// ---------------------------------------------------------------------------
// Attributes, as a search sees them.

constexpr std::uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08,
                       kDirectory = 0x10, kArchive = 0x20;

bool is_read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

std::uint8_t attributes_of(const char* name, const struct stat& st) {
  std::uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    a |= kArchive;
  } else {
    a |= kSystem;
  }
  if (name[0] == '.' && !is_dot_name(name, std::strlen(name))) a |= kHidden;
  if (is_read_only(st)) a |= kReadOnly;
  return a;
}

// Read-only and archive entries are found whatever is asked for; hidden,
// system and directory entries only when their bit is asked for.
bool search_finds(std::uint8_t entry, std::uint16_t asked) {
  return (entry & (kHidden | kSystem | kDirectory) & ~asked) == 0;
}

// The entry's status following a link; the link itself when it leads nowhere.
bool entry_stat(const char* path, struct stat* st) {
  return ::stat(path, st) == 0 || ::lstat(path, st) == 0;
}

// ---------------------------------------------------------------------------
// The directory search and the transfer area.

std::uint8_t default_area[128];  // the transfer area at start
std::uint8_t* transfer_area = default_area;

// `*` any run, `?` one character, without regard to case; `*.*` every name.
bool pattern_matches(const char* pattern, std::size_t length, const char* name) {
  if (length == 3 && std::memcmp(pattern, "*.*", 3) == 0) return true;
  std::size_t p = 0, n = 0, star = static_cast<std::size_t>(-1), star_n = 0;
  std::size_t name_length = std::strlen(name);
  while (n < name_length) {
    if (p < length && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < length &&
               (pattern[p] == '?' || name_fold(pattern[p]) == name_fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != static_cast<std::size_t>(-1)) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < length && pattern[p] == '*') ++p;
  return p == length;
}

void put16(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// The 43-byte result: search state (none kept), attribute, time, date, size
// and the name with its ASCII letters in upper case, cut to the 12 bytes DOS
// has room for.
void result_write(const char* name, const struct stat& st, std::uint8_t attributes) {
  std::uint8_t* out = transfer_area;
  std::memset(out, 0, kFindResultBytes);
  out[21] = attributes;
  struct tm t {};
  std::time_t mtime = st.st_mtime;
  ::localtime_r(&mtime, &t);
  if (t.tm_year < 80) t = tm{0, 0, 0, 1, 0, 80};
  if (t.tm_year > 80 + 127) t = tm{58, 59, 23, 31, 11, 80 + 127};
  put16(out + 22, static_cast<unsigned>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2));
  put16(out + 24, static_cast<unsigned>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday));
  std::uint64_t size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  std::uint32_t size32 = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  put16(out + 26, size32 & 0xFFFF);
  put16(out + 28, size32 >> 16);
  for (int i = 0; i < 12 && name[i] != '\0'; ++i)
    out[30 + i] = name_fold(name[i]);
}

bool has_wildcard(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '*' || text[i] == '?') return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The requests.

std::uint16_t open(const char* name, std::uint8_t mode, FileHandle* handle) {
  *handle = -1;
  std::uint8_t access = mode & 0x07;
  if (access > 2) return fail(kErrBadAccessCode);
  Resolved r;
  if (std::uint16_t code = resolve(name, false, &r)) return fail(code);
  int flags = (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK;
  if (mode & 0x80) flags |= O_CLOEXEC;
  int fd;
  do {
    fd = ::open(r.path.text, flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail_errno(errno);
  struct stat st;
  std::uint16_t code = 0;
  if (::fstat(fd, &st) != 0) {
    code = dos_code(errno);
  } else if (S_ISDIR(st.st_mode) || (access != 0 && is_read_only(st))) {
    code = kErrAccessDenied;  // also for root: DOS refuses it whoever asks
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    code = dos_code(errno);
  } else if ((*handle = handle_take(fd, access, st)) < 0) {
    code = kErrNoHandles;
  }
  if (code != 0) {
    ::close(fd);
    return fail(code);
  }
  return 0;
}

std::uint16_t create(const char* name, std::uint16_t attributes, bool only_new,
                     FileHandle* handle) {
  *handle = -1;
  if (attributes & (kVolume | kDirectory)) return fail(kErrAccessDenied);
  Resolved r;
  if (std::uint16_t code = resolve(name, false, &r)) return fail(code);
  if (r.exists && only_new) return fail(kErrFileExists);
  mode_t perms = (attributes & kReadOnly) ? 0444 : 0666;
  int fd;
  if (r.exists) {
    // Function 3Ch over an existing entry: the same file, emptied.
    struct stat st;
    if (!entry_stat(r.path.text, &st)) return fail_errno(errno);
    if (S_ISDIR(st.st_mode) || is_read_only(st)) return fail(kErrAccessDenied);
    do {
      fd = ::open(r.path.text, O_RDWR | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail_errno(errno);
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && (::ftruncate(fd, 0) != 0 ||
                    ((attributes & kReadOnly) && ::fchmod(fd, st.st_mode & 07555) != 0))) {
      int e = errno;
      ::close(fd);
      return fail_errno(e);
    }
  } else {
    // A new name is stored with its ASCII letters in upper case, as DOS
    // stores names; no entry folds to it, or it would exist.
    for (std::size_t i = r.last_start; i < r.path.length; ++i)
      r.path.text[i] = static_cast<char>(name_fold(r.path.text[i]));
    do {
      fd = ::open(r.path.text, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK, perms);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail_errno(errno);
  }
  struct stat st;
  std::uint16_t code = 0;
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    code = dos_code(errno);
  } else if ((*handle = handle_take(fd, 2, st)) < 0) {
    code = kErrNoHandles;
  }
  if (code != 0) {
    ::close(fd);
    if (!r.exists) ::unlink(r.path.text);
    return fail(code);
  }
  return 0;
}

std::uint16_t close(FileHandle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  f->in_use = false;
  // The descriptor is gone whatever close answers; only a lost write counts.
  if (::close(f->fd) != 0 && errno == EIO) return fail(kErrWriteFault);
  return 0;
}

std::uint16_t seek(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  FilePos base = 0;
  if (origin == 1) {
    base = f->position;
  } else if (origin == 2) {
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return fail_errno(errno);
    base = f->seekable ? st.st_size : 0;
  } else if (origin != 0) {
    return fail(kErrBadFunction);
  }
  FilePos target;
  if (__builtin_add_overflow(base, offset, &target)) return fail(kErrBadFunction);
  f->position = target;
  *position = target;
  return 0;
}

std::uint16_t read(FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_read) return fail(kErrAccessDenied);
  if (count == 0 || f->position < 0) return 0;  // nothing lies before the start
  if (int e = bytes_read(*f, f->position, buffer, count, got)) return fail_errno(e, Direction::kRead);
  f->position += *got;
  return 0;
}

std::uint16_t write(FileHandle handle, const void* buffer, std::uint32_t count,
                    std::uint32_t* written) {
  *written = 0;
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  if (f->position < 0) return 0;  // nothing can be put before the start
  if (count == 0) {
    if (int e = bytes_cut(*f, f->position)) return fail_errno(e, Direction::kWrite);
    return 0;
  }
  if (int e = bytes_write(*f, f->position, buffer, count, written))
    return fail_errno(e, Direction::kWrite);
  f->position += *written;
  return 0;
}

ExtendedError extended_error() { return last_failure; }

std::uint8_t* get_dta() { return transfer_area; }

void set_dta(std::uint8_t* area) { transfer_area = area != nullptr ? area : default_area; }

std::uint16_t find_first(const char* name, std::uint16_t attributes) {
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
    if (length >= sizeof wanted) return fail(kErrNoMoreFiles);
    std::memcpy(wanted, pattern, length);
    wanted[length] = '\0';
    bool found = false;
    if (length == 0) {
      DIR* d = nullptr;
      if (std::uint16_t code = dir_open(dir, &d)) return fail(code);
      ::closedir(d);
      return fail(kErrNoMoreFiles);
    }
    if (std::uint16_t code = component_lookup(&dir, wanted, length, &found)) return fail(code);
    struct stat st;
    if (!found || !entry_stat(dir.text, &st)) return fail(kErrNoMoreFiles);
    const char* spelled = dir.text + r.last_start;
    std::uint8_t a = attributes_of(spelled, st);
    if (!search_finds(a, attributes)) return fail(kErrNoMoreFiles);
    result_write(spelled, st, a);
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
    if (!pattern_matches(pattern, length, entry_name)) continue;
    if (found && std::strcmp(entry_name, best) >= 0) continue;
    PathBuf full = dir;
    struct stat st;
    if (!path_append(&full, entry_name, std::strlen(entry_name)) || !entry_stat(full.text, &st))
      continue;
    std::uint8_t a = attributes_of(entry_name, st);
    if (!search_finds(a, attributes)) continue;
    std::snprintf(best, sizeof best, "%s", entry_name);
    best_st = st;
    best_attributes = a;
    found = true;
  }
  ::closedir(d);
  if (!found) return fail(kErrNoMoreFiles);
  result_write(best, best_st, best_attributes);
  return 0;
}

namespace {

// Holds the whole file, from its start to past any end it may reach, for
// fd's open file alone: 0 or an errno. A lock of the open file (not of the
// process) is dropped only when its last descriptor closes, so closing
// another descriptor of the same file keeps it, and the system drops it
// when the process ends however it ends.
int hold_whole(int fd) {
#ifdef F_OFD_SETLK
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  int e;
  do {
    e = ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
  } while (e == EINTR);
  if (e != EINVAL) return e;  // EINVAL: a system that has no such locks
#endif
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

}  // namespace

std::uint16_t lock(FileHandle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  switch (int e = hold_whole(f->fd)) {
    case 0:
      return 0;
    case EAGAIN:
    case EACCES:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return fail(kErrSharing);
    case ENOLCK:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
      return 0;  // a file system that keeps no locks: nothing can hold the file there
    default:
      return fail_errno(e);
  }
}

bool same_file(FileHandle a, FileHandle b) {
  OpenFile* fa = file_of(a);
  OpenFile* fb = file_of(b);
  if (fa == nullptr || fb == nullptr) return false;
  struct stat sa, sb;
  if (::fstat(fa->fd, &sa) != 0 || ::fstat(fb->fd, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace ravelog::posix
