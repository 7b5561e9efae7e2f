// The POSIX host's requests about the space of a file: the log brought into
// the system's cache ahead of the reads (host/read_ahead_posix.h), and disk
// space reserved for a write about to go.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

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

}  // namespace ravelog::native
