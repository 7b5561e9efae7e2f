#include "host/block_cache_posix.h"

#include <cstring>

#include "host/posix_parts.h"

namespace ravelog::posix {
namespace {

// The storage is static so a run's memory stays the same whatever the size
// of its files; pages of slots never lent are never touched.
alignas(4096) unsigned char windows[kWindowSlots][kWindowBytes];
alignas(4096) unsigned char buffers[kBufferSlots][kBufferBytes];
bool window_lent[kWindowSlots];
bool buffer_lent[kBufferSlots];

int enabled = -1;  // -1 until first asked

// A backward scan reads a record's fields upwards from its first one; the
// window reaches this far past the first request so the rest of the record
// is still inside it.
constexpr std::uint32_t kBackwardReach = 4096;

template <int N, std::uint32_t Bytes>
unsigned char* slot_take(unsigned char (&slots)[N][Bytes], bool (&lent)[N]) {
  if (!cache_enabled()) return nullptr;
  for (int i = 0; i < N; ++i) {
    if (lent[i]) continue;
    lent[i] = true;
    return slots[i];
  }
  return nullptr;
}

template <int N, std::uint32_t Bytes>
void slot_give(unsigned char (&slots)[N][Bytes], bool (&lent)[N], unsigned char* slot) {
  for (int i = 0; i < N; ++i) {
    if (slots[i] == slot) lent[i] = false;
  }
}

}  // namespace

bool cache_enabled() {
  if (enabled < 0) {
    const char* value = setting("RAVELOG_CACHE");
    enabled = value != nullptr && std::strcmp(value, "off") == 0 ? 0 : 1;
  }
  return enabled == 1;
}

unsigned char* cache_window_take() { return slot_take(windows, window_lent); }
void cache_window_give(unsigned char* window) { slot_give(windows, window_lent, window); }
unsigned char* cache_buffer_take() { return slot_take(buffers, buffer_lent); }
void cache_buffer_give(unsigned char* buffer) { slot_give(buffers, buffer_lent, buffer); }

FilePos cache_window_place(FilePos position, std::uint32_t count, bool have_window,
                           FilePos window_start) {
  constexpr FilePos align = kWindowAlign;
  constexpr FilePos far = FilePos{1} << 62;  // beyond any file; keeps the sum below from overflowing
  if ((have_window && position >= window_start) || position > far) return position / align * align;
  FilePos end = (position + count + kBackwardReach + align - 1) / align * align;
  return end > FilePos{kWindowBytes} ? end - kWindowBytes : 0;
}

}  // namespace ravelog::posix
