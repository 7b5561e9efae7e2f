// The forms a record's line can take in the output: the text line, the
// same line in UTF-8, a JSON Lines object or a CSV row. One place where the
// scan asks which, so every path that makes lines makes the one the run
// asked for.
#pragma once

#include <algorithm>
#include <cstddef>

#include "app/record_csv.h"
#include "app/record_jsonl.h"
#include "app/record_line.h"
#include "app/record_utf8.h"
#include "host/host.h"

namespace ravelog {

enum class OutputFormat { kText, kJsonl, kCsv, kUtf8 };

// Largest of the forms' maxima: storage that holds any line.
inline constexpr std::size_t kMaxFormatLineBytes =
    std::max({kMaxLineBytes, kMaxJsonlLineBytes, kMaxCsvLineBytes, kMaxUtf8LineBytes});

// Every line of every form has at least this many bytes (a UTF-8 line's
// date, time, three blanks and LF).
inline constexpr std::size_t kMinFormatLineBytes = 21;

// The form named name ("text", "utf8", "jsonl" or "csv", exactly); false
// for any other.
bool record_format_named(const char* name, OutputFormat* format);

// The form's name, as --format takes it.
const char* record_format_name(OutputFormat format);

// The longest line of the form, scratch bytes included.
std::size_t record_format_max_line(OutputFormat format);

// The text an output that is empty at the start receives before the lines
// (the CSV header row), or null.
const char* record_format_header(OutputFormat format);

// Writes the line of record (kRecordBytes bytes, at offset in the log) in
// the form into destination (record_format_max_line(format) bytes); returns
// its length, line end included. Cannot fail. Inline: the scan asks for
// every record, and the form's builder is then called straight from there.
inline std::size_t record_format_line(OutputFormat format, const unsigned char* record,
                                      const LineKey& key, FilePos offset, char* destination) {
  switch (format) {
    case OutputFormat::kJsonl: return record_jsonl(record, key, offset, destination);
    case OutputFormat::kCsv: return record_csv(record, key, offset, destination);
    case OutputFormat::kUtf8: return record_utf8(record, key, destination);
    case OutputFormat::kText: break;
  }
  return record_line(record, key, destination);
}

}  // namespace ravelog
