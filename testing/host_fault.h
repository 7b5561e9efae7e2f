// A substitute host for what real files cannot show: it hands every request
// to the real host, but can report an old DOS, run out of disk, fail reads
// and writes, make a new file's name first as another run would, stand for
// a file system without locks, second names, unnamed files or the removal
// of an open file's name, kill the run, and counts the requests of each kind. Owns the
// plan in force and the counts since it was installed.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog {

// What the substitute changes. Every field's zero-like value (the defaults)
// changes nothing.
struct FaultPlan {
  std::uint8_t dos_major = 0;     // the major version to report; 0: the real one
  std::int64_t disk_bytes = -1;   // bytes the disk takes on handles 5 up; -1: no limit
  std::int32_t read_fail_nth = 0;   // the Nth read request fails with 30; 0: none
  FilePos read_fail_at = -1;        // a read that covers this byte fails with 30 (a bad spot); -1: none
  std::int32_t write_fail_nth = 0;  // the Nth write request fails with 29; 0: none
  FilePos write_fail_at = -1;       // a write that reaches this byte or past it fails with 29; -1: none
  // The Nth positioned read (read_at) fails with 30, as a failing disk fails
  // a read of bytes it handed over before; 0: none.
  std::int32_t read_at_fail_nth = 0;
  int interrupt_signal = 0;  // a stop signal the run has (see interrupt_at_read); 0: none
  // The interrupt comes once this many positioned reads have been made (a
  // stop during a scan); 0: the run has had it from its start.
  std::int32_t interrupt_at_read = 0;
  // And only once this many milliseconds have passed since the substitute
  // was installed (a stop at a moment of a slow run, as a user's Ctrl-C);
  // 0: at once.
  std::int64_t interrupt_after_ms = 0;
  // Reads on handles 5 up find nothing from this position on, as if the file
  // had shrunk after its size was taken; -1: none.
  FilePos read_limit = -1;
  // Milliseconds each read takes, as on a slow disk that serves one read at
  // a time, in the order they were asked for; 0: none. A read-ahead is read so too, one 128 KiB step (the
  // real host's step) at a time, each step one read.
  std::int64_t read_delay_ms = 0;
  // Bytes [read_bad_at, read_bad_at + read_bad_bytes) of handles 5 up cannot
  // be read, as on a disk with a bad spot: a read that reaches them from in
  // front hands over the bytes in front and fails with 30, as the host
  // answers a read that fails partway; one that starts on them fails with
  // nothing. -1 or 0 bytes: none.
  FilePos read_bad_at = -1;
  std::int64_t read_bad_bytes = 0;
  // 1: a read that reaches the bad bytes from in front comes back short
  // instead, with no error, as the system's own read call does.
  int read_bad_short = 0;
  // Reservations of disk space fail, as on a file system that has none.
  bool no_reserve = false;
  // The file system under every handle is this many bytes, of which those
  // not yet written through handles 5 up since the substitute was installed
  // are free (the room `space` tells, not what writes take: see
  // disk_bytes); -1: the real one.
  std::int64_t fs_bytes = -1;
  // Holds of a file are answered 258, as on a file system that keeps no
  // locks (some network and user-space file systems).
  bool no_locks = false;
  // The Nth write request on handles 5 up lands with its first byte changed,
  // as when another program's write came between the pieces of a write
  // that is not one step; 0: none.
  std::int32_t foreign_write_nth = 0;
  // 1: closing a handle (5 up) that took a write answers 29 after the close,
  // as a network file system answers at the close for written bytes it
  // could not keep.
  int close_lost = 0;
  // The system cannot tell whether another program has a file open (no
  // write leases there, as on some network file systems): `alone` answers
  // 258.
  bool no_leases = false;
  // The process is killed outright (SIGKILL, as by `kill -9`; on Windows
  // it ends at once) when it asks for its Nth write, before the write is
  // made: nothing of the run's own ends runs. 0: never.
  std::int32_t kill_at_write = 0;
  // The temporary folder's file system makes no file without a name (as
  // where there is no O_TMPFILE): temp_file answers 1.
  bool no_tmpfile = false;
  // The file system keeps the name of an open file (as some network and
  // user-space ones do): a remove of a file that a handle 5 up has open
  // answers 32.
  bool no_open_remove = false;
  // The file system gives no file a second name and renames only over what
  // is there: rename_new answers 1.
  bool no_links = false;
  // The processors the run may use; 0: as many as the real host says.
  std::uint32_t processors = 0;
  // Another run makes the name of the first create that asks for a new
  // file just before it is made, as when two runs start together on a new
  // output: 1, the other run has written the line "ANOTHER RUN" CR LF into
  // it and closed it; 2, the same, and it still holds the file (as `lock`
  // holds) for the rest of the run; 3, it has written a NUL byte and closed
  // it. 0: none.
  int create_race = 0;
};

// Requests made through the substitute since it was installed. At the
// process's end (exit, exit_by_signal) they are written into the file the
// setting RAVELOG_FAULT_COUNTS names, when it is set: "read=N" and so on, a
// line each, for a test of the built program.
// Positioned reads (read_at) may come from several threads at once, so
// their count is kept apart, as an atomic; see fault_host_read_at_count.
struct FaultCounts {
  int open, create, close, seek, read, write, extended_error, version, get_dta, set_dta,
      find_first, same_file, lock, con_exclude, con_exclude_name, append, reserve, space,
      remove, temp_file, rename_new;
};

// Puts the substitute in force with plan (a copy is kept) and zero counts.
void fault_host_install(const FaultPlan& plan);
// Puts back the host that was in force before; nothing when not installed.
void fault_host_remove();
// The counts so far.
const FaultCounts& fault_host_counts();
// Positioned reads so far.
int fault_host_read_at_count();

// Reads a plan from a text such as "read_fail_at=664,disk_bytes=1000,dos_major=2"
// (keys as the fields of FaultPlan, decimal values, separated by commas).
// False on an unknown key or a malformed value; *plan then holds the defaults.
bool fault_plan_from_text(const char* text, FaultPlan* plan);

}  // namespace ravelog
