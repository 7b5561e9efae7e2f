// The host layer: what stands where DOS and the BIOS stood. Every request the
// program makes of the operating system goes through the one `Host` table of
// this header, so a substitute can stand in for the real layer in tests.
// File requests answer a DOS error code (0 for success) and leave the
// extended information of their last failure for `extended_error`;
// doc/host-mapping.md says which calls stand behind each request.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ravelog {

// A DOS-style file handle: files opened by the program get 5 and up; -1 marks
// a failed open or create.
using FileHandle = std::int16_t;

// Handle 1 is the process's standard output, as on DOS. A write through it
// goes where standard output goes: into a file at its end as it was when
// the handle was first used (however the shell opened it), otherwise it
// streams (a pipe, a terminal); a file can also be cut. Closing it leaves
// standard output open. A process started without standard output (closed
// at launch, or none given) has no handle 1: every request on it fails
// with 6.
inline constexpr FileHandle kStandardOutput = 1;

// Handle 0 is the process's standard input, as on DOS, open for reading
// only. A disk file there (a shell's `< log`) is read at positions like any
// file, the whole of it whatever was read of it before; anything else
// streams (a pipe, a terminal, a device), read where it stands. Closing it
// leaves standard input open.
inline constexpr FileHandle kStandardInput = 0;

// The most bytes one step of a write to a stream takes (see Host::write).
inline constexpr std::size_t kStreamStepBytes = 4096;

// A file position. Signed, so a step back may take it below 0, and 64 bits
// wide, so logs over 4 GiB keep their true positions.
using FilePos = std::int64_t;

// The DOS error codes the host layer answers.
enum DosError : std::uint16_t {
  kErrNone = 0,
  kErrBadFunction = 1,   // also a bad seek origin
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrNoHandles = 4,
  kErrAccessDenied = 5,
  kErrBadHandle = 6,
  kErrNoMemory = 8,
  kErrBadAccessCode = 12,
  kErrNoMoreFiles = 18,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrGeneralFailure = 31,
  kErrSharing = 32,
  kErrFileExists = 80,
  // This host's own, past DOS's codes: a name that is not spelled as any
  // entry, but matches more than one without regard to case (no DOS name can).
  kErrAmbiguousName = 256,
  // A new file not asked to be hidden would be: on POSIX a name starting
  // with a full stop is what hides a file; on Windows the file system hid
  // it of its own accord (wine's, a Samba share's), and it is taken back.
  kErrHiddenName = 257,
  // A file system that keeps no holds (locks) at all: nothing holds the file
  // there, and the caller must keep other runs out by a means of its own.
  kErrNoHolds = 258,
  // A write to a stream whose reader has closed its end (a pipe no process
  // reads any more): nothing more can go to it.
  kErrReaderGone = 259,
};

// The answer of the extended-error request (function 59h).
struct ExtendedError {
  std::uint16_t code;
  std::uint8_t error_class;
  std::uint8_t action;
  std::uint8_t locus;
};

// The DOS version (function 30h).
struct DosVersion {
  std::uint8_t major;
  std::uint8_t minor;
};

// A read-ahead under way, shared with other threads: it stores in `reached`
// where each step it makes ends (steps of at most kReadAheadStepBytes,
// forwards), and makes no step that would start at `until` or past it, so
// another thread that lowers `until` ends it after the step it is making.
struct ReadAheadWatch {
  std::atomic<FilePos> until;
  std::atomic<FilePos> reached;
};
inline constexpr std::uint32_t kReadAheadStepBytes = 128 * 1024;

// Size of a directory search result in the transfer area.
inline constexpr std::size_t kFindResultBytes = 43;

// What `names` hands each name it finds to, with the caller's context.
using NameVisit = void (*)(const char* name, void* context);

