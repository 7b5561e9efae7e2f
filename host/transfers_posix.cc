// The POSIX host's transfers, which the handle table (host/handles.h) makes
// its requests of: reads and writes at a position (or the file's end, or a
// stream's own place), cuts, sizes and closes, and standard output's own
// descriptor. Every read and write is one transfer, handed to the operating
// system before the request returns.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/errors_posix.h"
#include "host/handles.h"
#include "host/names_posix.h"
#include "host/parts_posix.h"

namespace ravelog::native {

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

// Standard input is read through descriptor 0, shared with the shell: a
// regular file (or a block device) at positions of our own from its start,
// anything else where it stands. One closed at launch only keeps its place
// with /dev/null: it is no device of the user's, and reads as empty.
bool system_standard_input(OpenFile* f) {
  struct stat st;
  if (::fstat(0, &st) != 0) return false;
  f->system = 0;
  f->seekable = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
  f->device = (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && !standard_input_closed_at_start();
  if (S_ISFIFO(st.st_mode)) pipe_widen(0);
  return true;
}

bool system_terminal(const OpenFile& f) { return ::isatty(fd_of(f)) == 1; }

// The system hands the bytes in front of a bad spot back as a short read and
// fails only the next read, so a short read is asked again to tell the end
// from a bad spot. A stream is read once it has bytes, after a wait that
// yields to a stop signal (a read that blocks would be taken up again after
// the signal's handler, and wait on).
std::uint16_t system_read(const OpenFile& f, FilePos position, void* buffer, std::uint32_t count,
                          std::uint32_t* got) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    if (!f.seekable && !stream_has_bytes(fd_of(f))) break;
    ssize_t n = f.seekable ? ::pread(fd_of(f), out + done, count - done, position + done)
                           : ::read(fd_of(f), out + done, count - done);
    if (n < 0 && (errno == EINTR || (!f.seekable && errno == EAGAIN))) continue;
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
      // A reader that went away is told even after steps that went, so the
      // run knows why the rest did not.
      if (errno == EPIPE) {
        *written = done;
        return dos_code(errno, Direction::kWrite);
      }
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

// A disk file is never standard output's stream: a name of the file a
// shell's `>` opened is an output of its own (at its end, held).
bool names_standard_output(const char* name) {
  Resolved r;
  struct stat named, st;
  if (resolve(name, false, &r) != 0 || !r.exists || ::stat(r.path.text, &named) != 0 ||
      S_ISREG(named.st_mode) || S_ISBLK(named.st_mode) || S_ISDIR(named.st_mode) ||
      ::fstat(1, &st) != 0)
    return false;
  return named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

}  // namespace ravelog::native

namespace ravelog {

// A disk file is read through the page cache, a page at a time: 4096 bytes,
// the smallest page there is (the parts of a larger one fail alike).
std::uint32_t host_read_unit() { return 4096; }

}  // namespace ravelog
