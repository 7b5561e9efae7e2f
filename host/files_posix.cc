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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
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

void pause_ms(long ms) {
  struct timespec pause {0, ms * 1000000L};
  ::nanosleep(&pause, nullptr);
}

// A socket is no file to open: writing to one named in the file system is
// connecting to it. The descriptor, or -1 with errno.
int connect_socket(const char* path, int flags) {
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path, std::strlen(path) + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0), 0);
  if (fd < 0) return -1;
  int e;
  do {
    e = ::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0
            ? 0
            : errno;
  } while (e == EINTR);
  if (e == 0) return fd;
  ::close(fd);
  errno = e;
  return -1;
}

// Opens the entry as open(2) does, but a FIFO that is to be written waits
// for its reader, as a shell's `>` does, only while no stop signal is
// pending (an open that blocked would be taken up again after the
// signal's handler, and wait on); a socket that is to be written is
// connected to. The descriptor, or -1 with errno.
int open_entry(const char* path, int flags, bool writing) {
  for (;;) {
    const int fd = ::open(path, flags);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENXIO || !writing) return -1;
    struct stat st;
    const bool found = ::stat(path, &st) == 0;
    if (found && S_ISSOCK(st.st_mode)) return connect_socket(path, flags);
    if (!found || !S_ISFIFO(st.st_mode) || interrupted() != 0) {
      errno = ENXIO;
      return -1;
    }
    pause_ms(10);
  }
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
  int fd = open_entry(r.path.text, flags, access != 0);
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