// The host's requests. Each member is one request; none prints or ends the
// process except `exit` and `exit_by_signal`. "A code" below is a DOS error
// code: 0 on success, else the failure's (2, 3, 5, 6, ... as DOS has them).
struct Host {
  // --- Process ---
  // Writes bytes to standard output unchanged; failures are ignored. It
  // waits for a slow reader only while no stop signal is pending (see
  // `interrupted`): then what cannot go at once is dropped, as on a closed
  // pipe, so the run can end.
  void (*con_write)(const char* bytes, std::size_t count);
  // Sounds the bell once on the controlling terminal; nothing without one.
  void (*bell)();
  // The raw command tail: its length, and *chars set to that many characters
  // (it may end early with a CR), valid for the whole run. Cannot fail.
  std::size_t (*command_tail)(const char** chars);
  // Copies the full path of the running program with its NUL into buf;
  // false (buf untouched) when the host has none that fits.
  bool (*program_path)(char* buf, std::size_t capacity);
  // The DOS version the host stands for (5.0; a substitute may say older).
  DosVersion (*version)();
  // The value of a named setting, or null when it is not set.
  const char* (*setting)(const char* name);
  // The signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP, or the
  // host's equivalent), or 0 when none has.
  int (*interrupted)();
  // True when standard error is a terminal, where a progress line may go.
  bool (*err_is_terminal)();
  // Writes bytes to standard error unchanged, as `con_write` does.
  void (*err_write)(const char* bytes, std::size_t count);
  // Tells the host that the open handle is the run's output: from now on
  // `con_write` and `err_write` drop their bytes, as for a closed handle,
  // when their standard handle names the same file (a shell's `> out.txt`
  // for the output out.txt), or a disk file the host cannot tell from it,
  // so no console text lands among its lines. Nothing for a handle that is
  // not open or a standard handle that names another file. Cannot fail.
  void (*con_exclude)(FileHandle handle);
  // Tells the host the name of the run's input, before any console text:
  // from now on `con_write` and `err_write` drop their bytes when their
  // standard handle is the regular file that the name finds as `open`
  // finds it (a shell's `>> in.log` for the input in.log), or a disk file
  // the host cannot tell from it, so the console never writes into the
  // input. Nothing when the name finds no regular file. Records nothing;
  // cannot fail.
  void (*con_exclude_name)(const char* name);
  // Milliseconds from some fixed moment, never going back; for timing only.
  std::uint64_t (*clock_ms)();
  // How many processors the run may use at once: 1 or more.
  unsigned (*processors)();
  // Writes a text naming this run, its process and machine ("4242 node7"),
  // with its NUL, into buf; the empty text when it does not fit.
  void (*owner)(char* buf, std::size_t capacity);
  // True when text is what `owner` wrote for a run of this machine whose
  // process no longer runs; false for a live one, another machine's, or a
  // text that is not such a name.
  bool (*owner_gone)(const char* text);
  // Ends the process with that exit code. Never returns.
  void (*exit)(int code);
  // Ends the process as killed by that signal. Never returns.
  void (*exit_by_signal)(int signal);

