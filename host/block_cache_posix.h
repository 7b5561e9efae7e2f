// The block cache of the POSIX file services: a fixed pool of read windows and
// write buffers that open handles borrow, the on/off setting, and where a read
// that misses its window puts the next one. Owns the pool and what is lent out.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ravelog::posix {

// A read window holds this many bytes of its file from a position aligned to
// kWindowAlign; a write buffer gathers up to kBufferBytes contiguous bytes.
inline constexpr std::uint32_t kWindowBytes = 1u << 20;
inline constexpr std::uint32_t kWindowAlign = 64u << 10;
inline constexpr std::uint32_t kBufferBytes = 256u << 10;
inline constexpr int kWindowSlots = 4;
inline constexpr int kBufferSlots = 4;

// False when the setting RAVELOG_CACHE is "off"; asked at the first call and
// kept for the run.
bool cache_enabled();

// Lends a free window of kWindowBytes bytes; null when none is free or the
// cache is off (the handle then reads uncached).
unsigned char* cache_window_take();
// Takes a lent window back; nothing for null.
void cache_window_give(unsigned char* window);

// Lends a free write buffer of kBufferBytes bytes; null when none is free or
// the cache is off (the handle then writes uncached).
unsigned char* cache_buffer_take();
// Takes a lent buffer back; nothing for null.
void cache_buffer_give(unsigned char* buffer);

// Where the window goes for a read of count bytes (count <= kWindowBytes) at
// position >= 0 that the loaded window (if any) cannot serve: a read above the
// window's start keeps on forwards from the request, anything else is taken as
// a scan backwards and gets the window that ends just past it. Never below 0.
FilePos cache_window_place(FilePos position, std::uint32_t count, bool have_window,
                           FilePos window_start);

}  // namespace ravelog::posix
