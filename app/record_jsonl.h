// The JSON Lines form of one log record: one JSON object (RFC 8259, UTF-8,
// nothing between tokens, LF at the end) with the record's offset, its seven
// numbers as stored, the moment they make (or null) and its three texts
// decoded from code page 437, made from the record's bytes in memory.
#pragma once

#include <cstddef>

#include "app/record_line.h"
#include "host/host.h"

namespace ravelog {

// The longest object and its LF: every text byte a six-byte escape, every
// number at its widest; plus the 16 bytes past the end that the escaping
// may store into (they are scratch).
inline constexpr std::size_t kMaxJsonlLineBytes =
    sizeof "{\"offset\":,\"version\":,\"year\":,\"month\":,\"day\":,\"hour\":,\"minute\":,"
           "\"second\":,\"time\":,\"short_text\":\"\",\"medium_text\":\"\",\"long_text\":\"\"}\n" -
    1 + 19 + 6 + 3 * 5 + 3 * 6 + 21 + 6 * (kShortTextBytes + kMediumTextBytes + kLongTextBytes) + 16;

// Writes the object of record (kRecordBytes bytes), which starts at offset in
// the log, into destination (kMaxJsonlLineBytes bytes); returns its length,
// LF included. The version is not judged. Cannot fail.
std::size_t record_jsonl(const unsigned char* record, const LineKey& key, FilePos offset,
                         char* destination);

}  // namespace ravelog
