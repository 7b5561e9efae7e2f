// The POSIX host's handle requests, made to behave as DOS's do: small
// handles from 5 on with a position of our own per handle, open, create,
// close, seek, read, write, the hold of an output for one run and writes at
// the file's end. Every read and write is one transfer at the handle's
// position (or the file's end), handed to the operating system before the
// request returns.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/dos_rules.h"
#include "host/errors_posix.h"
#include "host/names_posix.h"
#include "host/parts_posix.h"
#include "host/search_posix.h"

namespace ravelog::native {
namespace {

// Handles 0 to 4 are the standard devices (1, standard output, is the one
// served); files get 5 and up.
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
  bool standard;  // standard output: written at the descriptor's own offset
  bool append;    // writes land at the file's end (O_APPEND), not at position
  FilePos position;
};

OpenFile open_files[kHandleCount];

// Standard output as it stands when first asked for: its descriptor is
// shared with the shell and whatever ran before, so it is written at its own
// offset (at the end when opened for appending), and our position starts
// there; a file that is not regular streams, its position the bytes written.
OpenFile* standard_output() {
  OpenFile& f = open_files[kStandardOutput];
  if (f.in_use) return &f;
  struct stat st;
  if (::fstat(1, &st) != 0) return nullptr;
  f = OpenFile{};
  f.fd = 1;
  f.can_write = true;
  f.standard = true;
  f.seekable = S_ISREG(st.st_mode);
  if (f.seekable) {
    int flags = ::fcntl(1, F_GETFL);
    off_t at = flags != -1 && (flags & O_APPEND) ? st.st_size : ::lseek(1, 0, SEEK_CUR);
    f.position = at < 0 ? 0 : at;
  }
  f.in_use = true;
  return &f;
}

OpenFile* file_of(FileHandle handle) {
  if (handle == kStandardOutput) return standard_output();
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
// bytes at position into buffer. Answers 0 with *got (short only at the end,
// 0 there), or an errno with *got the bytes handed over in front of the
// failure: the system hands those back as a short read and fails only the
// next read, so a short read is asked again to tell the end from a bad spot.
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
      if (f.seekable && (errno == EINVAL || errno == EFBIG)) break;
      *got = done;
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
// at position, or at the file's end for a handle that appends. What the disk
// cannot take (full, or past the largest size) is left out and *written says
// how much went; answers 0 or an errno.
int bytes_write(const OpenFile& f, FilePos position, const void* buffer, std::uint32_t count,
                std::uint32_t* written) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t n = f.seekable && !f.standard && !f.append
                    ? ::pwrite(f.fd, in + done, count - done, position + done)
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
  } else if ((*handle = handle_take(fd, access, st)) < 0) {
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
    // A name starting with a full stop is what makes an entry hidden here,
    // so a file that is not to be hidden cannot be given one.
    const char* last = r.path.text + r.last_start;
    if (last[0] == '.' && !is_dot_name(last, r.path.length - r.last_start) &&
        !(attributes & kHidden))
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

std::uint16_t request_close(FileHandle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  f->in_use = false;
  if (f->standard) return 0;  // standard output stays open for the console
  // The descriptor is gone whatever close answers; only a lost write counts.
  if (::close(f->fd) != 0 && errno == EIO) return fail(kErrWriteFault);
  return 0;
}

std::uint16_t request_seek(FileHandle handle, FilePos offset, std::uint8_t origin, FilePos* position) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  FilePos end = 0;
  if (origin == 2) {
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return fail_errno(errno);
    // A stream's end is where it stands: standard output's after the bytes
    // written, any other's at 0.
    end = f->seekable ? st.st_size : f->standard ? f->position : 0;
  }
  FilePos target;
  if (std::uint16_t code = dos_seek_target(origin, f->position, end, offset, &target)) return fail(code);
  f->position = target;
  *position = target;
  return 0;
}

std::uint16_t request_read(FileHandle handle, void* buffer, std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_read) return fail(kErrAccessDenied);
  if (count == 0 || f->position < 0) return 0;  // nothing lies before the start
  int e = bytes_read(*f, f->position, buffer, count, got);
  f->position += *got;
  return e != 0 ? fail_errno(e, Direction::kRead) : 0;
}

std::uint16_t request_write(FileHandle handle, const void* buffer, std::uint32_t count,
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
  if (f->append && f->seekable) {
    // The system put the bytes at the end and its own offset right after
    // them; a write that took nothing leaves the position where it was.
    if (*written > 0) {
      off_t end = ::lseek(f->fd, 0, SEEK_CUR);
      if (end >= 0) f->position = end;
    }
    return 0;
  }
  f->position += *written;
  return 0;
}

std::uint16_t request_read_at(FileHandle handle, FilePos position, void* buffer,
                              std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  const OpenFile* f = file_of(handle);
  if (f == nullptr) return kErrBadHandle;
  if (!f->can_read) return kErrAccessDenied;
  if (!f->seekable) return kErrBadFunction;
  if (count == 0 || position < 0) return 0;  // nothing lies before the start
  if (int e = bytes_read(*f, position, buffer, count, got)) return dos_code(e, Direction::kRead);
  return 0;
}

void request_read_ahead(FileHandle handle, FilePos position, std::uint64_t count) {
  const OpenFile* f = file_of(handle);
  if (f == nullptr || !f->seekable || position < 0 || count == 0) return;
  ::posix_fadvise(f->fd, position, static_cast<off_t>(count), POSIX_FADV_WILLNEED);
}

bool request_reserve(FileHandle handle, FilePos end) {
  const OpenFile* f = file_of(handle);
  if (f == nullptr || !f->can_write || !f->seekable) return false;
#ifdef FALLOC_FL_KEEP_SIZE
  struct stat st;
  if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int e;
  if (end > st.st_size) {
    do {
      e = ::fallocate(f->fd, FALLOC_FL_KEEP_SIZE, st.st_size, end - st.st_size) == 0 ? 0 : errno;
    } while (e == EINTR);
  } else {
    // A cut at the size it has gives back the blocks reserved past it.
    do {
      e = ::ftruncate(f->fd, st.st_size) == 0 ? 0 : errno;
    } while (e == EINTR);
  }
  return e == 0;
#else
  (void)end;
  return false;
#endif
}

std::uint16_t request_append(FileHandle handle) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  int flags = ::fcntl(f->fd, F_GETFL);
  if (flags < 0 || ::fcntl(f->fd, F_SETFL, flags | O_APPEND) != 0) return fail_errno(errno);
  f->append = true;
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

std::uint16_t request_lock(FileHandle handle) {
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

bool same_file_as_descriptor(FileHandle handle, int fd) {
  OpenFile* f = file_of(handle);
  if (f == nullptr) return false;
  struct stat sa, sb;
  if (::fstat(f->fd, &sa) != 0 || ::fstat(fd, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace ravelog::native
