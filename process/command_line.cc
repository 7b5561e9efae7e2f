/*
 * The tail passes through three stages: read_tail trims and caches what the host gives,
 * command_tail copies the cache out, and build_word_table cuts such a copy into words by writing
 * NULs over the separators. Word pointers lead into that copy, so the cached tail stays unsplit.
 * One sentinel in the cache and another in the word count tell whether the reading and the
 * splitting still have to be done.
 */
#include "process/command_line.h"

#include <cstring>

#include "host/host.h"

namespace ravelog {
namespace {

constexpr char kNotRead = static_cast<char>(0xFF);

std::array<char, kTailBytes> tail_cache = [] {
  std::array<char, kTailBytes> cache{};
  cache.fill(kNotRead);
  return cache;
}();

// A real count never passes 63, so 255 can mark the split as not done yet.
CommandLine command_line = {kWordsNotBuilt, {}, {}, {}};

bool is_separator(char c) { return c == ' ' || c == '\t'; }

void read_tail() {
  const char* chars = nullptr;
  std::size_t length = host().command_tail(&chars);
  // Cut to 8,191 characters, so the closing NUL lands at index 8,191 at the latest, the last byte
  // of the cache.
  if (length > kTailChars) length = kTailChars;
  std::size_t taken = 0;
  while (taken < length && is_separator(chars[taken])) ++taken;
  std::size_t stored = 0;
  if (taken < length && chars[taken] != '\r') {
    while (taken < length && chars[taken] != '\r') tail_cache[stored++] = chars[taken++];
  }
  tail_cache[stored] = '\0';
}

void build_word_table() {
  CommandLine& cl = command_line;
  cl.word_count = 0;
  cl.words[0] = program_name(cl.program_name_store.data());
  char* p = command_tail(cl.word_store.data());
  std::size_t next = 1;
  while (*p != '\0') {
    // Tested before the full table, so the blank after word 63 still becomes its NUL; otherwise
    // that word would run on into the unsplit rest.
    if (is_separator(*p)) {
      *p++ = '\0';
    } else if (next == kWordSlots) {
      break;  // the table is full after 63 tail words; the rest is not split
    } else if (*p == '"') {
      ++p;
      cl.words[next++] = p;
      ++cl.word_count;
      while (*p != '\0' && *p != '"') ++p;
      // p stays on this blank, and the next turn of the outer loop overwrites it, so "my file"out
      // gives the two words my file and out.
      if (*p == '"') *p = ' ';  // becomes the NUL that ends the word
    } else {
      cl.words[next++] = p;
      ++cl.word_count;
      ++p;
      while (*p != '\0' && !is_separator(*p)) ++p;
    }
  }
}

void ensure_built() {
  if (command_line.word_count == kWordsNotBuilt) build_word_table();
}

}  // namespace

char* command_tail(char* buffer) {
  if (tail_cache[0] == kNotRead) read_tail();
  std::size_t i = 0;
  while (i < kTailChars && tail_cache[i] != '\0') {
    buffer[i] = tail_cache[i];
    ++i;
  }
  buffer[i] = '\0';
  return buffer;
}

std::uint16_t arg_count() {
  ensure_built();
  return command_line.word_count;
}

const char* arg_pointer(std::uint16_t n) {
  ensure_built();
  if (n > command_line.word_count) return nullptr;
  return command_line.words[n];
}

char* arg_copy(std::uint16_t n, char* buffer) {
  const char* word = arg_pointer(n);
  if (word == nullptr) {
    buffer[0] = '\0';
    return buffer;
  }
  std::size_t i = 0;
  while (i < kArgBytes - 1 && word[i] != '\0') {
    buffer[i] = word[i];
    ++i;
  }
  buffer[i] = '\0';
  return buffer;
}

char* program_name(char* buffer) {
  buffer[0] = '\0';
  if (host().version().major < 3) return buffer;
  if (!host().program_path(buffer, kProgramNameBytes)) {
    buffer[0] = '\0';
    return buffer;
  }
  for (char* p = buffer; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 0x20);
  }
  return buffer;
}

void command_line_reset() {
  tail_cache.fill(kNotRead);
  command_line.word_count = kWordsNotBuilt;
  command_line.words.fill(nullptr);
}

}  // namespace ravelog
