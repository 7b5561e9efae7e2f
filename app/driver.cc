#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/open_logs.h"
#include "app/options.h"
#include "app/run_report.h"
#include "app/run.h"
#include "app/scan.h"
#include "app/scan_end.h"
#include "app/settings.h"
#include "files/file_ops.h"
#include "files/lock_file.h"
#include "process/command_line.h"
#include "process/console.h"

namespace ravelog {

FileHandle input_handle = -1;
FileHandle output_handle = -1;

namespace {

// The banner's first two texts.
const char kTitle[] = "\r\nRavelog  Version 1.00\r\n";
const char kCopyright[] = "Copyright (c) The Ravelog developers.  All rights reserved.\r\n";

// The answer to --version: the name and number first, as tools that read
// versions expect, then the banner's copyright line and the licence, with
// LF line ends.
const char kVersion[] =
    "ravelog 1.00\n"
    "Copyright (c) The Ravelog developers.  All rights reserved.\n"
    "Licence: MIT\n";

// What --help adds after the usage texts: every option, setting and exit
// code, and where the manual is.
const char kHelpDetails[] =
    "\r\n"
    "Options, before the names:\r\n"
    "  --resync          go on past damaged bytes, one line for each run skipped;\r\n"
    "                    exit code 4 when any were skipped\r\n"
    "  --format=FORMAT   the output's form: text (the default), jsonl or csv\r\n"
    "  --format FORMAT   the same\r\n"
    "  --check           read the log as a translation would and write no file;\r\n"
    "                    only the input's name follows\r\n"
    "  --oldest-first    the same lines, the oldest record's first\r\n"
    "  --since=TIME      only records at TIME or later (YYYY-MM-DD, or with THH:MM\r\n"
    "                    or THH:MM:SS; a blank for the T too)\r\n"
    "  --until=TIME      only records at TIME or earlier\r\n"
    "  -n N              only the N newest records (of those the window takes);\r\n"
    "                    the scan stops once it has them\r\n"
    "  --newest=N        the same\r\n"
    "  --report=FILE     at the run's end, one JSON object telling it put in FILE\r\n"
    "                    whole (see REPORT in the manual)\r\n"
    "  --report FILE     the same\r\n"
    "  --                end of the options: the words after it are names\r\n"
    "  -                 as the output's name: standard output (the console text\r\n"
    "                    then goes to standard error); as the input's: standard\r\n"
    "                    input, a pipe copied whole into the temporary folder\r\n"
    "                    first (as a FIFO named as the input is)\r\n"
    "  --help            show this text\r\n"
    "  --version         show the version and the licence\r\n"
    "\r\n"
    "Settings, read from the environment at start-up:\r\n"
    "  RAVELOG_SCRAMBLE_KEY  exactly 27 characters of 7-bit text: the key the\r\n"
    "                        logging program scrambled the two texts with\r\n"
    "  RAVELOG_DEFAULT_KEY   1 to 65535 printable 7-bit characters: the\r\n"
    "                        scrambler's key for an empty key\r\n"
    "  TMPDIR                the folder a piped input is copied into (/tmp)\r\n"
    "\r\n"
    "Exit codes:\r\n"
    "  0  the scan reached the start of the log; --help or --version\r\n"
    "  1  too few words, an unknown option, a word that cannot be passed, or a\r\n"
    "     malformed setting\r\n"
    "  2  the output cannot be opened, created or written, or is refused: it is\r\n"
    "     the input, holds binary data, is a hidden name, is in use by another\r\n"
    "     run or its name matches more than one file; the report's name is the\r\n"
    "     input's or the output's, or its file cannot be made\r\n"
    "  3  the input cannot be found, opened or read, or its name matches more\r\n"
    "     than one file; a piped input finds no room in the temporary folder;\r\n"
    "     standard input is a terminal\r\n"
    "  4  a record with a version outside 100..120; with --resync, damaged bytes\r\n"
    "     were skipped\r\n"
    "An interrupted run ends as killed by its signal; one whose reader of\r\n"
    "standard output went away ends quietly, as killed by SIGPIPE (141).\r\n"
    "\r\n"
    "The manual: man ravelog (in the source tree: man -l doc/ravelog.1)\r\n";

void write_usage_texts() {
  con_write_all({
      "Usage: ravelog <InputLog> <OutputLog>\r\n\r\n",
      "\twhere <InputLog> is the log file created by BRISKEL\r\n",
      "\t      <Output File> is the text file to create\r\n",
      nullptr,
  });
  con_write_line("\r\nexample: RAVELOG f:\\logs\\apps.log ascii.log");
}

// "Unknown option: WORD" and the like: the longest word and the words around it.
char message[kArgBytes + 64];

[[noreturn]] void fail_option(const RunOptions& o) {
  switch (o.problem) {
    case OptionProblem::kUnknownOption:
      std::snprintf(message, sizeof message, "Unknown option: %s", o.word);
      show_usage();
      break;
    case OptionProblem::kUnknownFormat:
      std::snprintf(message, sizeof message, "Unknown output format: %s (text, jsonl or csv)",
                    o.word);
      break;
    case OptionProblem::kBadSince:
    case OptionProblem::kBadUntil:
      std::snprintf(message, sizeof message,
                    "Bad time for %s: %s (YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS)",
                    o.problem == OptionProblem::kBadSince ? "--since" : "--until", o.word);
      break;
    case OptionProblem::kBadCount:
      std::snprintf(message, sizeof message, "Bad count for -n or --newest: %s (a whole number)",
                    o.word);
      break;
    case OptionProblem::kNoValue:
    case OptionProblem::kNone:
      std::snprintf(message, sizeof message, "The option %s needs a value", o.word);
      break;
  }
  fatal_exit(1, message);
}

}  // namespace

// The input is only ever read, also through the console: the banner and
// the report appended to it before the scan would leave it misaligned for
// every later run.
void console_keep_out_of_input() {
  const RunOptions o = options_read();
  if (o.problem != OptionProblem::kNone || o.help || o.version) return;
  const char* input = arg_pointer(o.first_name);
  if (input == nullptr) return;
  // "-": standard input, which the console can reach only when it is a
  // disk file (`< log >> log`).
  if (std::strcmp(input, "-") != 0) {
    con_exclude_named(input);
  } else if (!file_streams(kStandardInput)) {
    con_exclude_file(kStandardInput);
  }
}

void show_banner() {
  con_write_all({
      kTitle,
      kCopyright,
      "\r\nThis translator cycles through the log file from the bottom to\r\n",
      "the top.  It was designed to try and salvage a corrupt log file.\r\n\r\n",
      nullptr,
  });
}

void show_usage() {
  con_bell(1);
  write_usage_texts();
}

void fatal_exit(std::int16_t code, const char* message) {
  lock_file_release();
  con_write_line(message);
  report_finish(code, 0);
  host().exit(code);
  std::abort();  // the host's exit never comes back
}

std::int16_t main() {
  const RunOptions o = options_read();
  const bool sound = o.problem == OptionProblem::kNone;
  if (sound && o.version) {
    con_write_all({kVersion, nullptr});
    return 0;
  }
  Run run{};
  run.resync = o.resync;
  run.format = o.format;
  run.check = o.check;
  run.first_name = o.first_name;
  run.oldest_first = o.oldest_first;
  run.window = o.since != kNoMoment || o.until != kNoMoment;
  run.since = o.since != kNoMoment ? o.since : 0;
  run.until = o.until != kNoMoment ? o.until : std::numeric_limits<MomentKey>::max();
  run.newest = o.newest;
  run.report = o.report;
  // "-" as the output: the lines take standard output, so everything the
  // console shows goes to standard error, the banner included.
  const char* output_word = arg_pointer(static_cast<std::uint16_t>(run.first_name + 1));
  run.output_standard = sound && !o.help && !run.check && output_word != nullptr &&
                        std::strcmp(output_word, "-") == 0;
  con_to_standard_error(run.output_standard);
  show_banner();
  if (!sound) fail_option(o);
  if (o.help) {
    write_usage_texts();
    con_write_all({kHelpDetails, nullptr});
    return 0;
  }
  // The input's name, and the output's unless the run only checks the log.
  const std::int32_t names = run.check ? 1 : 2;
  if (static_cast<std::int32_t>(arg_count()) < run.first_name + names - 1) {
    show_usage();
    fatal_exit(1, "Incorrect Number of Parameters");
  }
  line_key_make(scramble_key, &run.key);
  open_log_files(run);
  report_open(run);
  return scan_end_report(scan_backwards(run));
}

}  // namespace ravelog
