// The POSIX host's opening requests: open, create, remove, rename, replace
// and a rename that replaces nothing, made to behave as DOS's do over the
// host's names (host/names_posix.h), each new file handed to the handle
// table (host/handles.h); and an open file's identity and age.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/attributes.h"
#include "host/dos_rules.h"
#include "host/errors_posix.h"
#include "host/handles.h"
#include "host/names_posix.h"
#include "host/parts_posix.h"
#include "host/search_posix.h"

namespace ravelog::native {
namespace {

// Takes the lowest free handle for fd; -1 when no handle is left.
FileHandle handle_give(int fd, std::uint8_t access, const struct stat& st) {
  if (S_ISFIFO(st.st_mode) && access != 1) pipe_widen(fd);
  return handle_take(fd, access, S_ISREG(st.st_mode) || S_ISBLK(st.st_mode),
                     S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode),
                     S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

}  // namespace

std::uint16_t request_open(const char* name, std::uint8_t mode, FileHandle* handle) {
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
  } else if ((*handle = handle_give(fd, access, st)) < 0) {
    code = kErrNoHandles;
  }
  if (code != 0) {
    ::close(fd);
    return fail(code);
  }
  return 0;
}

std::uint16_t request_create(const char* name, std::uint16_t attributes, bool only_new,
                     FileHandle* handle) {
  *handle = -1;
  if (attributes & (kAttrVolume | kAttrDirectory)) return fail(kErrAccessDenied);
  Resolved r;
  if (std::uint16_t code = resolve(name, false, &r)) return fail(code);
  if (r.exists && only_new) return fail(kErrFileExists);
  mode_t perms = (attributes & kAttrReadOnly) ? 0444 : (attributes & kAttrPrivate) ? 0600 : 0666;
  int fd;
  if (r.exists) {
    // A create that may meet an existing entry takes the same file, emptied.
    struct stat st;
    if (!entry_stat(r.path.text, &st)) return fail_errno(errno);
    if (S_ISDIR(st.st_mode) || is_read_only(st)) return fail(kErrAccessDenied);
    do {
      fd = ::open(r.path.text, O_RDWR | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail_errno(errno);
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && (::ftruncate(fd, 0) != 0 ||
                    ((attributes & kAttrReadOnly) && ::fchmod(fd, st.st_mode & 07555) != 0))) {
      int e = errno;
      ::close(fd);
      return fail_errno(e);
    }
  } else {
    // A name starting with a full stop is what makes an entry hidden here,
    // so a file that is not to be hidden cannot be given one.
    const char* last = r.path.text + r.last_start;
    if (last[0] == '.' && !is_dot_name(last, r.path.length - r.last_start) &&
        !(attributes & kAttrHidden))
      return fail(kErrHiddenName);
    // A new name is stored as it was given: no entry folds to it, or it
    // would exist, so the name the user typed is the one the file gets.
    do {
      fd = ::open(r.path.text, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK, perms);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail_errno(errno);
  }
  struct stat st;
  std::uint16_t code = 0;
  if (::fstat(fd, &st) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    code = dos_code(errno);
  } else if ((*handle = handle_give(fd, 2, st)) < 0) {
    code = kErrNoHandles;
  }
  if (code != 0) {
    ::close(fd);
    if (!r.exists) ::unlink(r.path.text);
    return fail(code);
  }
  return 0;
}

// The file has no name from the start, and none can ever be given it
// (O_TMPFILE with O_EXCL); a file system that cannot make one so answers 1,
// and the file services make a named one of their own.
std::uint16_t request_temp_file(FileHandle* handle, char* folder, std::size_t capacity) {
  *handle = -1;
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
  if (capacity > 0) {
    std::strncpy(folder, dir, capacity - 1);
    folder[capacity - 1] = '\0';
  }
#ifdef O_TMPFILE
  int fd;
  do {
    fd = ::open(dir, O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    return fail(kErrBadFunction);
  if (fd < 0) return fail_errno(errno);
  struct stat st;
  std::uint16_t code = 0;
  if (::fstat(fd, &st) != 0) {
    code = dos_code(errno);
  } else if ((*handle = handle_give(fd, 2, st)) < 0) {
    code = kErrNoHandles;
  }
  if (code != 0) {
    ::close(fd);
    return fail(code);
  }
  return 0;
#else
  return fail(kErrBadFunction);
#endif
}

std::uint16_t request_remove(const char* name) {
  Resolved r;
  if (std::uint16_t code = resolve(name, false, &r)) return fail(code);
  if (!r.exists) return fail(kErrFileNotFound);
  struct stat st;
  if (!entry_stat(r.path.text, &st)) return fail_errno(errno);
  if (S_ISDIR(st.st_mode)) return fail(kErrAccessDenied);
  if (::unlink(r.path.text) != 0) return fail_errno(errno);
  return 0;
}

// The new name's part is spelled as given, as create spells a new entry (or
// as the entry it replaces is); rename(2) replaces a file in one step.
std::uint16_t request_rename(const char* from, const char* to) {
  Resolved source;
  if (std::uint16_t code = resolve(from, false, &source)) return fail(code);
  if (!source.exists) return fail(kErrFileNotFound);
  Resolved target;
  if (std::uint16_t code = resolve(to, false, &target)) return fail(code);
  struct stat st;
  if (target.exists) {
    if (!entry_stat(target.path.text, &st)) return fail_errno(errno);
    if (S_ISDIR(st.st_mode) || is_read_only(st)) return fail(kErrAccessDenied);
  }
  if (::rename(source.path.text, target.path.text) != 0) return fail_errno(errno);
  return 0;
}

// The bits are given by name, as the new file is closed by now; rename(2)
// replaces a file that is open, so held's hold of the old file lasts until
// the new one stands in its place.
std::uint16_t request_replace(const char* from, const char* to, FileHandle held) {
  const OpenFile* f = handle_file(held);
  struct stat st;
  Resolved source;
  std::uint16_t code = 0;
  if (f == nullptr) {
    code = kErrBadHandle;
  } else if (::fstat(fd_of(*f), &st) != 0) {
    code = dos_code(errno);
  } else if ((code = resolve(from, false, &source)) == 0) {
    if (!source.exists) {
      code = kErrFileNotFound;
    } else if (::chmod(source.path.text, st.st_mode & 07777) != 0) {
      code = dos_code(errno);
    } else {
      code = request_rename(from, to);
    }
  }
  request_close(held);
  return code == 0 ? 0 : fail(code);
}

// A second name made (link) and the first removed: the file is never
// under the new name but whole, and an existing entry is never replaced. A
// file system without second names may still rename without replacing
// (renameat2's RENAME_NOREPLACE). A link whose answer was lost (a network
// file system's) is told by the new name naming the same file.
std::uint16_t request_rename_new(const char* from, const char* to) {
  Resolved source;
  if (std::uint16_t code = resolve(from, false, &source)) return fail(code);
  if (!source.exists) return fail(kErrFileNotFound);
  Resolved target;
  if (std::uint16_t code = resolve(to, false, &target)) return fail(code);
  if (target.exists) return fail(kErrFileExists);
  int e = ::link(source.path.text, target.path.text) == 0 ? 0 : errno;
  struct stat was, now;
  if (e != 0 && e != EEXIST && ::stat(source.path.text, &was) == 0 &&
      ::stat(target.path.text, &now) == 0 && was.st_dev == now.st_dev && was.st_ino == now.st_ino)
    e = 0;
  if (e == 0) {
    ::unlink(source.path.text);
    return 0;
  }
  if (e == EEXIST) return fail(kErrFileExists);
  if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK) return fail_errno(e);
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, source.path.text, AT_FDCWD, target.path.text, RENAME_NOREPLACE) == 0)
    return 0;
  e = errno;
  if (e == EEXIST) return fail(kErrFileExists);
  if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return fail_errno(e);
#endif
  return fail(kErrBadFunction);
}

std::uint16_t request_identity(FileHandle handle, std::uint64_t* id) {
  const OpenFile* f = handle_file(handle);
  struct stat st;
  if (f == nullptr) return fail(kErrBadHandle);
  if (::fstat(fd_of(*f), &st) != 0) return fail_errno(errno);
  *id = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

std::uint16_t request_age(FileHandle handle, std::int64_t* seconds) {
  const OpenFile* f = handle_file(handle);
  struct stat st;
  struct timespec now {};
  if (f == nullptr) return fail(kErrBadHandle);
  if (::fstat(fd_of(*f), &st) != 0) return fail_errno(errno);
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t age = static_cast<std::int64_t>(now.tv_sec) - st.st_mtim.tv_sec;
  *seconds = age > 0 ? age : 0;
  return 0;
}

}  // namespace ravelog::native
