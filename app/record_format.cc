/*
 * Ties each output form to its name, its longest line and its opening text, and turns a name back
 * into a form. The names here and in the parser must stay in step.
 */
#include "app/record_format.h"

#include <cstring>

namespace ravelog {

const char* record_format_name(OutputFormat format) {
  switch (format) {
    case OutputFormat::kJsonl: return "jsonl";
    case OutputFormat::kCsv: return "csv";
    case OutputFormat::kUtf8: return "utf8";
    case OutputFormat::kText: break;
  }
  // Reached by the text form's break, and by a value outside the enum.
  return "text";
}

bool record_format_named(const char* name, OutputFormat* format) {
  if (std::strcmp(name, "text") == 0) {
    *format = OutputFormat::kText;
  } else if (std::strcmp(name, "jsonl") == 0) {
    *format = OutputFormat::kJsonl;
  } else if (std::strcmp(name, "csv") == 0) {
    *format = OutputFormat::kCsv;
  } else if (std::strcmp(name, "utf8") == 0) {
    *format = OutputFormat::kUtf8;
  } else {
    // *format is left untouched here, so a caller must check the result before reading it.
    return false;
  }
  return true;
}

std::size_t record_format_max_line(OutputFormat format) {
  switch (format) {
    case OutputFormat::kJsonl: return kMaxJsonlLineBytes;
    case OutputFormat::kCsv: return kMaxCsvLineBytes;
    case OutputFormat::kUtf8: return kMaxUtf8LineBytes;
    case OutputFormat::kText: break;
  }
  return kMaxLineBytes;
}

const char* record_format_header(OutputFormat format) {
  return format == OutputFormat::kCsv ? kCsvHeader : nullptr;
}

}  // namespace ravelog
