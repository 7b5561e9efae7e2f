// The DOS attribute bits of a directory entry: what a create asks a new
// file to have, and what a search matches and reports. The host's requests
// and the file services above them speak them alike.
#pragma once

#include <cstdint>

namespace ravelog {

inline constexpr std::uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
                              kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;

// Past DOS's byte, for a create only: the new file is readable and writable
// by its owner alone (POSIX mode 0600), as a file on its way to another
// file's place is until it takes the mode of that file. Windows has no such
// bits; there it changes nothing. A search never sees it.
inline constexpr std::uint16_t kAttrPrivate = 0x100;

}  // namespace ravelog
