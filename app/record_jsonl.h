// The JSON Lines form of one log record: one JSON object (RFC 8259, UTF-8,
// nothing between tokens, LF at the end) with the record's offset, its seven
// numbers as stored, the moment they make (or null) and its three texts
// decoded from code page 437, made from the record's bytes in memory.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/record_line.h"
#include "host/host.h"

namespace ravelog {

// The object's members, in the order it gives them: the text in front of
// each value (the brace or comma, then the key) and the widest value it may
// hold. The builder writes these keys, and the longest line is made of them.
struct JsonlMember {
  std::string_view lead;
  std::size_t widest;
};
enum JsonlKey : std::size_t {
  kJsonlOffset, kJsonlVersion, kJsonlYear, kJsonlMonth, kJsonlDay, kJsonlHour, kJsonlMinute,
  kJsonlSecond, kJsonlTime, kJsonlShortText, kJsonlMediumText, kJsonlLongText,
  kJsonlKeys  // how many there are
};
inline constexpr JsonlMember kJsonlMembers[kJsonlKeys] = {
    {"{\"offset\":", 19},  // a position in the log, never below 0
    {",\"version\":", 6},  // signed words: "-32768"
    {",\"year\":", 5},     // unsigned words: "65535"
    {",\"month\":", 5},
    {",\"day\":", 5},
    {",\"hour\":", 6},
    {",\"minute\":", 6},
    {",\"second\":", 6},
    {",\"time\":", 21},  // the moment, quoted, or null
    // Quoted, every byte a six-byte escape at most.
    {",\"short_text\":", 2 + 6 * kShortTextBytes},
    {",\"medium_text\":", 2 + 6 * kMediumTextBytes},
    {",\"long_text\":", 2 + 6 * kLongTextBytes},
};
// What closes the object.
inline constexpr std::string_view kJsonlEnd = "}\n";

// The longest object and its LF, plus the 16 bytes past the end that the
// escaping may store into (they are scratch).
inline constexpr std::size_t kMaxJsonlLineBytes = [] {
  std::size_t bytes = kJsonlEnd.size() + 16;
  for (const JsonlMember& m : kJsonlMembers) bytes += m.lead.size() + m.widest;
  return bytes;
}();

// Writes the object of record (kRecordBytes bytes), which starts at offset in
// the log, into destination (kMaxJsonlLineBytes bytes); returns its length,
// LF included. The version is not judged. Cannot fail.
std::size_t record_jsonl(const unsigned char* record, const LineKey& key, FilePos offset,
                         char* destination);

}  // namespace ravelog
