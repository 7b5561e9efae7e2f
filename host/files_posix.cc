// The POSIX host's file requests: open and create, made to behave as DOS's
// do, the transfers the handle table (host/handles.h) makes its requests of,
// the hold of an output for one run, read-ahead and reserved space. Every
// read and write is one transfer at the handle's position (or the file's
// end), handed to the operating system before the request returns.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/attributes.h"
#include "host/dos_rules.h"
#include "host/errors_posix.h"
#include "host/handles.h"
#include "host/names_posix.h"
#include "host/parts_posix.h"
#include "host/read_ahead_posix.h"
#include "host/search_posix.h"

namespace ravelog::native {
namespace {

int fd_of(const OpenFile& f) { return static_cast<int>(f.system); }

// Takes the lowest free handle for fd; -1 when no handle is left.
FileHandle handle_give(int fd, std::uint8_t access, const struct stat& st) {
  return handle_take(fd, access, S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

}  // namespace

// Standard output's descriptor is shared with the shell and whatever ran
// before, so it is written at its own offset, which the shell's later
// writes take up after the lines (`{ ravelog in.log -; echo done; } > f`).
// A regular file takes the lines at its end, as any output does, however
// the shell opened it (`1<>` leaves the offset at its start): the offset is
// moved there once, and our position starts there. A file that is not
// regular streams, its position the bytes written. One closed at launch is
// none.
bool system_standard_output(OpenFile* f) {
  if (standard_output_closed_at_start()) return false;
  struct stat st;
  if (::fstat(1, &st) != 0) return false;
  f->system = 1;
  f->seekable = S_ISREG(st.st_mode);
  if (f->seekable) {
    off_t at = ::lseek(1, 0, SEEK_END);
    f->position = at < 0 ? st.st_size : at;
  }
  return true;
}

// The system hands the bytes in front of a bad spot back as a short read and
// fails only the next read, so a short read is asked again to tell the end
// from a bad spot.
std::uint16_t system_read(const OpenFile& f, FilePos position, void* buffer, std::uint32_t count,
                          std::uint32_t* got) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t n = f.seekable ? ::pread(fd_of(f), out + done, count - done, position + done)
                           : ::read(fd_of(f), out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Past the largest size the file system allows there is nothing to read.
      if (f.seekable && (errno == EINVAL || errno == EFBIG)) break;
      *got = done;
      return dos_code(errno, Direction::kRead);
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
    if (!f.seekable) break;  // a stream hands over what it has
  }
  *got = done;
  return 0;
}

// A disk that is full, or a write past the largest size, takes fewer bytes.
// A stream goes in steps, each after a wait for room that yields to a stop
// signal, as the console's writes do: a reader that never reads cannot keep
// a stopped run from ending, and what went is whole steps.
std::uint16_t system_write(const OpenFile& f, FilePos position, const void* buffer,
                           std::uint32_t count, std::uint32_t* written) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    std::uint32_t step = count - done;
    if (!f.seekable) {
      if (!stream_ready(fd_of(f))) break;
      if (step > kStreamStepBytes) step = kStreamStepBytes;
    }
    ssize_t n = f.seekable && !f.standard && !f.append
                    ? ::pwrite(fd_of(f), in + done, step, position + done)
                    : ::write(fd_of(f), in + done, step);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == ENOSPC || errno == EFBIG || done > 0) break;
      *written = 0;
      return dos_code(errno, Direction::kWrite);
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  *written = done;
  return 0;
}

std::uint16_t system_cut(const OpenFile& f, FilePos position) {
  while (::ftruncate(fd_of(f), position) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EFBIG || errno == EINVAL) return 0;
    return dos_code(errno, Direction::kWrite);
  }
  return 0;
}

std::uint16_t system_size(const OpenFile& f, FilePos* size) {
  struct stat st;
  if (::fstat(fd_of(f), &st) != 0) return dos_code(errno);
  *size = st.st_size;
  return 0;
}

bool system_offset(const OpenFile& f, FilePos* offset) {
  off_t at = ::lseek(fd_of(f), 0, SEEK_CUR);
  if (at < 0) return false;
  *offset = at;
  return true;
}

