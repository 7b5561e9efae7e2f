// Placeholder file services until the handle layer lands: every request fails.
#include "host/posix_parts.h"

namespace ravelog::posix {

std::uint16_t open(const char*, std::uint8_t, FileHandle* h) { *h = -1; return kErrFileNotFound; }
std::uint16_t create(const char*, std::uint16_t, bool, FileHandle* h) { *h = -1; return kErrAccessDenied; }
std::uint16_t close(FileHandle) { return kErrBadHandle; }
std::uint16_t seek(FileHandle, FilePos, std::uint8_t, FilePos*) { return kErrBadHandle; }
std::uint16_t read(FileHandle, void*, std::uint32_t, std::uint32_t* got) { *got = 0; return kErrBadHandle; }
std::uint16_t write(FileHandle, const void*, std::uint32_t, std::uint32_t* w) { *w = 0; return kErrBadHandle; }
ExtendedError extended_error() { return {kErrBadHandle, 7, 4, 1}; }
std::uint8_t* get_dta() { return nullptr; }
void set_dta(std::uint8_t*) {}
std::uint16_t find_first(const char*, std::uint16_t) { return kErrNoMoreFiles; }
bool same_file(FileHandle, FileHandle) { return false; }
void flush_all_files() {}

}  // namespace ravelog::posix