namespace {

// The rename itself, both names resolved as for open; target is the new
// name's. A code, not recorded.
std::uint16_t rename_names(const char* from, const char* to, Resolved* target) {
  Resolved source;
  if (std::uint16_t code = resolve(from, false, &source)) return code;
  if (!source.exists) return kErrFileNotFound;
  if (std::uint16_t code = resolve(to, false, target)) return code;
  struct stat st;
  if (target->exists) {
    if (!entry_stat(target->path.text, &st)) return dos_code(errno);
    if (S_ISDIR(st.st_mode) || is_read_only(st)) return kErrAccessDenied;
  }
  if (::rename(source.path.text, target->path.text) != 0) return dos_code(errno);
  return 0;
}

// The file's bytes and size on the disk: 0, or 29 when the system says it
// lost some (a failed write-back, or no room for bytes it had taken). A
// file system that cannot be asked (no such request there) answers 0:
// nothing more can be done.
std::uint16_t sync_file(int fd) {
  while (::fsync(fd) != 0) {
    switch (errno) {
      case EINTR: continue;
      case EIO:
      case ENOSPC:
      case EDQUOT: return kErrWriteFault;
      case EINVAL:
      case EROFS:
      case ENOSYS:
      case EOPNOTSUPP: return 0;
      default: return dos_code(errno, Direction::kWrite);
    }
  }
  return 0;
}

// The folder that holds a resolved name, synced, so its entry (a rename
// into it) is on the disk. What cannot be synced so is left as the file
// system keeps it: the rename has happened either way.
void sync_folder(const Resolved& name) {
  char folder[kPathBytes];
  std::size_t length = name.last_start;
  if (length == 0) {
    std::memcpy(folder, ".", 2);
  } else {
    std::memcpy(folder, name.path.text, length);
    folder[length] = '\0';
  }
  int fd;
  do {
    fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// The bytes another program put in the old file past *from go to the new
// file's end (its writes land there), each write but the last ending with a
// whole line, so none is torn by a program that appends to the new file at
// the same time; *from moves past what went. 0, or a code (29 when the disk
// takes no more).
char carried[64 * 1024];

std::uint16_t carry(int old_fd, FilePos* from, int fresh_fd) {
  struct stat st;
  if (::fstat(old_fd, &st) != 0) return dos_code(errno);
  if (st.st_size < *from) return kErrSharing;  // cut meanwhile: not only appended to
  while (*from < st.st_size) {
    FilePos left = st.st_size - *from;
    std::size_t n = left < FilePos{sizeof carried} ? static_cast<std::size_t>(left) : sizeof carried;
    ssize_t got = ::pread(old_fd, carried, n, *from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return dos_code(errno, Direction::kRead);
    if (got == 0) return kErrSharing;  // cut meanwhile
    std::size_t length = static_cast<std::size_t>(got);
    if (*from + got < st.st_size) {
      const void* lf = ::memrchr(carried, '\n', length);
      if (lf != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(lf) - carried) + 1;
    }
    for (std::size_t done = 0; done < length;) {
      ssize_t put = ::write(fresh_fd, carried + done, length - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return kErrWriteFault;
      done += static_cast<std::size_t>(put);
    }
    *from += static_cast<FilePos>(length);
  }
  return 0;
}

// An open of the old file that the lease held back goes on once the lease
// is given up, into the old file, which its name no longer finds: what it
// writes is carried too, once it has closed (a lease is granted again only
// then), until a look finds nothing new. A program that keeps it open
// longer than ten seconds is left to it.
void carry_late(int old_fd, FilePos* from, int fresh_fd) {
  for (int waited = 0; waited < 10000;) {
    pause_ms(1);
    int e = lease_take(old_fd, 0);
    if (e == EAGAIN) {
      ++waited;
      continue;
    }
    if (e != 0) return;
    const FilePos before = *from;
    const std::uint16_t code = carry(old_fd, from, fresh_fd);
    lease_give_up(old_fd);
    if (code != 0 || *from == before) return;
    sync_file(fresh_fd);
  }
}

// Gives the new file the old one's owner and group (only where they
// differ: an owner gives a file to one of the owner's groups, only the
// administrator to another owner), then its permission bits, as a change of
// owner clears the set-user and set-group bits.
std::uint16_t give_owner_and_mode(int fd, const struct stat& old) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return dos_code(errno);
  if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return dos_code(errno);
  if (::fchmod(fd, old.st_mode & 07777) != 0) return dos_code(errno);
  return 0;
}

// The steps of a replace, held's file (old) open or null; a code, not
// recorded.
std::uint16_t replace_steps(const OpenFile& fresh, const OpenFile* old, const char* from,
                            const char* to, FilePos carry_from) {
  const int fd = fd_of(fresh);
  if (std::uint16_t code = sync_file(fd)) return code;
  struct stat old_st;
  if (old != nullptr && ::fstat(fd_of(*old), &old_st) != 0) return dos_code(errno);
  const bool carrying = old != nullptr && carry_from >= 0;
  FilePos carried_to = carry_from;
  if (carrying) {
    // Held back meanwhile, another program's appends all land before the
    // rename or in the old file, which they are carried from.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0) return dos_code(errno);
    const int e = lease_take(fd_of(*old), 2000);
    if (e != 0) return e == EAGAIN ? kErrSharing : kErrNoHolds;
  }
  std::uint16_t code = 0;
  if (carrying) {
    const FilePos before = carried_to;
    code = carry(fd_of(*old), &carried_to, fd);
    if (code == 0 && carried_to != before) code = sync_file(fd);
  }
  if (code == 0 && old != nullptr) code = give_owner_and_mode(fd, old_st);
  Resolved target;
  if (code == 0) code = rename_names(from, to, &target);
  if (code == 0) sync_folder(target);
  if (carrying) {
    lease_give_up(fd_of(*old));
    if (code == 0) carry_late(fd_of(*old), &carried_to, fd);
  }
  return code;
}

}  // namespace

std::uint16_t request_rename(const char* from, const char* to) {
  Resolved target;
  if (std::uint16_t code = rename_names(from, to, &target)) return fail(code);
  return 0;
}

// rename(2) replaces a file that is open, so held's hold of the old file
// lasts until the new one stands in its place; fresh, open still, holds
// the new one from then on.
std::uint16_t request_replace(FileHandle fresh, const char* from, const char* to,
                              FileHandle held, FilePos carry_from) {
  const OpenFile* f = handle_file(fresh);
  const OpenFile* old = held == -1 ? nullptr : handle_file(held);
  std::uint16_t code = kErrBadHandle;
  if (f != nullptr && (held == -1 || old != nullptr))
    code = replace_steps(*f, old, from, to, carry_from);
  if (held != -1) request_close(held);
  return code == 0 ? 0 : fail(code);
}

std::uint16_t request_adopt(FileHandle fresh, FileHandle old) {
  const OpenFile* f = handle_file(fresh);
  const OpenFile* o = handle_file(old);
  if (f == nullptr || o == nullptr) return fail(kErrBadHandle);
  struct stat st, mine;
  if (::fstat(fd_of(*o), &st) != 0 || ::fstat(fd_of(*f), &mine) != 0) return fail_errno(errno);
  if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
      ::fchown(fd_of(*f), st.st_uid, st.st_gid) != 0)
    return fail_errno(errno);
  return 0;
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
  const std::int64_t age = static_cast<std::int64_t>(now.tv_sec) - st.st_mtime;
  *seconds = age > 0 ? age : 0;
  return 0;
}

}  // namespace ravelog::native
