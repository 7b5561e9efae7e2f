#include "app/output_form.h"

namespace ravelog {
namespace {

// The last line that holds anything, without its line end; a CR with no
// LF after it stays, as it is no line end.
bool last_line_is_object(std::string_view tail, bool whole) {
  std::size_t end = tail.size();
  while (end > 0 && tail[end - 1] == '\n') {
    --end;
    if (end > 0 && tail[end - 1] == '\r') --end;
  }
  if (end == 0) return false;
  const std::size_t lf = tail.rfind('\n', end - 1);
  // A line that starts before the bytes looked at is longer than any line
  // of ours by far: it is not taken on its end alone.
  if (lf == std::string_view::npos && !whole) return false;
  const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
  return tail[start] == '{' && tail[end - 1] == '}';
}

}  // namespace

FormFit output_form_fit(OutputFormat format, std::string_view head, std::string_view tail,
                        std::size_t size) {
  const bool ends_line = !tail.empty() && tail.back() == '\n';
  switch (format) {
    case OutputFormat::kText:
      return {true, nullptr};
    case OutputFormat::kUtf8:
      return {true, ends_line ? nullptr : "\n"};
    case OutputFormat::kCsv:
      if (head != std::string_view(kCsvHeader)) return {false, nullptr};
      return {true, ends_line ? nullptr : "\r\n"};
    case OutputFormat::kJsonl:
      if (!last_line_is_object(tail, tail.size() == size)) return {false, nullptr};
      return {true, ends_line ? nullptr : "\n"};
  }
  return {true, nullptr};
}

}  // namespace ravelog
