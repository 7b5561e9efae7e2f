// Forms never mix and lines never glue: an output that holds text takes CSV
// rows only after this program's header and JSON Lines objects only after an
// object's line, else the run is refused with the file untouched; UTF-8
// lines after any text, as text lines; a last line without its line end
// gets it in front of the first row (not in the text form). The judge of
// an output's bytes as a table, then the built program on real files.
#include "app/output_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kHeader = kCsvHeader;
const std::string kObject = "{\"offset\":0}";

TEST(OutputForm, WhatAnOutputsBytesSayToEachForm) {
  const struct {
    OutputFormat format;
    std::string bytes;
    bool fits;
    const char* lead;
  } cases[] = {
      {OutputFormat::kText, "any text, no line end", true, nullptr},
      {OutputFormat::kText, std::string("\0\1", 2), true, nullptr},
      {OutputFormat::kCsv, kHeader, true, nullptr},
      {OutputFormat::kCsv, kHeader + "1,2\r\n", true, nullptr},
      {OutputFormat::kCsv, kHeader + "1,2", true, "\r\n"},
      {OutputFormat::kCsv, kHeader + "1,2\r", true, "\r\n"},
      {OutputFormat::kCsv, kHeader + "1,2\n", true, nullptr},
      {OutputFormat::kCsv, kHeader.substr(0, kHeader.size() - 2), false, nullptr},
      {OutputFormat::kCsv, kHeader.substr(0, kHeader.size() - 2) + "\n", false, nullptr},
      {OutputFormat::kCsv, "OFFSET" + kHeader.substr(6), false, nullptr},
      {OutputFormat::kCsv, "a,b\r\n" + kHeader, false, nullptr},
      {OutputFormat::kCsv, "text\r\n", false, nullptr},
      {OutputFormat::kJsonl, kObject + "\n", true, nullptr},
      {OutputFormat::kJsonl, kObject, true, "\n"},
      {OutputFormat::kJsonl, kObject + "\r\n", true, nullptr},
      {OutputFormat::kJsonl, kObject + "\n\n\r\n", true, nullptr},
      {OutputFormat::kJsonl, "text\n" + kObject + "\n", true, nullptr},
      {OutputFormat::kJsonl, kObject + "\nnote without newline", false, nullptr},
      {OutputFormat::kJsonl, kObject + "\ntext\n", false, nullptr},
      {OutputFormat::kJsonl, kObject + "\r", false, nullptr},
      {OutputFormat::kJsonl, " " + kObject + "\n", false, nullptr},
      {OutputFormat::kJsonl, "[1,2]\n", false, nullptr},
      {OutputFormat::kJsonl, "{\n", false, nullptr},
      {OutputFormat::kJsonl, "}\n", false, nullptr},
      {OutputFormat::kJsonl, "\n\n", false, nullptr},
      {OutputFormat::kUtf8, "any text, no line end", true, "\n"},
      {OutputFormat::kUtf8, "text line\r\n", true, nullptr},
      {OutputFormat::kUtf8, "text line\r", true, "\n"},
      {OutputFormat::kUtf8, "utf8 line\n", true, nullptr},
      {OutputFormat::kUtf8, kHeader, true, nullptr},
      {OutputFormat::kUtf8, kObject, true, "\n"},
  };
  for (const auto& c : cases) {
    const std::string head = c.bytes.substr(0, kHeader.size());
    FormFit fit = output_form_fit(c.format, head, c.bytes, c.bytes.size());
    EXPECT_EQ(fit.fits, c.fits) << record_format_name(c.format) << " " << c.bytes;
    EXPECT_STREQ(fit.lead, c.lead) << record_format_name(c.format) << " " << c.bytes;
  }
  // A last line that starts before the bytes looked at is not taken on its
  // end alone; one that starts within them is.
  const std::string tail = kObject + "\n";
  EXPECT_FALSE(output_form_fit(OutputFormat::kJsonl, "", "xx}\n", 100).fits);
  EXPECT_TRUE(output_form_fit(OutputFormat::kJsonl, "", "x\n" + tail, 100).fits);
}