std::uint16_t system_close(const OpenFile& f) {
  if (::close(fd_of(f)) != 0 && errno == EIO) return kErrWriteFault;
  return 0;
}

std::uint16_t system_append(const OpenFile& f) {
  int flags = ::fcntl(fd_of(f), F_GETFL);
  if (flags < 0 || ::fcntl(fd_of(f), F_SETFL, flags | O_APPEND) != 0) return dos_code(errno);
  return 0;
}

bool system_same(std::intptr_t a, std::intptr_t b) {
  struct stat sa, sb;
  if (::fstat(static_cast<int>(a), &sa) != 0 || ::fstat(static_cast<int>(b), &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_file_as_descriptor(FileHandle handle, int fd) {
  const OpenFile* f = handle_file(handle);
  return f != nullptr && system_same(f->system, fd);
}

bool named_file_is_descriptor(const char* name, int fd) {
  Resolved r;
  struct stat named, st;
  if (resolve(name, false, &r) != 0 || !r.exists || ::stat(r.path.text, &named) != 0 ||
      !S_ISREG(named.st_mode) || ::fstat(fd, &st) != 0)
    return false;
  return named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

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
  mode_t perms = (attributes & kAttrReadOnly) ? 0444 : 0666;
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
    // A new name is stored with its ASCII letters in upper case, as DOS
    // stores names; no entry folds to it, or it would exist.
    for (std::size_t i = r.last_start; i < r.path.length; ++i)
      r.path.text[i] = static_cast<char>(dos_fold(r.path.text[i]));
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

void request_read_ahead(FileHandle handle, FilePos position, std::uint64_t count,
                        ReadAheadWatch* watch) {
  const OpenFile* f = handle_file(handle);
  if (f == nullptr || !f->seekable || position < 0 || count == 0) return;
  fetch_forwards(fd_of(*f), position, count, watch);
}

// Blocks allocated past the end with the size kept: an append, ours or
// another program's, fills them and moves the size; nothing in the file
// changes, so there is nothing to give back once the write has gone.
bool request_reserve(FileHandle handle, std::uint64_t count) {
  const OpenFile* f = handle_file(handle);
  if (f == nullptr || !f->can_write || !f->seekable || count == 0) return false;
#ifdef FALLOC_FL_KEEP_SIZE
  struct stat st;
  if (::fstat(fd_of(*f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int e;
  do {
    e = ::fallocate(fd_of(*f), FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(count)) == 0
            ? 0
            : errno;
  } while (e == EINTR);
  return e == 0;
#else
  (void)count;
  return false;
#endif
}

// A cut is a step of its own, so another program's append could come
// between a look at the size and the cut, and be cut off. A write lease
// closes that gap: the system grants it only while no other open file has
// the file open for writing, and while it stands, every new open of the
// file waits for it to be given up. So the size looked at under it is the
// size cut at. The lease's break signal (SIGIO) is ignored by the start-up;
// the lease is given up at once either way.
std::uint16_t system_trim(const OpenFile& f, FilePos position, FilePos end) {
  int fd = fd_of(f);
  int e;
  do {
    e = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
  } while (e == EINTR);
  if (e != 0) return kErrSharing;  // another has it open, or no leases here
  struct stat st;
  std::uint16_t code = 0;
  if (::fstat(fd, &st) != 0) {
    code = dos_code(errno);
  } else if (!S_ISREG(st.st_mode) || st.st_size != end) {
    code = kErrSharing;
  } else {
    while (::ftruncate(fd, position) != 0) {
      if (errno == EINTR) continue;
      code = dos_code(errno, Direction::kWrite);
      break;
    }
  }
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return code;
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

std::uint16_t system_lock(const OpenFile& f) {
  switch (int e = hold_whole(fd_of(f))) {
    case 0:
      return 0;
    case EAGAIN:
    case EACCES:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return kErrSharing;
    case ENOLCK:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
      return kErrNoHolds;  // a file system that keeps no locks: nothing holds the file there
    default:
      return dos_code(e);
  }
}

}  // namespace ravelog::native
