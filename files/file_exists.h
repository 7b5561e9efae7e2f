// Asking whether a name exists: one directory search through the file
// services' own transfer area, so the caller's is never written. Shares the
// error state of the handle operations.
#pragma once

#include <cstdint>

namespace ravelog {

// 1 when the name (wildcards allowed) exists and passes the mask, else 0.
// *settled (when given) is true when the search gave a definite answer.
std::int16_t file_exists(const char* name, std::int16_t mask, bool* settled = nullptr);

}  // namespace ravelog
