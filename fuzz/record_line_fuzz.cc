// The line builder over arbitrary 331-byte records (and a key taken from the
// input's tail): its line must be the one the field functions compose, the
// date picture, the two-place time fields, the text fields cut at their
// first NUL and the scrambler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/log_record.h"
#include "app/record_line.h"
#include "app/record_line_test_support.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravelog;
  if (size < kRecordBytes) return 0;
  // The record in storage of exactly its size, so a read past it is caught.
  auto record = std::make_unique<unsigned char[]>(kRecordBytes);
  std::memcpy(record.get(), data, kRecordBytes);
  // A key of the input's 7-bit bytes after the record (NUL and bit 7 left
  // out, as the setting allows), or the program's default.
  char key[64];
  std::size_t n = 0;
  for (std::size_t i = kRecordBytes; i < size && n + 1 < sizeof key; ++i) {
    char c = static_cast<char>(data[i] & 0x7F);
    if (c != '\0') key[n++] = c;
  }
  if (n == 0) n = static_cast<std::size_t>(std::snprintf(key, sizeof key, "%s", "K Tumbleweed Harbour Engine"));
  key[n] = '\0';

  LineKey line_key;
  line_key_make(key, &line_key);
  auto line = std::make_unique<char[]>(kMaxLineBytes);
  std::size_t length = record_line(record.get(), line_key, line.get());
  check(length <= kMaxLineBytes);
  check(std::string(line.get(), length) == composed_line(record.get(), key));
  return 0;
}