  // --- Files ---
  // Names are looked up part by part: a part names the entry spelled as it
  // is, else the one entry equal to it without regard to the case of the
  // letters a to z (bytes from 80h up are never folded), else nothing; when
  // more than one entry is equal to it so, the request fails with 256.
  // Opens an existing file with a DOS open-mode byte: a code, and *handle
  // (5 and up), or -1 on failure. A FIFO opened for writing waits for its
  // reader, as a shell's `>` does, only while no stop signal is pending; a
  // socket opened for writing is connected to.
  std::uint16_t (*open)(const char* name, std::uint8_t mode, FileHandle* handle);
  // Creates a file with DOS attribute bits (and kAttrPrivate), open for
  // reading and writing: only a new one (80 when the name exists) when
  // only_new, else an existing one is emptied. A code, and *handle, or -1 on failure. A new entry's
  // name is spelled as given (an existing one keeps its own); 257
  // (nothing left behind) when a new entry not asked to be hidden would be.
  std::uint16_t (*create)(const char* name, std::uint16_t attributes, bool only_new,
                          FileHandle* handle);
  // Removes the file of that name (found as open finds it): a code, 2 when
  // there is none.
  std::uint16_t (*remove)(const char* name);
  // Gives the file `from` (found as open finds it) the name `to` in one
  // step, so a reader of `to` finds either the file it named before or this
  // one whole: a file of that name (found as open finds it) is replaced and
  // keeps its spelling; a new entry is named as create names one. Both names
  // should be in one folder. A code: 2 when there is no `from`, 5 when `to`
  // is a folder or may not be replaced.
  std::uint16_t (*rename)(const char* from, const char* to);
  // Puts the file `from`, open for writing through `fresh`, in the place of
  // the file named `to` (found as open finds it), as rename does, for a
  // file made anew, so that after a power cut `to` is the old file or the
  // new one, whole: fresh's bytes reach the disk first, and the folder's
  // entry after the rename. `held` is the old file, open (-1 when there is
  // none: `from` takes a new name): `from` takes its owner, group and
  // permission bits, and held is closed, after the rename where an open
  // file can be replaced (POSIX), so the hold it makes lasts through it,
  // else just before (Windows). With carry_from 0 or more, the bytes
  // another program has put in held's file past carry_from (where it ended
  // when the new file was begun) go to fresh's end first, while no other
  // program can open held's file (POSIX: a write lease, which holds every
  // new open back; the bytes of an open it held back are carried after
  // the rename too), or, where that cannot be made sure, nothing is
  // replaced (Windows refuses while another program has it open for
  // writing, see doc/host-mapping.md). Fresh stays open. A code: 29 when
  // the system lost bytes of fresh; 32 when another program has held's
  // file open, or its end is short of carry_from; 258 where the system
  // cannot keep other programs out; held is closed either way.
  std::uint16_t (*replace)(FileHandle fresh, const char* from, const char* to, FileHandle held,
                           FilePos carry_from);
  // Gives the file `from` (found as open finds it) the name `to` only
  // where no entry has that name, in one step: a reader of `to` finds no
  // file there or this one, whole, never another's replaced. The new entry
  // is named as create names one; both names should be in one folder. A
  // code: 80, nothing changed, when `to` exists; 1, nothing changed, where
  // the file system can do it no way (no second names of a file, no rename
  // that keeps out an existing name).
  std::uint16_t (*rename_new)(const char* from, const char* to);
  // Closes the handle: a code (6 for a handle that is not open; 29 when the
  // system reports that written bytes were lost).
  std::uint16_t (*close)(FileHandle handle);
  // Moves by offset from origin 0 (start), 1 (current) or 2 (end); any
  // target is taken, also one before the start. A code (1 for another
  // origin), and *position, the new position.
  std::uint16_t (*seek)(FileHandle handle, FilePos offset, std::uint8_t origin,
                        FilePos* position);
  // Reads up to count bytes at the position, as they are on disk now, and
  // moves past them: a code, and *got, how many. A read that succeeds is
  // short only where the file ends now (0 at or past the end and before the
  // start, which are no failures). A read that fails partway answers the
  // failure's code, with the bytes in front of the failing spot handed over
  // and counted in *got, and the position past them. A stream hands over
  // what it has once it has any, and 0 at its end; it waits for bytes only
  // while no stop signal is pending: once one is, a read that would wait
  // hands over nothing, as at the end, so a writer that never writes cannot
  // keep a stopped run from ending.
  std::uint16_t (*read)(FileHandle handle, void* buffer, std::uint32_t count,
                        std::uint32_t* got);
  // Writes count bytes at the position and moves past them; they are in the
  // file when it returns. A code, and *written: a disk that cannot take them
  // all takes fewer, which is no failure. A count of 0 cuts (or extends) the
  // file to the position. A stream (see `streams`) takes them in steps of
  // at most kStreamStepBytes, each whole, and waits for room only while no
  // stop signal is pending: once one is, the steps that cannot go at once
  // are left out, as on a full disk, so the run can end. A stream whose
  // reader has closed its end answers 259, *written the steps that went
  // before.
  std::uint16_t (*write)(FileHandle handle, const void* buffer, std::uint32_t count,
                         std::uint32_t* written);
  // The code, class, action and locus of the last failed request.
  ExtendedError (*extended_error)();
  // The current transfer area, where a search writes its result, and
  // setting it (null puts the one at start back).
  std::uint8_t* (*get_dta)();
  void (*set_dta)(std::uint8_t* area);
  // Finds the first entry matching a name (wildcards * and ? in its last
  // part) with DOS search attributes and writes the 43-byte result into the
  // transfer area: a code, 18 when nothing matches, 3 when a folder on the
  // way is missing. The result's time and date are the entry's modification
  // time as local time when moments, else their lowest, 1 January 1980,
  // 00:00:00 (the local time costs a read of the time zone on POSIX).
  std::uint16_t (*find_first)(const char* name, std::uint16_t attributes, bool moments);
  // Hands visit, one at a time, the name of each entry in the folder of
  // start (the folder found as open finds one) whose name begins with
  // start's last part, the letters a to z in either case, and is longer:
  // start's folder as start spells it, then the entry's name as the file
  // system spells it, as `remove` takes it. Visit may remove the entry it
  // is handed; one made or removed meanwhile may be handed or not. A code: 3
  // when the folder is missing.
  std::uint16_t (*names)(const char* start, NameVisit visit, void* context);
  // True when the open handle streams: a pipe, a terminal or another device,
  // with no positions; false for a disk file or a handle that is not open.
  bool (*streams)(FileHandle handle);
  // True when the open handle is a pipe or FIFO (a socket too), as a
  // process substitution is; false for a terminal, another device, a disk
  // file or a handle that is not open.
  bool (*pipe)(FileHandle handle);
  // True when the open handle is a terminal (a console); false for anything
  // else, or a handle that is not open.
  bool (*terminal)(FileHandle handle);
  // True when the open handle is a device: a character device (a terminal,
  // a null or zero device, a serial port) or a block device (a disk); false
  // for a file, a pipe or a socket, a handle that is not open, and a
  // standard input closed at launch, which reads as empty.
  bool (*device)(FileHandle handle);
  // Makes a new empty file for this run's own use in the host's temporary
  // folder, open for reading and writing: one no other program can open,
  // that is gone when its handle closes or the process ends, however it
  // ends (POSIX: an unnamed file, O_TMPFILE, in the folder TMPDIR names,
  // else /tmp; Windows: the folder GetTempPathW names, the file deleted on
  // close and shared with none). Writes the folder's name with its NUL into
  // folder (cut to fit capacity), also when the file cannot be made. A
  // code, and *handle, or -1 on failure: 1 where the folder's file system
  // makes no file without a name, for the caller to make one of its own
  // there. A write the folder has no room for is short, as on a full disk.
  std::uint16_t (*temp_file)(FileHandle* handle, char* folder, std::size_t capacity);
  // True when the two open handles name the same file (where the host can
  // tell a file's id but not its volume, two disk files with one id); false
  // when they do not, when the host cannot tell, or either is not open.
  bool (*same_file)(FileHandle a, FileHandle b);
  // A number for the file open through handle: the same through every
  // name of it (hard links included), and different for any two files of
  // one folder while both exist (POSIX: its inode number; Windows: its file
  // index). A code, and *id.
  std::uint16_t (*identity)(FileHandle handle, std::uint64_t* id);
  // How long ago, in whole seconds by the system's clock, the file open
  // through handle was last written (0 for a moment ahead of the clock). A
  // code, and *seconds.
  std::uint16_t (*age)(FileHandle handle, std::int64_t* seconds);
  // Holds the file, open for writing through the handle, for this run alone
  // until the handle closes or the process ends, so a run that is killed
  // holds nothing: a code, 32 when another run holds it. It keeps out only
  // the runs that ask for it; a file system that keeps no such holds
  // answers 258 and holds nothing.
  std::uint16_t (*lock)(FileHandle handle);
  // Makes every later write through the handle land at the file's end as it
  // is at the moment of the write, whatever other handles and programs have
  // written or cut meanwhile; after a write the position is the end of the
  // bytes it wrote. A write of no bytes still cuts at the position, and other
  // handles keep writing at theirs. A code (5 for a handle that may not
  // write).
  std::uint16_t (*append)(FileHandle handle);
  // Reads up to count bytes at position into buffer, as read does, but
  // moves nothing and records nothing: the handle's position and the last
  // failure stay as they were, so several threads may read one handle at
  // once. A code (1 for a handle that has no positions, such as a pipe),
  // and *got (0 at or past the end and before the start).
  std::uint16_t (*read_at)(FileHandle handle, FilePos position, void* buffer,
                           std::uint32_t count, std::uint32_t* got);
  // Brings bytes [position, position + count) into the system's cache ahead
  // of the reads that will want them, forwards, and returns once they are
  // there (at once where the host cannot fetch ahead; at the first failure,
  // which the reads then meet themselves), or once watch, when not null,
  // says to go no further (see ReadAheadWatch). Moves nothing, records
  // nothing and cannot fail; may be made by any thread.
  void (*read_ahead)(FileHandle handle, FilePos position, std::uint64_t count,
                     ReadAheadWatch* watch);
  // Reserves disk space for the count bytes past the file's end as it is
  // now, without changing its size, so the write about to go finds it. It
  // never gives anything back and never touches a byte of the file: another
  // program's append lands in the space as ours would. True when done;
  // false, with nothing recorded, where the file system or host cannot.
  bool (*reserve)(FileHandle handle, std::uint64_t count);
  // The bytes still free to programs (those the system keeps back for
  // itself not counted) and the whole size of the file system the open
  // handle's file is on: true with both; false, nothing recorded, where the
  // host cannot tell (a stream, a file system that does not say).
  bool (*space)(FileHandle handle, std::uint64_t* free, std::uint64_t* total);
  // Cuts the file back to position, and gives back any space reserved past
  // it, only while no other program can be writing to it: its end must
  // still be end (where this run's last write ended), and nothing else may
  // have the file open for writing (POSIX: a write lease, which the system
  // grants only then and which holds every new open back until the cut is
  // made; Windows: a lock of the bytes from end on, which no other
  // program's write gets past while it stands). A code: 0 when cut; 32,
  // with the file as it was, when another may write to it or its end moved.
  std::uint16_t (*trim)(FileHandle handle, FilePos position, FilePos end);

