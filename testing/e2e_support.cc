/*
 * Test logs begin as text: rec builds record lines, and make_log has the mklog tool turn them into
 * a log file. run_in then starts the program in the test's folder, and the remaining helpers take
 * its output apart or build the text expected of it.
 */
#include "testing/e2e_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ravelog::e2e {

using testing::run_program;

const std::string kWorkedLine =
    "19960314 09:05:07 NODE01 Disk check Backup finished without errors\r\n";

void make_log(const std::string& path, const std::string& description, long junk) {
  std::string text_path = path + ".txt";
  testing::write_file(text_path, description);
  auto r = run_program(testing::tool_path("mklog"),
                       {"--junk", std::to_string(junk), text_path, path});
  // A failure leaves only this helper, not the test that called it, and the text file then stays
  // behind.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::remove(text_path.c_str());
}

std::string rec(int version, const std::string& short_text, const std::string& medium,
                const std::string& long_text, const std::string& date, const std::string& time) {
  return std::to_string(version) + " " + date + " " + time + " \"" + short_text + "\" \"" +
         medium + "\" \"" + long_text + "\"\n";
}

testing::RunResult run_in(const testing::TempDir& dir, const std::vector<std::string>& words,
                          testing::RunOptions options) {
  // Replaces any working folder the caller put in options.
  options.cwd = dir.path();
  return run_program(testing::ravelog_path(), words, options);
}

std::string after_banner(const testing::RunResult& r) {
  const std::string banner = testing::kBanner;
  EXPECT_EQ(r.out.substr(0, banner.size()), banner);
  // The size is checked because substr throws when it starts past the end; a shorter output comes
  // back whole.
  return r.out.size() >= banner.size() ? r.out.substr(banner.size()) : r.out;
}

std::string summary(long count) {
  char line[64];
  std::snprintf(line, sizeof line, "Records (Messages) processed: %6ld\r\n", count);
  return line;
}

std::string times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    // The line feed stays with its line: "a\nb" gives "a\n", then "b". Empty text gives no lines.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(from, end - from));
    from = end;
  }
  return lines;
}

}  // namespace ravelog::e2e
