// The POSIX host's directory search: DOS attributes read off the file modes
// and names, the search for the first entry that matches a name or a
// pattern, written into the transfer area (host/transfer_area.h).
#pragma once

#include <cstdint>
#include <sys/stat.h>

#include "host/dos_rules.h"

namespace ravelog::native {

// True when no write permission bit is set: DOS's read-only attribute.
bool is_read_only(const struct stat& st);
// The entry's status following a link, or of the link itself when it leads
// nowhere; false when neither can be had.
bool entry_stat(const char* path, struct stat* st);

}  // namespace ravelog::native
