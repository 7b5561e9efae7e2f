// The UTF-8, JSON Lines and CSV line builders over arbitrary 331-byte
// records (an offset and a key taken from the input's tail): each line must
// be the one the plain model of testing/format_model.* makes from the
// model's fields, and stay within its format's bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "app/log_record.h"
#include "app/record_format.h"
#include "fuzz/fuzz_support.h"
#include "testing/format_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ravelog;
  if (size < kRecordBytes) return 0;
  // The record in storage of exactly its size, so a read past it is caught.
  auto record = std::make_unique<unsigned char[]>(kRecordBytes);
  std::memcpy(record.get(), data, kRecordBytes);
  // The offset from the next 8 bytes (a whole record's start, never
  // negative), then a key of the 7-bit bytes after them, or the default.
  std::uint64_t raw = 0;
  std::size_t at = kRecordBytes;
  for (int i = 0; i < 8 && at < size; ++i, ++at) raw = raw << 8 | data[at];
  const auto offset = static_cast<FilePos>(raw % (std::uint64_t{1} << 62) / kRecordBytes * kRecordBytes);
  std::string key;
  for (; at < size && key.size() < 27; ++at)
    if (char c = static_cast<char>(data[at] & 0x7F)) key += c;
  if (key.empty()) key = "K Tumbleweed Harbour Engine";

  LineKey line_key;
  line_key_make(key.c_str(), &line_key);
  testing::ModelRecord m =
      testing::model_record(std::string(record.get(), record.get() + kRecordBytes), 0, key);
  m.offset = offset;
  for (OutputFormat format : {OutputFormat::kJsonl, OutputFormat::kCsv, OutputFormat::kUtf8}) {
    const std::size_t max = record_format_max_line(format);
    auto line = std::make_unique<char[]>(max);  // exactly its bound: a store past it is caught
    std::size_t length = record_format_line(format, record.get(), line_key, offset, line.get());
    check(length <= max);
    const std::string want = format == OutputFormat::kJsonl ? testing::model_jsonl(m)
                             : format == OutputFormat::kCsv ? testing::model_csv(m)
                                                            : testing::model_utf8_line(m);
    check(std::string(line.get(), length) == want);
  }
  return 0;
}