  // --- Names and files made anew ---
  // Writes into target (capacity bytes with the NUL) the name of the file
  // that name finds as open finds it, its links followed: the name itself
  // when it is no link (or names nothing); a link's text, put after the
  // link's folder when it is relative, and so on to a name that is no link
  // (which may name nothing, for a link that leads nowhere). So a file put
  // in the place of the target leaves the link as it was. A code: 3 when
  // the name does not fit or the links go round.
  std::uint16_t (*follow)(const char* name, char* target, std::size_t capacity);
  // True when the name finds, as open finds it, the very stream that
  // standard output is (a pipe, a terminal, a socket or another device,
  // as /dev/stdout names it); false for a disk file, a name that finds
  // nothing, another stream, or where the host has no such names. Records
  // nothing.
  bool (*names_standard_output)(const char* name);
  // Gives the new file open through fresh the owner and group of the file
  // open through old, as a file made anew in old's place must have them:
  // a code, 5 when the system does not let this run give them (only the
  // system's administrator may give a file to another owner).
  std::uint16_t (*adopt)(FileHandle fresh, FileHandle old);
  // Whether the file open through the handle is open through it alone: 0
  // when no other open file has it open (it may be that another has for a
  // moment: that is waited for, briefly); 32 when another has; 258 where
  // the system cannot tell (see `replace`).
  std::uint16_t (*alone)(FileHandle handle);
};

