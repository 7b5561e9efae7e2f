// The strict JSON reader the report tests read back with: what it must
// take and what it must refuse, or those tests would pass over a report no
// JSON reader takes.
#include "testing/json_reader.h"

#include <gtest/gtest.h>

namespace ravelog::testing {
namespace {

TEST(JsonReader, TakesJsonAndRefusesTheRest) {
  const struct {
    std::string text;
    bool good;
  } cases[] = {
      {"{\"a\": [1, -2, {\"b\": null}], \"c\": \"x\\\"\\\\\\u00e9\"}\n", true},
      {" [true, false, 0, 1.5e3] ", true},
      {"\"\xE2\x94\x80\"", true},
      {"\"\\ud83d\\ude00\"", true},
      {"{\"a\": 1,}", false},        // a trailing comma
      {"[1, 2", false},              // unterminated
      {"{\"a\": 1} {}", false},      // bytes after the value
      {"{\"a\": 1, \"a\": 2}", false},
      {"\"\x01\"", false},           // a control character
      {"\"\\x41\"", false},          // no such escape
      {"\"\xFF\"", false},           // not UTF-8
      {"\"\xC0\xAF\"", false},       // an overlong form
      {"\"\\ud800\"", false},        // a lone surrogate
      {"01", false},
      {"-", false},
      {"{a: 1}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    JsonValue v;
    std::string error;
    EXPECT_EQ(json_read(c.text, &v, &error), c.good) << c.text << ": " << error;
  }
}

TEST(JsonReader, GivesTheValues) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(json_read("{\"n\": -1234567890123, \"s\": \"a\\u00e9\", \"l\": [null, true]}", &v, &error)) << error;
  EXPECT_EQ(v["n"].number, -1234567890123LL);
  EXPECT_EQ(v["s"].text, "a\xC3\xA9");
  ASSERT_EQ(v["l"].items.size(), 2u);
  EXPECT_TRUE(v["l"].items[0].is_null());
  EXPECT_TRUE(v["l"].items[1].boolean);
  EXPECT_TRUE(v["missing"].is_null());
  EXPECT_FALSE(v.has("missing"));
}

}  // namespace
}  // namespace ravelog::testing
