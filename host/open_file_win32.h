// The Windows host's view of an open file of the handle table: its system
// handle, and the position of a transfer as Windows takes it. Only the host
// folder includes this.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/handles.h"

namespace ravelog::native {

inline HANDLE os(const OpenFile& f) { return reinterpret_cast<HANDLE>(f.system); }

inline OVERLAPPED at(FilePos position) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position));
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return o;
}

}  // namespace ravelog::native