// Outputs that hold other text than the form's: refused before anything is
// written, the file's bytes and time as they were. The text form takes all.
TEST(OutputForm, OtherTextIsRefusedAndLeftUntouched) {
  const std::string refused =
      "Could not open/create log file: it holds other text than this form's\r\n";
  const struct {
    const char* format;
    std::string bytes;
  } cases[] = {
      {"csv", "text lines\r\n"},
      {"csv", "a,b,c\r\n1,2,3\r\n"},
      {"csv", kHeader.substr(0, 20)},
      {"jsonl", "note without newline"},
      {"jsonl", kObject + "\nthen text\n"},
      {"jsonl", "19960314 09:05:07 NODE01 Disk check Backup finished without errors\r\n"},
      // Past the bytes looked at: a last line longer than any of ours.
      {"jsonl", "{" + std::string(kFormTailBytes, 'x') + "}\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110));
    write_file(dir.file("OUT"), c.bytes);
    const std::filesystem::path out = dir.file("OUT");
    std::filesystem::last_write_time(out, std::filesystem::last_write_time(out) -
                                              std::chrono::hours(24 * 365 * 10));
    const auto old_time = std::filesystem::last_write_time(out);
    auto r = run_in(dir, {std::string("--format=") + c.format, "IN.LOG", "OUT"});
    const std::string what = std::string(c.format) + " " + c.bytes.substr(0, 40);
    EXPECT_EQ(r.exit_code, 2) << what;
    EXPECT_EQ(after_banner(r), refused) << what;
    EXPECT_TRUE(read_file(dir.file("OUT")) == c.bytes) << what;
    EXPECT_EQ(std::filesystem::last_write_time(out), old_time) << what;
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"IN.LOG", "OUT"})) << what;
    // As text it is taken, as ever.
    r = run_in(dir, {"IN.LOG", "OUT"});
    EXPECT_EQ(r.exit_code, 0) << what;
    EXPECT_TRUE(read_file(dir.file("OUT")) == c.bytes + e2e::kWorkedLine) << what;
  }
}

// A last line without its line end: the form's line end goes in front of
// the first row, and not at all when no row is written. A CSV output with
// its header takes rows with no second header.
TEST(OutputForm, TheMissingLineEndGoesBeforeTheFirstRow) {
  const struct {
    const char* format;
    std::string before;
    std::string line_end;
  } cases[] = {
      {"csv", kHeader + "1,2", "\r\n"},
      {"csv", kHeader + "1,2\n", ""},
      {"csv", kHeader + "1,2\r\n", ""},
      {"csv", kHeader, ""},
      {"jsonl", kObject, "\n"},
      {"jsonl", kObject + "\n", ""},
      {"utf8", e2e::kWorkedLine, ""},
      {"utf8", "a note without its end", "\n"},
      {"utf8", "a note\r", "\n"},
      {"utf8", "a note\n", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110) + rec(111));
    const std::string form = std::string("--format=") + c.format;
    ASSERT_EQ(run_in(dir, {form, "IN.LOG", "NEW"}).exit_code, 0);
    std::string rows = read_file(dir.file("NEW"));
    if (std::string(c.format) == "csv") rows = rows.substr(kHeader.size());
    write_file(dir.file("OUT"), c.before);
    const std::string what = std::string(c.format) + " " + c.before.substr(0, 40);
    // No row: nothing is written, not even the line end.
    auto r = run_in(dir, {form, "-n", "0", "IN.LOG", "OUT"});
    EXPECT_EQ(r.exit_code, 0) << what;
    EXPECT_EQ(read_file(dir.file("OUT")), c.before) << what;
    r = run_in(dir, {form, "--since=2030-01-01", "IN.LOG", "OUT"});
    EXPECT_EQ(r.exit_code, 0) << what;
    EXPECT_EQ(read_file(dir.file("OUT")), c.before) << what;
    r = run_in(dir, {form, "IN.LOG", "OUT"});
    EXPECT_EQ(r.exit_code, 0) << what;
    EXPECT_EQ(after_banner(r), summary(2)) << what;
    EXPECT_EQ(read_file(dir.file("OUT")), c.before + c.line_end + rows) << what;
    // The next run finds a line end there.
    r = run_in(dir, {form, "--resync", "IN.LOG", "OUT"});
    EXPECT_EQ(r.exit_code, 0) << what;
    EXPECT_EQ(read_file(dir.file("OUT")), c.before + c.line_end + rows + rows) << what;
  }
}

// The same with --resync and oldest first, whose lines go their own ways.
TEST(OutputForm, EveryScanPutsTheLineEndFirst) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--resync"}, {"--oldest-first"}, {"--resync", "--oldest-first"},
        {"-n", "1"}}) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), rec(110) + rec(111));
    std::vector<std::string> words = options;
    words.insert(words.begin(), "--format=jsonl");
    words.push_back("IN.LOG");
    words.push_back("NEW");
    ASSERT_EQ(run_in(dir, words).exit_code, 0);
    const std::string rows = read_file(dir.file("NEW"));
    write_file(dir.file("OUT"), kObject);
    words.back() = "OUT";
    auto r = run_in(dir, words);
    EXPECT_EQ(r.exit_code, 0) << options[0];
    EXPECT_EQ(read_file(dir.file("OUT")), kObject + "\n" + rows) << options[0];
  }
}

}  // namespace
}  // namespace ravelog
