// Test support: a strict reader of one JSON text (RFC 8259), so a test can
// read back what the program writes as JSON and fail on anything a JSON
// reader would refuse: a trailing comma, a bad escape, text that is not
// UTF-8, a key twice, bytes after the value.
#pragma once

#include <string>
#include <vector>

namespace ravelog::testing {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  long long number = 0;   // a number with no fraction and no exponent
  bool whole = true;      // false for a number with either
  std::string text;       // a string, as UTF-8
  std::vector<JsonValue> items;    // an array's; an object's values
  std::vector<std::string> keys;   // an object's keys, in their order, items[n] the nth's value

  bool is_null() const { return kind == Kind::kNull; }
  // The member of that key; a null value when there is none.
  const JsonValue& operator[](const std::string& key) const;
  bool has(const std::string& key) const;
};

// Reads text as exactly one JSON value with white space around it: true
// and *out, or false and the reason with its offset in *error.
bool json_read(const std::string& text, JsonValue* out, std::string* error);

}  // namespace ravelog::testing
