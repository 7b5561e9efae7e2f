// The two key settings as a user meets them: a malformed one is refused
// before anything else happens, by name and never by value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::TempDir;

TEST(Settings, MalformedSettingsAreRefusedBeforeAnyFileIsLookedAt) {
  const std::string k27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!";
  // Each value breaks one rule. k27 has 27 characters, so the scramble keys of 26 and 28 miss by
  // one, while the one ending in \xe9 keeps 27 and fails only as not 7-bit. The tab is 7-bit but
  // not printable, and 65536 is one past the longest default key.
  const struct {
    std::string variable;
    std::string value;
  } cases[] = {
      {"RAVELOG_SCRAMBLE_KEY", ""},
      {"RAVELOG_SCRAMBLE_KEY", k27.substr(1)},
      {"RAVELOG_SCRAMBLE_KEY", k27 + "x"},
      {"RAVELOG_SCRAMBLE_KEY", k27.substr(1) + "\xe9"},
      {"RAVELOG_DEFAULT_KEY", ""},
      {"RAVELOG_DEFAULT_KEY", "tab\there"},
      {"RAVELOG_DEFAULT_KEY", "high\xff"},
      {"RAVELOG_DEFAULT_KEY", std::string(65536, 'k')},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), e2e::rec(110));
    auto r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT"}, {.env = {c.variable + "=" + c.value}});
    EXPECT_EQ(r.exit_code, 1) << c.variable << " " << c.value.size();
    EXPECT_NE(r.out.find(c.variable), std::string::npos);
    EXPECT_EQ(r.out.find("Ravelog  Version"), std::string::npos);
    // The empty string is found in any text, so only longer values can show that none was printed.
    if (c.value.size() > 3) {
      EXPECT_EQ(r.out.find(c.value), std::string::npos);
    }
    EXPECT_FALSE(testing::file_exists(dir.file("OUT.TXT")));
  }
}

TEST(Settings, WellFormedSettingsAreTaken) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), e2e::rec(110));
  // 65535 characters is the longest default key accepted. The scramble key is unset so that one
  // inherited from the environment cannot change the expected line.
  auto r = e2e::run_in(dir, {"IN.LOG", "OUT.TXT"},
                       {.env = {"RAVELOG_DEFAULT_KEY=" + std::string(65535, 'k')},
                        .unset_env = {"RAVELOG_SCRAMBLE_KEY"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(testing::read_file(dir.file("OUT.TXT")), e2e::kWorkedLine);
}

}  // namespace
}  // namespace ravelog
