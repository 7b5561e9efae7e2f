// The POSIX host's requests about the space of a file: the log brought into
// the system's cache ahead of the reads (host/read_ahead_posix.h), disk
// space reserved for a write about to go, and the room its file system has.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "host/handles.h"
#include "host/parts_posix.h"
#include "host/read_ahead_posix.h"

namespace ravelog::native {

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

// The blocks free to a program that is not the system's own (f_bavail):
// those kept back for the system's own programs are no room of the user's.
bool request_space(FileHandle handle, std::uint64_t* free, std::uint64_t* total) {
  const OpenFile* f = handle_file(handle);
  if (f == nullptr || !f->seekable) return false;
  struct statvfs vfs;
  int e;
  do {
    e = ::fstatvfs(fd_of(*f), &vfs) == 0 ? 0 : errno;
  } while (e == EINTR);
  if (e != 0 || vfs.f_blocks == 0) return false;
  *free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  *total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return true;
}

}  // namespace ravelog::native
