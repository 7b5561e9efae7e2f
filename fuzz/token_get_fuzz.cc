// The tokenizer over arbitrary texts, delimiter sets and token numbers. The
// first byte chooses the delimiters (null, empty, or from the input), the
// next two are a token number, the fourth the length of the delimiter text;
// the delimiters follow, then the text. Every token number of interest is
// asked for, into a destination exactly as large as the text, and compared
// with a plain model; the file services' error state must stay as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/file_ops.h"
#include "files/token.h"
#include "fuzz/fuzz_support.h"

namespace ravelog {
namespace {

// The set used for null or empty delimiters, as the tokenizer shows it: a
// byte is in it when it parts "x" from "x" (files/token_test.cc holds the
// set itself). The model then checks every longer text against it.
const std::string& default_delimiters() {
  static const std::string set = [] {
    std::string s;
    for (int c = 1; c < 256; ++c) {
      const char text[4] = {'x', static_cast<char>(c), 'x', '\0'};
      char token[4];
      if (std::strcmp(token_get(text, nullptr, 1, token), "x") == 0) s.push_back(static_cast<char>(c));
    }
    return s;
  }();
  return set;
}

std::vector<std::string> model_tokens(const char* text, const char* delimiters) {
  std::string set = (delimiters == nullptr || delimiters[0] == '\0') ? default_delimiters()
                                                                      : std::string(delimiters);
  std::vector<std::string> tokens;
  std::string current;
  for (const char* p = text; *p != '\0'; ++p) {
    if (set.find(*p) != std::string::npos) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

std::string model_select(const std::vector<std::string>& tokens, std::int32_t n) {
  if (n == -2) return tokens.empty() ? std::string() : tokens.back();
  if (n < 1 || n > static_cast<std::int32_t>(tokens.size())) return std::string();
  return tokens[static_cast<std::size_t>(n - 1)];
}

void run(const std::uint8_t* data, std::size_t size) {
  std::uint8_t mode = size > 0 ? data[0] : 0;
  auto input_n = static_cast<std::int16_t>((size > 1 ? data[1] : 0) |
                                           ((size > 2 ? data[2] : 0) << 8));
  std::size_t at = size < 4 ? size : 4;
  std::size_t delimiter_size = size > 3 ? data[3] : 0;
  if (delimiter_size > size - at) delimiter_size = size - at;
  auto delimiter_text = text_copy(data + at, delimiter_size);
  auto text = text_copy(data + at + delimiter_size, size - at - delimiter_size);
  auto empty = text_copy(nullptr, 0);
  const char* delimiters = nullptr;
  switch (mode % 3) {
    case 0: delimiters = nullptr; break;
    case 1: delimiters = empty.get(); break;
    default: delimiters = delimiter_text.get(); break;
  }

  std::vector<std::string> tokens = model_tokens(text.get(), delimiters);
  auto count = static_cast<std::int16_t>(tokens.size());
  const std::int16_t numbers[] = {input_n, -2, -1, 0, 1, 2, 3, count,
                                  static_cast<std::int16_t>(count + 1), 32767, -32768};

  file_record_error(kErrAccessDenied);
  const std::uint16_t before[] = {file_last_error(), file_error_class(), file_error_action(),
                                  file_error_locus()};
  std::size_t length = std::strlen(text.get());
  auto destination = std::make_unique<char[]>(length + 1);
  for (std::int16_t n : numbers) {
    std::memset(destination.get(), 0x55, length + 1);
    check(token_get(text.get(), delimiters, n, destination.get()) == destination.get());
    check(destination.get() == model_select(tokens, n));
  }
  const std::uint16_t after[] = {file_last_error(), file_error_class(), file_error_action(),
                                 file_error_locus()};
  check(std::memcmp(before, after, sizeof before) == 0);
}

}  // namespace
}  // namespace ravelog

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravelog::run(data, size);
  return 0;
}
