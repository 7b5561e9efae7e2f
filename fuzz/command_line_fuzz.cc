// The command-line split over arbitrary tails. A substitute host hands the
// input as the raw tail (any length, also beyond what the stores hold), and
// the words must come out as a plain model of the split says; the options
// read from them must name only words that are names, and a problem that
// points into a word. The input is also cut at its NULs into words for the
// POSIX tail former: whatever tail it accepts must split back into exactly
// those words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "host/command_tail_posix.h"
#include "host/host.h"
#include "process/command_line.h"
#include "fuzz/fuzz_support.h"

namespace ravelog {
namespace {

const char* tail_chars = "";
std::size_t tail_length = 0;

Host make_host() {
  Host h = host_native();
  h.con_write = [](const char*, std::size_t) {};
  h.command_tail = [](const char** chars) {
    *chars = tail_chars;
    return tail_length;
  };
  return h;
}

bool separator(char c) { return c == ' ' || c == '\t'; }

// The tail as the cache keeps it: at most kTailChars taken, leading blanks
// and tabs dropped, cut at a CR, read as a text (to its first NUL).
std::string model_tail(const char* chars, std::size_t length) {
  if (length > kTailChars) length = kTailChars;
  std::size_t i = 0;
  while (i < length && separator(chars[i])) ++i;
  std::string tail;
  for (; i < length && chars[i] != '\r'; ++i) tail.push_back(chars[i]);
  return tail.substr(0, tail.find('\0'));
}

// The words of a tail: blanks and tabs separate, a double quote opens a word
// that runs to the next one, which also ends it; 63 words at most.
std::vector<std::string> model_words(const std::string& tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    if (separator(tail[i])) {
      ++i;
    } else if (words.size() == kWordSlots - 1) {
      break;
    } else if (tail[i] == '"') {
      std::size_t close = tail.find('"', i + 1);
      if (close == std::string::npos) close = tail.size();
      words.push_back(tail.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      std::size_t end = i;
      while (end < tail.size() && !separator(tail[end])) ++end;
      words.push_back(tail.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Splits the tail the host hands over and checks every query against the
// model; returns the words found.
std::vector<std::string> split_and_check(const char* chars, std::size_t length) {
  tail_chars = chars;
  tail_length = length;
  command_line_reset();
  std::string tail = model_tail(chars, length);
  std::vector<std::string> expected = model_words(tail);

  auto buffer = std::make_unique<char[]>(kArgBytes);
  std::uint16_t count = arg_count();
  check(count == expected.size());
  std::vector<std::string> words;
  for (std::uint16_t n = 1; n <= count; ++n) {
    check(arg_copy(n, buffer.get()) == buffer.get());
    words.emplace_back(buffer.get());
    check(words.back() == expected[n - 1]);
    check(arg_pointer(n) != nullptr && words.back() == arg_pointer(n));
  }
  arg_copy(0, buffer.get());
  check(std::strlen(buffer.get()) < kProgramNameBytes);
  for (std::uint16_t n : {static_cast<std::uint16_t>(count + 1), std::uint16_t{0x8000},
                          std::uint16_t{0xFFFF}}) {
    buffer[0] = 'x';
    check(arg_copy(n, buffer.get()) == buffer.get() && buffer[0] == '\0');
    check(arg_pointer(n) == nullptr);
  }
  // The split works on a copy: the raw tail is still there afterwards.
  check(command_tail(buffer.get()) == buffer.get());
  check(buffer.get() == tail);
  return words;
}

// The options of the words: a name is "-", a word that begins with no dash,
// or one after the word "--"; an unknown short option's letter is one to
// four bytes of its word; an empty window is one whose sides cross.
void check_options(const std::vector<std::string>& words) {
  const RunOptions o = options_read();
  std::size_t end_of_options = words.size();
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == "--") {
      end_of_options = i;
      break;
    }
  for (std::uint16_t n : {o.input_word, o.output_word}) {
    if (n == kNoWord) continue;
    check(n >= 1 && n <= words.size());
    const std::string& name = words[n - 1];
    check(name == "-" || name.empty() || name[0] != '-' || n - 1 > end_of_options);
  }
  check(o.output_word == kNoWord || (o.input_word != kNoWord && o.output_word > o.input_word));
  if (o.problem == OptionProblem::kUnknownOption && o.letter_bytes > 0) {
    check(o.letter_bytes <= 4 && std::memchr(o.word, '\0', o.letter_bytes) == nullptr);
  }
  if (o.problem == OptionProblem::kEmptyWindow) check(o.since > o.until && o.until != kNoMoment);
  if (o.problem == OptionProblem::kNone) check(o.newest >= -1);
}

void run(const std::uint8_t* data, std::size_t size) {
  const char* chars = reinterpret_cast<const char*>(data);
  check_options(split_and_check(chars, size));

  // Words cut at the NULs of the input, formed into a tail by the POSIX host.
  std::string bytes(chars, size);
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= bytes.size() && words.size() < kWordSlots;) {
    std::size_t nul = bytes.find('\0', start);
    if (nul == std::string::npos) nul = bytes.size();
    words.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  std::vector<const char*> pointers;
  for (const std::string& w : words) pointers.push_back(w.c_str());
  auto tail = std::make_unique<char[]>(kTailBytes);
  std::size_t length = 0;
  int bad_word = -1;
  const char* refusal = tail_from_words(static_cast<int>(pointers.size()), pointers.data(),
                                        tail.get(), kTailBytes, &length, &bad_word);
  check(length < kTailBytes && std::strlen(tail.get()) == length);
  if (refusal != nullptr) {
    check(bad_word == 0 || (bad_word >= 1 && bad_word <= static_cast<int>(words.size())));
    return;
  }
  check(bad_word == 0);
  if (words.size() > kWordSlots - 1) return;  // the table holds 63 words
  check(split_and_check(tail.get(), length) == words);
}

}  // namespace
}  // namespace ravelog

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const ravelog::Host fuzz_host = ravelog::make_host();
  ravelog::host_install(&fuzz_host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravelog::run(data, size);
  return 0;
}
