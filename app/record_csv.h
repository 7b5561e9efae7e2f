// The CSV form of one log record (RFC 4180): the same twelve fields as the
// JSON Lines form, in the same order, one row with CR LF at its end, the
// texts in UTF-8, a field quoted only when it holds a comma, a double quote,
// CR or LF. Made from the record's bytes in memory.
#pragma once

#include <cstddef>

#include "app/record_line.h"
#include "host/host.h"

namespace ravelog {

// The header row, CR LF included: the names of the twelve fields.
inline constexpr char kCsvHeader[] =
    "offset,version,year,month,day,hour,minute,second,time,short_text,medium_text,long_text\r\n";

// The longest row and its CR LF: every text byte three bytes of UTF-8 (or a
// doubled quote) inside quotes, every number at its widest; plus the 16 bytes
// past the end that the decoding may store into (they are scratch).
inline constexpr std::size_t kMaxCsvLineBytes =
    11 + 19 + 6 + 3 * 5 + 3 * 6 + 19 + 3 * 2 + 3 * (kShortTextBytes + kMediumTextBytes + kLongTextBytes) +
    2 + 16;

// Writes the row of record (kRecordBytes bytes), which starts at offset in
// the log, into destination (kMaxCsvLineBytes bytes); returns its length,
// CR LF included. The version is not judged. Cannot fail.
std::size_t record_csv(const unsigned char* record, const LineKey& key, FilePos offset,
                       char* destination);

}  // namespace ravelog
