#include "app/options.h"

#include <cstring>

#include "process/command_line.h"

namespace ravelog {
namespace {

bool starts_with(const char* word, const char* prefix) {
  return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

RunOptions options_read() {
  RunOptions o{false, OutputFormat::kText, false, false, false, 1, OptionProblem::kNone, nullptr};
  const std::uint16_t count = arg_count();
  std::uint16_t n = 1;
  for (; n <= count; ++n) {
    const char* word = arg_pointer(n);
    if (!starts_with(word, "--")) break;
    if (std::strcmp(word, "--") == 0) {
      ++n;
      break;
    }
    const char* format_name = nullptr;
    if (std::strcmp(word, "--resync") == 0) {
      o.resync = true;
    } else if (std::strcmp(word, "--check") == 0) {
      o.check = true;
    } else if (std::strcmp(word, "--help") == 0) {
      o.help = true;
    } else if (std::strcmp(word, "--version") == 0) {
      o.version = true;
    } else if (starts_with(word, "--format=")) {
      format_name = word + std::strlen("--format=");
    } else if (std::strcmp(word, "--format") == 0) {
      if (n == count) {
        ++n;
        break;
      }
      format_name = arg_pointer(++n);
    } else {
      o.problem = OptionProblem::kUnknownOption;
      o.word = word;
      break;
    }
    if (format_name != nullptr && !record_format_named(format_name, &o.format)) {
      o.problem = OptionProblem::kUnknownFormat;
      o.word = format_name;
      break;
    }
  }
  o.first_name = n;
  return o;
}

}  // namespace ravelog
