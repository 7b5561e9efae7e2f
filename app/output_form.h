// Whether an output that already holds text takes more lines of the run's
// form, judged from its first and last bytes, and the line end its last
// line lacks, which goes in front of the first line written (the output's
// lead, app/scan_block.h). No state.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/record_format.h"

namespace ravelog {

// The bytes of its end that an output is judged by: a JSON Lines output's
// last line must lie within them.
inline constexpr std::size_t kFormTailBytes = 64 * 1024;

struct FormFit {
  bool fits;         // the output takes the form's lines after its own
  const char* lead;  // the line end its last line lacks, or null
};

// What an output that holds text says to the form: head is its first bytes
// (as many as the CSV header has, fewer when it is shorter), tail its last
// (kFormTailBytes at most) up to its end at size, all of them when
// tail.size() is size.
// Text and UTF-8 take any. CSV takes one that begins with this program's
// header row; JSON Lines one whose last line that is not empty (without its
// LF or CR LF) starts with '{' and ends with '}'. The lead is the form's
// line end when the last byte is not LF (none for text, whose lines follow
// the old bytes as they are).
FormFit output_form_fit(OutputFormat format, std::string_view head, std::string_view tail,
                        std::size_t size);

}  // namespace ravelog
