#include "host/handles.h"

#include "host/dos_rules.h"
#include "host/failure.h"
#include "host/parts.h"

namespace ravelog::native {
namespace {

// Handles 0 to 4 are the standard devices (0, standard input, and 1,
// standard output, are the ones served); files get 5 and up.
constexpr FileHandle kFirstFileHandle = 5;
constexpr int kHandleCount = 20;  // DOS's handle table per process

OpenFile open_files[kHandleCount];

}  // namespace

OpenFile* handle_file(FileHandle handle) {
  if (handle == kStandardOutput) {
    // Standard output is shared with the shell and whatever ran before: it
    // is written at the system's own offset, and our position starts there.
    OpenFile& f = open_files[kStandardOutput];
    if (!f.in_use) {
      f = OpenFile{};
      if (!system_standard_output(&f)) return nullptr;
      f.can_write = true;
      f.standard = true;
      f.in_use = true;
    }
    return &f;
  }
  if (handle == kStandardInput) {
    OpenFile& f = open_files[kStandardInput];
    if (!f.in_use) {
      f = OpenFile{};
      if (!system_standard_input(&f)) return nullptr;
      f.can_read = true;
      f.standard = true;
      f.in_use = true;
    }
    return &f;
  }
  if (handle < kFirstFileHandle || handle >= kHandleCount) return nullptr;
  OpenFile* f = &open_files[handle];
  return f->in_use ? f : nullptr;
}

FileHandle handle_take(std::intptr_t system, std::uint8_t access, bool seekable, bool pipe,
                       bool device) {
  for (FileHandle h = kFirstFileHandle; h < kHandleCount; ++h) {
    OpenFile& f = open_files[h];
    if (f.in_use) continue;
    f = OpenFile{};
    f.system = system;
    f.can_read = access != 1;
    f.can_write = access != 0;
    f.seekable = seekable;
    f.pipe = pipe;
    f.device = device;
    f.in_use = true;
    return h;
  }
  return -1;
}

std::uint16_t request_close(FileHandle handle) {
  OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  f->in_use = false;
  if (f->standard) return 0;  // standard input and output stay open for the console
  // The system's handle is gone whatever it answers; only a lost write counts.
  if (std::uint16_t code = system_close(*f)) return fail(code);
  return 0;
}

std::uint16_t request_seek(FileHandle handle, FilePos offset, std::uint8_t origin,
                           FilePos* position) {
  OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  FilePos end = 0;
  if (origin == 2) {
    // A stream's end is where it stands: standard output's after the bytes
    // written, any other's at 0.
    if (!f->seekable) {
      end = f->standard ? f->position : 0;
    } else if (std::uint16_t code = system_size(*f, &end)) {
      return fail(code);
    }
  }
  FilePos target;
  if (std::uint16_t code = dos_seek_target(origin, f->position, end, offset, &target))
    return fail(code);
  f->position = target;
  *position = target;
  return 0;
}

std::uint16_t request_read(FileHandle handle, void* buffer, std::uint32_t count,
                           std::uint32_t* got) {
  *got = 0;
  OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_read) return fail(kErrAccessDenied);
  if (count == 0 || f->position < 0) return 0;  // nothing lies before the start
  std::uint16_t code = system_read(*f, f->position, buffer, count, got);
  f->position += *got;
  return code != 0 ? fail(code) : 0;
}

std::uint16_t request_write(FileHandle handle, const void* buffer, std::uint32_t count,
                            std::uint32_t* written) {
  *written = 0;
  OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  if (f->position < 0) return 0;  // nothing can be put before the start
  if (count == 0) {
    if (!f->seekable) return 0;
    if (std::uint16_t code = system_cut(*f, f->position)) return fail(code);
    return 0;
  }
  if (std::uint16_t code = system_write(*f, f->position, buffer, count, written))
    return fail(code);
  if (f->append && f->seekable) {
    // The system put the bytes at the end and its own offset right after
    // them; a write that took nothing leaves the position where it was.
    FilePos end;
    if (*written > 0 && system_offset(*f, &end)) f->position = end;
    return 0;
  }
  f->position += *written;
  return 0;
}

std::uint16_t request_read_at(FileHandle handle, FilePos position, void* buffer,
                              std::uint32_t count, std::uint32_t* got) {
  *got = 0;
  const OpenFile* f = handle_file(handle);
  if (f == nullptr) return kErrBadHandle;
  if (!f->can_read) return kErrAccessDenied;
  if (!f->seekable) return kErrBadFunction;
  if (count == 0 || position < 0) return 0;  // nothing lies before the start
  return system_read(*f, position, buffer, count, got);
}

std::uint16_t request_append(FileHandle handle) {
  OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  if (std::uint16_t code = system_append(*f)) return fail(code);
  f->append = true;
  return 0;
}

std::uint16_t request_lock(FileHandle handle) {
  OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  if (std::uint16_t code = system_lock(*f)) return fail(code);
  return 0;
}

std::uint16_t request_trim(FileHandle handle, FilePos position, FilePos end) {
  OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->can_write) return fail(kErrAccessDenied);
  if (!f->seekable || position < 0 || position > end) return fail(kErrBadFunction);
  if (std::uint16_t code = system_trim(*f, position, end)) return fail(code);
  return 0;
}

std::uint16_t request_alone(FileHandle handle) {
  const OpenFile* f = handle_file(handle);
  if (f == nullptr) return fail(kErrBadHandle);
  if (!f->seekable) return fail(kErrNoHolds);  // a stream has no such hold
  if (std::uint16_t code = system_alone(*f)) return fail(code);
  return 0;
}

bool streams(FileHandle handle) {
  const OpenFile* f = handle_file(handle);
  return f != nullptr && !f->seekable;
}

bool pipe(FileHandle handle) {
  const OpenFile* f = handle_file(handle);
  return f != nullptr && f->pipe;
}

bool terminal(FileHandle handle) {
  const OpenFile* f = handle_file(handle);
  return f != nullptr && system_terminal(*f);
}

bool device(FileHandle handle) {
  const OpenFile* f = handle_file(handle);
  return f != nullptr && f->device;
}

bool same_file(FileHandle a, FileHandle b) {
  OpenFile* fa = handle_file(a);
  OpenFile* fb = handle_file(b);
  return fa != nullptr && fb != nullptr && system_same(fa->system, fb->system);
}

}  // namespace ravelog::native
