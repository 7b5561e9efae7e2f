// The POSIX host's holds of a file: the hold of an output for one run (a
// lock of the open file), and the write lease under which a cut back is made
// only while nothing else can write to the file (Linux's; where the system
// grants none, no cut is made).
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "host/errors_posix.h"
#include "host/handles.h"
#include "host/parts_posix.h"

namespace ravelog::native {

// Only Linux grants write leases; elsewhere there are none to be had, and
// every cut is refused, as is every wait for a file to be alone.
#ifdef __linux__
int lease_take(int fd, int wait_ms) {
  for (int waited = 0;; ++waited) {
    int e;
    do {
      e = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
    } while (e == EINTR);
    if (e != EAGAIN || waited >= wait_ms) return e;
    struct timespec pause {0, 1000000L};
    ::nanosleep(&pause, nullptr);
  }
}

void lease_give_up(int fd) { ::fcntl(fd, F_SETLEASE, F_UNLCK); }
#else
int lease_take(int, int) { return EOPNOTSUPP; }

void lease_give_up(int) {}
#endif

// A cut is a step of its own, so another program's append could come
// between a look at the size and the cut, and be cut off. A write lease
// closes that gap: the system grants it only while no other open file has
// the file open for writing, and while it stands, every new open of the
// file waits for it to be given up. So the size looked at under it is the
// size cut at. The lease's break signal (SIGIO) is ignored by the start-up;
// the lease is given up at once either way.
std::uint16_t system_trim(const OpenFile& f, FilePos position, FilePos end) {
  int fd = fd_of(f);
  if (lease_take(fd, 0) != 0) return kErrSharing;  // another has it open, or no leases here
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
  lease_give_up(fd);
  return code;
}

// A program that opens the file for a moment (a shell's `>>` for each
// line) is waited for a quarter of a second.
std::uint16_t system_alone(const OpenFile& f) {
  const int e = lease_take(fd_of(f), 250);
  if (e == 0) lease_give_up(fd_of(f));
  return e == 0 ? 0 : e == EAGAIN ? kErrSharing : kErrNoHolds;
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