// The host in force; the real one until `host_install` puts another in place.
extern const Host* host_in_force;
inline const Host& host() { return *host_in_force; }

// Puts another host in force (a substitute in tests); returns the one before.
const Host* host_install(const Host* replacement);

// The real host of this platform.
const Host& host_native();

// The process start-up, called once by the program's entry before any
// request: the standard handles made sure to be open (a standard output
// closed at launch counted as none, see `kStandardOutput`), the stop handlers
// installed, and the command tail formed into tail (capacity bytes) from
// what the program was started with, for `command_tail` to hand out for the
// whole run. Words that cannot be passed end the process as `host_refuse`,
// on standard error when a word is one that makes standard output carry
// data (`word_makes_output_data`), since the words cannot be read as options.
void host_start(int argc, char** argv, char* tail, std::size_t capacity);
// Writes text and CR LF to the console, standard output or (to_error)
// standard error, and ends the process with exit code 1.
[[noreturn]] void host_refuse(const char* text, bool to_error);
// True for a command-line word that may make standard output carry data:
// "-" (standard output as the output) and "--report=-".
bool word_makes_output_data(const char* word);
// The exit status a process ended by `exit_by_signal(signal)` has, as its
// parent sees it: 128 + signal on POSIX (as a shell shows it), the status
// of a console program that Ctrl-C ended on Windows.
std::int64_t host_signal_exit_status(int signal);
// A run whose reader of standard output went away ends as `cat` does: on
// POSIX killed by this signal, SIGPIPE, with its default disposition put
// back (exit_by_signal); Windows has no such signal, and this is 0: the run
// exits with kReaderGoneExitCode.
int host_reader_gone_signal();
// The exit status of such a run, as its parent sees it: 141 on both hosts,
// which is 128 plus SIGPIPE's number as a POSIX shell shows it.
inline constexpr std::int64_t kReaderGoneExitCode = 141;

// The fewest bytes, aligned to a file's offsets, that a read which fails
// is looked into by: within such a unit the system cannot tell bytes it
// can read from bytes it cannot, so a part of one fails as the whole does.
// A disk's sector is 512 bytes; where the system reads a file through its
// cache a page at a time (a regular file on POSIX), a page. A power of two.
std::uint32_t host_read_unit();

}  // namespace ravelog
