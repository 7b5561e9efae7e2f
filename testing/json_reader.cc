/*
 * Parses a JSON text by recursive descent into a tree of JsonValue. One Reader keeps the cursor
 * and the first error; its value() looks at the first byte after blanks, hands over to the
 * matching routine and calls itself for members and items. A routine that fails returns false, and
 * its callers pass that straight up. json_read starts from a cleared result and also refuses bytes
 * left over, since value() stops at the end of its own value.
 */
#include "testing/json_reader.h"

#include <cstdint>

namespace ravelog::testing {
namespace {

struct Reader {
  const std::string& s;
  std::size_t at = 0;
  std::string error;

  // Keeps the first reason, and returns false so a caller can fail and return in one statement.
  bool fail(const std::string& why) {
    if (error.empty()) error = why + " at offset " + std::to_string(at);
    return false;
  }
  void blanks() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }
  // The caller has seen just the first letter; surplus such as the x of truex is left for whatever
  // reads next to refuse.
  bool literal(const char* word) {
    for (std::size_t i = 0; word[i] != '\0'; ++i, ++at)
      if (at >= s.size() || s[at] != word[i]) return fail("a bad literal");
    return true;
  }
  // Shifts bind tighter than |, so 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void put_utf8(std::uint32_t c, std::string* out) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | c >> 6);
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | c >> 12);
      *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | c >> 18);
      *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool hex4(std::uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 4; ++i, ++at) {
      if (at >= s.size()) return fail("a short \\u escape");
      char c = s[at];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return fail("a bad \\u escape");
      *v = *v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }
  // One UTF-8 character of the text as it is: no overlong form, no
  // surrogate, nothing past U+10FFFF.
  bool utf8_char(std::string* out) {
    // Past the end this gives 0, which is no continuation byte, so a character cut off by the end
    // of the text is refused without a separate length check.
    auto b = [this](std::size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0; };
    unsigned char c = b(0);
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0) return fail("a byte that is not UTF-8");
    for (std::size_t i = 1; i < n; ++i)
      if ((b(i) & 0xC0) != 0x80) return fail("a byte that is not UTF-8");
    // The second byte settles what the lead byte leaves open: E0 9F BF would be 0x7FF, which fits
    // two bytes; ED A0 80 would be the surrogate 0xD800; F0 8F would stay below 0x10000; F4 90
    // would start at 0x110000.
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F) || (c == 0xF0 && b(1) < 0x90) ||
        (c == 0xF4 && b(1) > 0x8F))
      return fail("a UTF-8 form that is no character");
    out->append(s, at, n);
    at += n;
    return true;
  }
  bool string(std::string* out) {
    ++at;  // the opening quote
    for (;;) {
      if (at >= s.size()) return fail("an unterminated string");
      unsigned char c = static_cast<unsigned char>(s[at]);
      if (c == '"') {
        ++at;
        return true;
      }
      if (c < 0x20) return fail("a control character in a string");
      if (c >= 0x80) {
        if (!utf8_char(out)) return false;
        continue;
      }
      ++at;
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (at >= s.size()) return fail("an unterminated escape");
      char e = s[at++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          std::uint32_t v;
          if (!hex4(&v)) return false;
          if (v >= 0xDC00 && v <= 0xDFFF) return fail("a lone low surrogate");
          if (v >= 0xD800 && v <= 0xDBFF) {
            std::uint32_t low;
            if (at + 1 >= s.size() || s[at] != '\\' || s[at + 1] != 'u') return fail("a lone high surrogate");
            at += 2;
            if (!hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("a lone high surrogate");
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
          }
          put_utf8(v, out);
          break;
        }
        default: return fail("a bad escape");
      }
    }
  }
  bool digits() {
    std::size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    return at > from || fail("a number without digits");
  }
  bool number(JsonValue* v) {
    std::size_t from = at;
    if (s[at] == '-') ++at;
    // A leading 0 ends the integer part, so 01 leaves the 1 unread and the caller refuses it as
    // surplus.
    if (at < s.size() && s[at] == '0') {
      ++at;
    } else if (!digits()) {
      return false;
    }
    if (at < s.size() && s[at] == '.') {
      ++at;
      v->whole = false;
      if (!digits()) return false;
    }
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
      ++at;
      v->whole = false;
      if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
      if (!digits()) return false;
    }
    v->kind = JsonValue::Kind::kNumber;
    // A fraction or exponent is checked for form but not converted: 1.5e3 leaves number at 0 and
    // whole false.
    if (v->whole) v->number = std::stoll(s.substr(from, at - from));
    return true;
  }
  bool value(JsonValue* v, int depth) {
    // Bounds the recursion, and so the stack: the outermost value is depth 0, and one inside 101
    // brackets is refused.
    if (depth > 100) return fail("values nested too deep");
    blanks();
    if (at >= s.size()) return fail("a missing value");
    char c = s[at];
    if (c == '{') {
      v->kind = JsonValue::Kind::kObject;
      ++at;
      blanks();
      // Empty braces are accepted here alone; after a comma the loop demands a key, which is how
      // {"a": 1,} fails.
      if (at < s.size() && s[at] == '}') return ++at, true;
      for (;;) {
        blanks();
        if (at >= s.size() || s[at] != '"') return fail("a missing key");
        std::string key;
        if (!string(&key)) return false;
        if (v->has(key)) return fail("the key " + key + " twice");
        blanks();
        if (at >= s.size() || s[at] != ':') return fail("a missing colon");
        ++at;
        JsonValue member;
        if (!value(&member, depth + 1)) return false;
        // Both lists grow together, after the member has parsed, so keys[n] and items[n] stay a
        // pair for operator[].
        v->keys.push_back(key);
        v->items.push_back(std::move(member));
        blanks();
        if (at < s.size() && s[at] == ',') {
          ++at;
          continue;
        }
        if (at < s.size() && s[at] == '}') return ++at, true;
        return fail("a missing comma or brace");
      }
    }
    if (c == '[') {
      v->kind = JsonValue::Kind::kArray;
      ++at;
      blanks();
      if (at < s.size() && s[at] == ']') return ++at, true;
      for (;;) {
        JsonValue item;
        if (!value(&item, depth + 1)) return false;
        v->items.push_back(std::move(item));
        blanks();
        if (at < s.size() && s[at] == ',') {
          ++at;
          continue;
        }
        if (at < s.size() && s[at] == ']') return ++at, true;
        return fail("a missing comma or bracket");
      }
    }
    if (c == '"') {
      v->kind = JsonValue::Kind::kString;
      return string(&v->text);
    }
    if (c == 't' || c == 'f') {
      v->kind = JsonValue::Kind::kBool;
      v->boolean = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    // The kind is not set here: v is expected fresh, and a fresh JsonValue is already null.
    if (c == 'n') return literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return number(v);
    return fail("an unexpected character");
  }
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // Static, so the returned reference outlives the call and lookups can be chained through a
  // missing key.
  static const JsonValue none;
  for (std::size_t n = 0; n < keys.size(); ++n)
    if (keys[n] == key) return items[n];
  return none;
}

bool JsonValue::has(const std::string& key) const {
  for (const auto& k : keys)
    if (k == key) return true;
  return false;
}

bool json_read(const std::string& text, JsonValue* out, std::string* error) {
  Reader r{text};
  *out = JsonValue{};
  bool ok = r.value(out, 0);
  if (ok) {
    r.blanks();
    if (r.at != text.size()) ok = r.fail("bytes after the value");
  }
  // On failure *out may hold the part read so far; *error is written only then.
  if (!ok) *error = r.error;
  return ok;
}

}  // namespace ravelog::testing
