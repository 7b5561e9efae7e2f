// The options among the names, standard output as the output, --check and
// --quiet, as a user meets them: the built program run as a process on real
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/e2e_support.h"
#include "testing/format_model.h"
#include "testing/log_model.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using e2e::times;
using testing::file_exists;
using testing::kBanner;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kUsageTexts =
    "Usage: ravelog <InputLog> <OutputLog>\r\n\r\n"
    "\twhere <InputLog> is the log file created by BRISKEL\r\n"
    "\t      <Output File> is the text file to create\r\n"
    "\r\nexample: RAVELOG f:\\logs\\apps.log ascii.log\r\n";
const std::string kVersion =
    "ravelog 1.00\n"
    "Copyright (c) The Ravelog developers.\n"
    "Licence: MIT\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
const std::string kNoReplace = "The option --replace needs a named output: not - and not --check\r\n";

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two records of the worked example, the older at 0.
std::string two_records() { return times(2, rec(110)); }

TEST(Options, WordsAmongTheNames) {
  const std::string two = times(2, kWorkedLine);
  // What --help alone answers; among the options it answers the same.
  TempDir help_dir;
  const std::string help = run_in(help_dir, {"--help"}).out;
  ASSERT_EQ(help.rfind("Usage: ravelog [options] <InputLog> <OutputLog>\n", 0), 0u);
  make_log(help_dir.file("IN.LOG"), two_records());
  const std::string bytes = read_file(help_dir.file("IN.LOG"));
  const std::string jsonl = testing::log_model_formatted(bytes, "jsonl").output;
  const std::string csv = testing::kModelCsvHeader + testing::log_model_formatted(bytes, "csv").output;
  const struct {
    std::vector<std::string> words;
    int exit_code;
    std::string out;     // standard output, banner included
    std::string output;  // what OUT.TXT holds afterwards ("-" for no file)
  } cases[] = {
      {{"--bogus", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + kUsageTexts + "Unknown option: --bogus\r\n", "-"},
      {{"--resync", "--format=jsonl", "--Check", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + kUsageTexts + "Unknown option: --Check (did you mean --check?)\r\n", "-"},
      {{"IN.LOG", "OUT.TXT", "--bogus"}, 1, kBanner + kUsageTexts + "Unknown option: --bogus\r\n",
       "-"},
      {{"IN.LOG", "--fromat=csv", "OUT.TXT"}, 1,
       kBanner + kUsageTexts + "Unknown option: --fromat=csv (did you mean --format?)\r\n", "-"},
      {{"--odd.log", "OUT.TXT"}, 1, kBanner + kUsageTexts + "Unknown option: --odd.log\r\n", "-"},
      {{"--format=xml", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Unknown output format: xml (text, utf8, jsonl or csv)\r\n"), "-"},
      {{"--format", "JSONL", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Unknown output format: JSONL (text, utf8, jsonl or csv; did you mean "
                             "jsonl?)\r\n"),
       "-"},
      {{"--format=json", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Unknown output format: json (text, utf8, jsonl or csv; did you mean "
                             "jsonl?)\r\n"),
       "-"},
      {{"--format=UTF-8", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Unknown output format: UTF-8 (text, utf8, jsonl or csv; did you mean "
                             "utf8?)\r\n"),
       "-"},
      {{"--format", "cvs", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Unknown output format: cvs (text, utf8, jsonl or csv; did you mean "
                             "csv?)\r\n"),
       "-"},
      {{"--format=", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Unknown output format:  (text, utf8, jsonl or csv)\r\n"), "-"},
      // A window, a count or a report that is no value ends the run before
      // anything is opened.
      {{"--since=2023-02-30", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad time for --since: 2023-02-30 (YYYY-MM-DD, YYYY-MM-DDTHH:MM or "
                             "YYYY-MM-DDTHH:MM:SS)\r\n"),
       "-"},
      {{"--until", "1996-03-14T24:00", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad time for --until: 1996-03-14T24:00 (YYYY-MM-DD, "
                             "YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS)\r\n"),
       "-"},
      {{"--since=yesterday", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad time for --since: yesterday (YYYY-MM-DD, YYYY-MM-DDTHH:MM or "
                             "YYYY-MM-DDTHH:MM:SS)\r\n"),
       "-"},
      {{"-n", "ten", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: ten (a whole number)\r\n"), "-"},
      {{"--newest=-3", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: -3 (a whole number)\r\n"), "-"},
      {{"-nabc", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: abc (a whole number)\r\n"), "-"},
      {{"IN.LOG", "-n10x", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: 10x (a whole number)\r\n"), "-"},
      {{"-n", "9223372036854775808", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: 9223372036854775808 (too large: at "
                             "most 9223372036854775807)\r\n"),
       "-"},
      {{"--newest=99999999999999999999", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: 99999999999999999999 (too large: at "
                             "most 9223372036854775807)\r\n"),
       "-"},
      {{"--report=", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("The option --report needs a value\r\n"), "-"},
      {{"IN.LOG", "OUT.TXT", "--since"}, 1,
       kBanner + std::string("The option --since needs a value\r\n"), "-"},
      {{"--since"}, 1, kBanner + std::string("The option --since needs a value\r\n"), "-"},
      // The window and the count as a user writes them, both ends included.
      {{"--since", "1996-03-14 09:05:07", "--until=1996-03-14T09:05:07", "IN.LOG", "OUT.TXT"}, 0,
       kBanner + summary(2), two},
      {{"--since=1996-03-14T09:05:08", "--until=1996-03-15", "IN.LOG", "OUT.TXT"}, 0,
       kBanner + summary(0), ""},
      {{"-n1", "IN.LOG", "OUT.TXT"}, 0, kBanner + summary(1), kWorkedLine},
      // Any count up to 2^63 - 1.
      {{"-n", "9223372036854775807", "IN.LOG", "OUT.TXT"}, 0, kBanner + summary(2), two},
      {{"--newest=0000000000000000000000001", "IN.LOG", "OUT.TXT"}, 0, kBanner + summary(1),
       kWorkedLine},
      // A window that ends before it starts is a mistake, not a run that
      // takes nothing; a date alone is its midnight.
      {{"--since=1996-03-14T09:05", "--until=1996-03-14", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("The window is empty: --since 1996-03-14T09:05 is later than "
                             "--until 1996-03-14\r\n"),
       "-"},
      {{"IN.LOG", "--until", "1996-03-13", "OUT.TXT", "--since=1996-03-14"}, 1,
       kBanner + std::string("The window is empty: --since 1996-03-14 is later than --until "
                             "1996-03-13\r\n"),
       "-"},
      // Of a bad time and an empty window the bad time is told.
      {{"--since=1996-03-15", "--until=1996-03-14", "--since=x", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + std::string("Bad time for --since: x (YYYY-MM-DD, YYYY-MM-DDTHH:MM or "
                             "YYYY-MM-DDTHH:MM:SS)\r\n"),
       "-"},
      {{"--newest", "0", "IN.LOG", "OUT.TXT"}, 0, kBanner + summary(0), ""},
      {{"-notes.log", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: otes.log (a whole number)\r\n"), "-"},
      {{"--format"}, 1, kBanner + std::string("The option --format needs a value\r\n"), "-"},
      {{"--check"}, 1, kBanner + kUsageTexts + "Incorrect Number of Parameters\r\n", "-"},
      {{"--resync", "IN.LOG"}, 1, kBanner + kUsageTexts + "Incorrect Number of Parameters\r\n",
       "-"},
      {{"--format=text", "IN.LOG"}, 1,
       kBanner + kUsageTexts + "Incorrect Number of Parameters\r\n", "-"},
      {{"--format=text", "IN.LOG", "OUT.TXT"}, 0, kBanner + summary(2), two},
      {{"--format", "text", "--resync", "IN.LOG", "OUT.TXT"}, 0, kBanner + summary(2), two},
      // An option takes effect wherever it stands among the names, a value
      // in the next word too.
      {{"IN.LOG", "OUT.TXT", "--format=jsonl"}, 0, kBanner + summary(2), jsonl},
      {{"IN.LOG", "--format", "csv", "OUT.TXT"}, 0, kBanner + summary(2), csv},
      {{"IN.LOG", "OUT.TXT", "-n", "1"}, 0, kBanner + summary(1), kWorkedLine},
      {{"IN.LOG", "OUT.TXT", "--format"}, 1,
       kBanner + std::string("The option --format needs a value\r\n"), "-"},
      {{"IN.LOG", "OUT.TXT", "ignored", "--newest=1", "ignored"}, 0, kBanner + summary(1),
       kWorkedLine},
      // Short options, alone and together as getopt takes them: a valued
      // letter takes the rest of its word or else the next word.
      {{"-q", "IN.LOG", "OUT.TXT"}, 0, "", two},
      {{"IN.LOG", "OUT.TXT", "-q"}, 0, "", two},
      {{"-qn1", "IN.LOG", "OUT.TXT"}, 0, "", kWorkedLine},
      {{"IN.LOG", "-qn", "1", "OUT.TXT"}, 0, "", kWorkedLine},
      {{"-qqn", "1", "IN.LOG", "OUT.TXT"}, 0, "", kWorkedLine},
      {{"IN.LOG", "OUT.TXT", "-qn"}, 1, "The option -n needs a value\r\n", "-"},
      {{"-qn", "x", "IN.LOG", "OUT.TXT"}, 1,
       "Bad count for -n or --newest: x (a whole number)\r\n", "-"},
      // A word of one dash is options, never a name: a letter that is no
      // option of ours ends the run as an unknown long option does, told
      // alone, or with the option of its other case; a word that reads as a
      // long option with one dash is told whole.
      {{"-q", "IN.LOG", "-o", "OUT.TXT"}, 1, kUsageTexts + "Unknown option: -o\r\n", "-"},
      {{"-qx", "IN.LOG", "OUT.TXT"}, 1, kUsageTexts + "Unknown option: -x\r\n", "-"},
      {{"IN.LOG", "OUT.TXT", "-x"}, 1, kBanner + kUsageTexts + "Unknown option: -x\r\n", "-"},
      {{"-xy", "IN.LOG", "OUT.TXT"}, 1, kBanner + kUsageTexts + "Unknown option: -x\r\n", "-"},
      {{"-hx", "IN.LOG", "OUT.TXT"}, 1, kBanner + kUsageTexts + "Unknown option: -x\r\n", "-"},
      {{"-v", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + kUsageTexts + "Unknown option: -v (did you mean -V?)\r\n", "-"},
      {{"IN.LOG", "OUT.TXT", "-Q"}, 1,
       kBanner + kUsageTexts + "Unknown option: -Q (did you mean -q?)\r\n", "-"},
      {{"-\xc3\xa9", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + kUsageTexts + "Unknown option: -\xc3\xa9\r\n", "-"},
      {{"-help", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + kUsageTexts + "Unknown option: -help (did you mean --help?)\r\n", "-"},
      {{"-format=csv", "IN.LOG", "OUT.TXT"}, 1,
       kBanner + kUsageTexts + "Unknown option: -format=csv (did you mean --format?)\r\n", "-"},
      {{"-nq", "OUT.TXT"}, 1,
       kBanner + std::string("Bad count for -n or --newest: q (a whole number)\r\n"), "-"},
      // The letters after an unknown one are read all the same.
      {{"-xq", "IN.LOG", "OUT.TXT"}, 1, kUsageTexts + "Unknown option: -x\r\n", "-"},
      // A quiet run keeps every message that says why it failed, the usage
      // text included; a --quiet after a problem counts too.
      {{"-q", "IN.LOG"}, 1, kUsageTexts + "Incorrect Number of Parameters\r\n", "-"},
      {{"--bogus", "IN.LOG", "OUT.TXT", "--quiet"}, 1, kUsageTexts + "Unknown option: --bogus\r\n",
       "-"},
      {{"--quiet", "--format=xml", "IN.LOG", "OUT.TXT"}, 1,
       "Unknown output format: xml (text, utf8, jsonl or csv)\r\n", "-"},
      // --replace is refused where there is no named output to make anew.
      {{"--replace", "--check", "IN.LOG"}, 1, kBanner + kNoReplace, "-"},
      {{"IN.LOG", "--check", "-q", "--replace"}, 1, kNoReplace, "-"},
      {{"--replace", "IN.LOG"}, 1, kBanner + kUsageTexts + "Incorrect Number of Parameters\r\n",
       "-"},
      // After "--" every word is a name; so is a word that does not begin with it.
      {{"--", "IN.LOG", "OUT.TXT"}, 0, kBanner + summary(2), two},
      {{"--resync", "--", "IN.LOG", "OUT.TXT", "--bogus"}, 0, kBanner + summary(2), two},
      {{"IN.LOG", "--", "OUT.TXT", "-q"}, 0, kBanner + summary(2), two},
      // --help and --version answer, whatever stands beside them.
      {{"--help", "IN.LOG", "OUT.TXT"}, 0, help, "-"},
      {{"IN.LOG", "OUT.TXT", "--help"}, 0, help, "-"},
      {{"IN.LOG", "-qh", "OUT.TXT"}, 0, help, "-"},
      {{"--format=csv", "--version", "IN.LOG"}, 0, kVersion, "-"},
      {{"IN.LOG", "OUT.TXT", "-V"}, 0, kVersion, "-"},
      {{"--version", "--bogus"}, 1, kBanner + kUsageTexts + "Unknown option: --bogus\r\n", "-"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), two_records());
    auto r = run_in(dir, c.words);
    std::string what;
    for (const auto& w : c.words) what += w + " ";
    EXPECT_EQ(r.exit_code, c.exit_code) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, "") << what;
    if (c.output == "-") {
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"IN.LOG"}) << what;
    } else {
      EXPECT_EQ(read_file(dir.file("OUT.TXT")), c.output) << what;
    }
  }
}

// A name that begins with a dash is written after "--" or as ./-name.
TEST(Options, NamesThatBeginWithADash) {
  for (const auto& [input, output] : {std::pair<std::string, std::string>{"--odd.log", "--out.txt"},
                                      {"-n", "-o"}}) {
    for (const auto& words : {std::vector<std::string>{"--", input, output},
                              std::vector<std::string>{"./" + input, "./" + output}}) {
      TempDir dir;
      make_log(dir.file(input), two_records());
      auto r = run_in(dir, words);
      EXPECT_EQ(r.exit_code, 0) << words[1];
      EXPECT_EQ(after_banner(r), summary(2)) << words[1];
      EXPECT_EQ(read_file(dir.file(output)), times(2, kWorkedLine)) << words[1];
    }
  }
}

// "-" as the output: the lines on standard output, every console text on
// standard error in the same bytes; "./-" is a file.
TEST(Options, LinesThereAndTheConsoleOnStandardError) {
  TempDir dir;
  const std::string log = times(2, rec(110)) + rec(7) + rec(110, "B", "m", "l");
  make_log(dir.file("IN.LOG"), log);
  const std::string bytes = read_file(dir.file("IN.LOG"));
  const auto text = run_in(dir, {"IN.LOG", "TEXT.TXT"});
  for (const char* format : {"text", "jsonl", "csv"}) {
    auto r = run_in(dir, {std::string("--format=") + format, "IN.LOG", "-"});
    std::string lines = std::string(format) == "text" ? read_file(dir.file("TEXT.TXT"))
                                                      : testing::log_model_formatted(bytes, format).output;
    if (std::string(format) == "csv") lines = testing::kModelCsvHeader + lines;
    EXPECT_EQ(r.exit_code, 4) << format;
    EXPECT_EQ(r.out, lines) << format;
    EXPECT_EQ(r.err, text.out) << format;  // banner, count, report and message
  }
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"IN.LOG", "TEXT.TXT"}));

  auto r = run_in(dir, {"IN.LOG", "./-"});
  EXPECT_EQ(r.out, text.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("-")), read_file(dir.file("TEXT.TXT")));
}

// A file as standard output takes the lines at its end, however the shell
// opened it, as a named output does: `1<>` leaves the file's offset at its
// start, over what it holds. The CSV header goes only into a file that is
// empty at the start.
TEST(Options, AFileTakesTheLinesAtItsEnd) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110) + rec(111, "B", "m", "l"));
  const std::string bytes = read_file(dir.file("IN.LOG"));
  const std::string earlier = "EARLIER TEXT\r\n";
  const struct {
    const char* redirection;
    bool append, read_write;
    std::string before;
    const char* format;
    bool header;
  } cases[] = {
      {"1<>", false, true, earlier, "text", false},
      {"1<>", false, true, earlier, "csv", false},
      {"1<>", false, true, "", "csv", true},
      {">>", true, false, earlier, "csv", false},
      {">>", true, false, "", "csv", true},
      {">", false, false, earlier, "csv", true},
  };
  for (const auto& c : cases) {
    const std::string where = std::string(c.redirection) + " " + c.format + " after " +
                              std::to_string(c.before.size()) + " bytes";
    write_file(dir.file("STDOUT.TXT"), c.before);
    auto r = run_in(dir, {std::string("--format=") + c.format, "IN.LOG", "-"},
                    {.out_file = dir.file("STDOUT.TXT"), .out_append = c.append,
                     .out_read_write = c.read_write});
    const std::string lines = std::string(c.format) == "text"
                                  ? testing::log_model(bytes).output
                                  : testing::log_model_formatted(bytes, c.format).output;
    EXPECT_EQ(r.exit_code, 0) << where;
    EXPECT_EQ(r.err, kBanner + summary(2)) << where;
    const std::string kept = c.append || c.read_write ? c.before : "";
    EXPECT_EQ(read_file(dir.file("STDOUT.TXT")),
              kept + (c.header ? testing::kModelCsvHeader : "") + lines)
        << where;
  }
}

// The usage run and a failed opening with "-" as the output: the console on
// standard error too, nothing on standard output.
TEST(Options, EndsBeforeTheScanTellStandardError) {
  TempDir dir;
  auto r = run_in(dir, {"MISSING.LOG", "-"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + std::string("Could not locate input file\r\n"));
}

// --check reads the log as a translation would and shows the same console
// with the same exit code, and writes no file at all.
TEST(Options, SameConsoleAndExitCodeNoFile) {
  const struct {
    const char* name;
    std::string description;
    long junk;
    bool resync;
  } cases[] = {
      {"good log", times(5, rec(110)), 0, false},
      {"empty log", "", 0, false},
      {"bad version", rec(110) + rec(7) + rec(110), 0, false},
      {"junk at the start", times(3, rec(110)), 7, false},
      {"resync past a bad record", rec(110) + rec(7) + rec(110), 0, true},
      {"resync over junk", times(3, rec(110)), 7, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.description, c.junk);
    std::vector<std::string> translate = {"IN.LOG", "OUT.TXT"};
    std::vector<std::string> check = {"--check", "IN.LOG"};
    if (c.resync) {
      translate.insert(translate.begin(), "--resync");
      check.insert(check.begin(), "--resync");
    }
    auto t = run_in(dir, translate);
    std::filesystem::remove(dir.file("OUT.TXT"));
    for (const auto& words : {check, [&] {
                                auto w = check;
                                w.insert(w.begin(), "--format=csv");
                                w.push_back("OUT.TXT");  // ignored, as any word after the names
                                return w;
                              }()}) {
      auto r = run_in(dir, words);
      EXPECT_EQ(r.exit_code, t.exit_code) << c.name;
      EXPECT_EQ(r.out, t.out) << c.name;
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"IN.LOG"}) << c.name;
    }
  }
  TempDir dir;
  auto r = run_in(dir, {"--check", "MISSING.LOG"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(after_banner(r), "Could not locate input file\r\n");
}

// Each format on real files: the model's lines, appended after what the
// output held (lines of the same form); the CSV header only into an output
// that is empty at the start.
TEST(Options, EachOnRealFilesAppended) {
  TempDir dir;
  const std::string description = rec(110, "A", "m1", "l1") +
                                  rec(111, "B,\\\"x\\\"", "caf\\x82", "l\\tx", "2000-02-29", "23:59:59") +
                                  rec(120, "C", "", "", "1900-02-29", "00:00:00");
  make_log(dir.file("IN.LOG"), description);
  const std::string bytes = read_file(dir.file("IN.LOG"));
  for (const char* format : {"jsonl", "csv"}) {
    const std::string lines = testing::log_model_formatted(bytes, format).output;
    const std::string header = std::string(format) == "csv" ? testing::kModelCsvHeader : "";
    const std::string held = header.empty() ? "{\"held\":\"before\"}\n" : header + "1,held\r\n";
    const struct {
      bool file;
      std::string before;
      std::string after;
    } cases[] = {
        {false, "", header + lines},
        {true, "", header + lines},
        {true, held, held + lines},
    };
    for (const auto& c : cases) {
      std::filesystem::remove(dir.file("OUT"));
      if (c.file) write_file(dir.file("OUT"), c.before);
      auto r = run_in(dir, {std::string("--format=") + format, "IN.LOG", "OUT"});
      EXPECT_EQ(r.exit_code, 0) << format;
      EXPECT_EQ(after_banner(r), summary(3)) << format;
      EXPECT_EQ(read_file(dir.file("OUT")), c.after) << format;
    }
    // A second run appends its lines after the first's, no header between.
    auto r = run_in(dir, {std::string("--format=") + format, "IN.LOG", "OUT"});
    EXPECT_EQ(read_file(dir.file("OUT")), held + lines + lines) << format;
  }
}

// --resync with each format: the records past the damage, at their offsets.
TEST(Options, ResyncWithEachFormat) {
  TempDir dir;
  const std::string good = times(3, rec(110)) + rec(112, "N", "m", "l", "1999-12-31");
  make_log(dir.file("GOOD.LOG"), good);
  std::string torn = read_file(dir.file("GOOD.LOG")) + std::string(100, '\x55');
  write_file(dir.file("TORN.LOG"), torn);
  for (const char* format : {"text", "jsonl", "csv"}) {
    const std::string plain = std::string("PLAIN.") + static_cast<char>(format[0] - 'a' + 'A');
    run_in(dir, {std::string("--format=") + format, "GOOD.LOG", plain});
    auto r = run_in(dir, {"--resync", std::string("--format=") + format, "TORN.LOG", "-"});
    EXPECT_EQ(r.exit_code, 4) << format;
    EXPECT_EQ(r.out, read_file(dir.file(plain))) << format;
    EXPECT_NE(r.err.find("Skipped damaged bytes: 1324 to 1423 (100 bytes)\r\n"), std::string::npos)
        << r.err;
  }
}

// --quiet on every end: no banner, no count, the rest of the console the
// same (the reports, the skipped ranges and every message), the same exit
// code and the same output; --quiet last among the words.
TEST(Options, QuietKeepsAllButTheBannerAndTheCount) {
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::string description;
    long junk;
    int exit_code;
  } cases[] = {
      {"the log's start", {"IN.LOG", "OUT.TXT"}, times(3, rec(110)), 0, 0},
      {"a bad version", {"IN.LOG", "OUT.TXT"}, rec(110) + rec(7) + rec(110), 0, 4},
      {"junk at the start", {"IN.LOG", "OUT.TXT"}, times(3, rec(110)), 7, 4},
      {"-n reached", {"-n", "2", "IN.LOG", "OUT.TXT"}, times(3, rec(110)), 0, 0},
      {"--check", {"--check", "IN.LOG"}, rec(110) + rec(7) + rec(110), 0, 4},
      {"--resync skips", {"--resync", "IN.LOG", "OUT.TXT"}, rec(110) + rec(7) + rec(110), 7, 4},
      {"no input", {"MISSING.LOG", "OUT.TXT"}, "", 0, 3},
      {"the output is the input", {"IN.LOG", "in.log"}, rec(110), 0, 2},
      {"standard output", {"--format=csv", "IN.LOG", "-"}, rec(110) + rec(7), 0, 4},
  };
  for (const auto& c : cases) {
    TempDir loud_dir, quiet_dir;
    make_log(loud_dir.file("IN.LOG"), c.description, c.junk);
    make_log(quiet_dir.file("IN.LOG"), c.description, c.junk);
    auto loud = run_in(loud_dir, c.words);
    auto words = c.words;
    words.push_back("--quiet");
    auto quiet = run_in(quiet_dir, words);
    const bool standard = c.words.back() == "-";
    const std::string& loud_console = standard ? loud.err : loud.out;
    ASSERT_EQ(loud_console.rfind(kBanner, 0), 0u) << c.name;
    std::string expected;
    for (const std::string& line : e2e::lines_of(loud_console.substr(std::string(kBanner).size())))
      if (line.rfind("Records (Messages) processed: ", 0) != 0) expected += line;
    EXPECT_EQ(loud.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(quiet.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(standard ? quiet.err : quiet.out, expected) << c.name;
    EXPECT_EQ(standard ? quiet.out : quiet.err, standard ? loud.out : "") << c.name;
    EXPECT_EQ(entries(quiet_dir.path()), entries(loud_dir.path())) << c.name;
    if (file_exists(loud_dir.file("OUT.TXT"))) {
      EXPECT_EQ(read_file(quiet_dir.file("OUT.TXT")), read_file(loud_dir.file("OUT.TXT"))) << c.name;
    }
    // What is left says why: a run that ends with 0 shows nothing at all.
    EXPECT_EQ(expected.empty(), c.exit_code == 0) << c.name;
  }
}

// --replace with "-" as the output is refused before anything is opened,
// on standard error as every console text of such a run.
TEST(Options, ReplaceWithStandardOutputIsRefused) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), two_records());
  for (const auto& words : {std::vector<std::string>{"--replace", "IN.LOG", "-"},
                            std::vector<std::string>{"IN.LOG", "-", "--replace", "-q"}}) {
    auto r = run_in(dir, words);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, (words.size() == 3 ? kBanner : std::string()) + kNoReplace);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"IN.LOG"});
  }
}

// "-" as the output or --report=- makes standard output a stream of data:
// every end before the scan, whatever the words hold and wherever "-"
// stands, tells its console on standard error, in the bytes the same run
// with a named output shows on standard output; the refusal of a malformed
// setting, before the words are read, too (the start-up's refusal of words
// that cannot be passed: app/driver_test.cc).
TEST(Options, NoConsoleTextAmongTheData) {
  const std::vector<std::string> kBadKey = {"RAVELOG_SCRAMBLE_KEY=short"};
  const struct {
    std::vector<std::string> data;   // standard output carries data
    std::vector<std::string> named;  // the same run with named files
    std::vector<std::string> env;
    int exit_code;
  } cases[] = {
      {{"--since=x", "IN.LOG", "-"}, {"--since=x", "IN.LOG", "OUT.TXT"}, {}, 1},
      {{"-n", "abc", "IN.LOG", "-"}, {"-n", "abc", "IN.LOG", "OUT.TXT"}, {}, 1},
      {{"--format=bad", "IN.LOG", "-"}, {"--format=bad", "IN.LOG", "OUT.TXT"}, {}, 1},
      {{"--bogus", "IN.LOG", "-"}, {"--bogus", "IN.LOG", "OUT.TXT"}, {}, 1},
      {{"-x", "IN.LOG", "-"}, {"-x", "IN.LOG", "OUT.TXT"}, {}, 1},
      {{"IN.LOG", "-", "-qo"}, {"IN.LOG", "OUT.TXT", "-qo"}, {}, 1},
      {{"IN.LOG", "-", "--format"}, {"IN.LOG", "OUT.TXT", "--format"}, {}, 1},
      {{"--until=1996-03-13", "IN.LOG", "-", "--since=1996-03-14"},
       {"--until=1996-03-13", "IN.LOG", "OUT.TXT", "--since=1996-03-14"}, {}, 1},
      {{"IN.LOG", "-"}, {"IN.LOG", "OUT.TXT"}, kBadKey, 1},
      {{"--report=-", "--bogus", "IN.LOG", "OUT.TXT"}, {"--bogus", "IN.LOG", "OUT.TXT"}, {}, 1},
      {{"--report=-", "MISSING.LOG", "OUT.TXT"}, {"MISSING.LOG", "OUT.TXT"}, {}, 3},
      {{"--check", "--report", "-", "MISSING.LOG"}, {"--check", "MISSING.LOG"}, {}, 3},
      {{"-q", "--report=-", "IN.LOG", "OUT.TXT"}, {"-q", "IN.LOG", "OUT.TXT"}, kBadKey, 1},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& w : c.data) what += w + " ";
    TempDir dir;
    make_log(dir.file("IN.LOG"), two_records());
    auto named = run_in(dir, c.named, {.env = c.env});
    auto data = run_in(dir, c.data, {.env = c.env});
    EXPECT_EQ(named.exit_code, c.exit_code) << what;
    EXPECT_EQ(data.exit_code, c.exit_code) << what;
    EXPECT_NE(named.out, "") << what;
    EXPECT_EQ(named.err, "") << what;
    EXPECT_EQ(data.out, "") << what;
    EXPECT_EQ(data.err, named.out) << what;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"IN.LOG"}) << what;
  }
}

// Standard output takes one stream: "-" as the output and --report=-
// together are refused before anything is opened.
TEST(Options, ReportToStandardOutputNeedsANamedOutput) {
  const std::string refusal = "The option --report=- needs a named output: not -\r\n";
  TempDir dir;
  make_log(dir.file("IN.LOG"), two_records());
  for (const auto& words : {std::vector<std::string>{"--report=-", "IN.LOG", "-"},
                            std::vector<std::string>{"IN.LOG", "-", "-q", "--report", "-"}}) {
    auto r = run_in(dir, words);
    EXPECT_EQ(r.exit_code, 1) << words[0];
    EXPECT_EQ(r.out, "") << words[0];
    EXPECT_EQ(r.err, (words.size() == 3 ? kBanner : std::string()) + refusal) << words[0];
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"IN.LOG"}) << words[0];
  }
  // With --check the second name is none, and the report may take standard
  // output.
  auto r = run_in(dir, {"--check", "--report=-", "MISSING.LOG", "-"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + std::string("Could not locate input file\r\n"));
}

}  // namespace
}  // namespace ravelog
