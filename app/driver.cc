#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/open_logs.h"
#include "app/options.h"
#include "app/run_report.h"
#include "app/run.h"
#include "app/run_state.h"
#include "app/scan.h"
#include "app/scan_block.h"
#include "app/settings.h"
#include "files/file_ops.h"
#include "files/lock_file.h"
#include "process/command_line.h"
#include "process/console.h"

namespace ravelog {

FileHandle input_handle = -1;
FileHandle output_handle = -1;

namespace {

// The program's one run.
RunState program_state;

// The banner's first two texts.
const char kTitle[] = "\r\nRavelog  Version 1.00\r\n";
const char kCopyright[] = "Copyright (c) The Ravelog developers.  All rights reserved.\r\n";

// The answer to --version: the name and number first, as tools that read
// versions expect, then the copyright, the licence and the warranty there
// is none of, with LF line ends.
const char kVersion[] =
    "ravelog 1.00\n"
    "Copyright (c) The Ravelog developers.\n"
    "Licence: MIT\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The answer to --help: a usage line for every form, then every option,
// setting and exit code, and where the manual is, with LF line ends.
const char kHelp[] =
    "Usage: ravelog [options] <InputLog> <OutputLog>\n"
    "       ravelog [options] <InputLog> -\n"
    "       ravelog --check [options] <InputLog>\n"
    "       ravelog --help\n"
    "       ravelog --version\n"
    "Salvages the records of a binary message log, newest first, as lines of\n"
    "text appended to <OutputLog>; a CSV or JSON Lines output that holds text\n"
    "of another form is refused.\n"
    "\n"
    "Options, anywhere among the names (after -- every word is a name):\n"
    "  --resync          go on past damaged bytes, one line for each run skipped;\n"
    "                    exit code 4 when any were skipped\n"
    "  --format=FORMAT   the output's form: text (the default), utf8, jsonl or csv;\n"
    "                    utf8 is the text line in UTF-8, LF at its end\n"
    "  --format FORMAT   the same\n"
    "  --check           read the log as a translation would and write no file;\n"
    "                    only the input's name is given\n"
    "  --oldest-first    the same lines, the oldest record's first\n"
    "  --since=TIME      only records at TIME or later (YYYY-MM-DD, or with THH:MM\n"
    "                    or THH:MM:SS; a blank for the T too)\n"
    "  --until=TIME      only records at TIME or earlier\n"
    "  -n N              only the N newest records (of those the window takes);\n"
    "                    the scan stops once it has them\n"
    "  --newest=N        the same\n"
    "  --report=FILE     at the run's end, one JSON object telling it put in FILE\n"
    "                    whole (see REPORT in the manual); - for standard output\n"
    "                    (the console text then goes to standard error)\n"
    "  --report FILE     the same\n"
    "  -q, --quiet       no banner, no count and no progress line; every message\n"
    "                    that says why a run does not end with 0 is still shown\n"
    "  --replace         the output is made anew: a new file put in its place\n"
    "                    when the scan has done its work, the old one kept at\n"
    "                    any other end (not with - or --check)\n"
    "  --                end of the options: the words after it are names\n"
    "  -                 as the output's name: standard output (the console text\n"
    "                    then goes to standard error); as the input's: standard\n"
    "                    input, a pipe copied whole into the temporary folder\n"
    "                    first (as a FIFO named as the input is)\n"
    "  -h, --help        show this text\n"
    "  -V, --version     show the version and the licence\n"
    "Short options go together in one word, a value joined or next: -qn10, -qn 10.\n"
    "A name that begins with a dash is written after -- or as ./-name.\n"
    "\n"
    "Settings, read from the environment at start-up:\n"
    "  RAVELOG_SCRAMBLE_KEY  exactly 27 characters of 7-bit text: the key the\n"
    "                        logging program scrambled the two texts with\n"
    "  RAVELOG_DEFAULT_KEY   1 to 65535 printable 7-bit characters: the\n"
    "                        scrambler's key for an empty key\n"
    "  TMPDIR                the folder a piped input is copied into (/tmp)\n"
    "\n"
    "Exit codes:\n"
    "  0  the scan reached the start of the log, or has the -n records; --help\n"
    "     or --version\n"
    "  1  too few names, an unknown option, a bad value or none, a --since after\n"
    "     the --until, a word that cannot be passed, a malformed setting,\n"
    "     --replace with - or --check, or --report=- with -\n"
    "  2  the output cannot be opened, created or written, or is refused: it is\n"
    "     the input, holds binary data or other text than the form's, is a\n"
    "     hidden name, is in use by another run or its name matches more than\n"
    "     one file; the report's name is the input's or the output's, or its\n"
    "     file cannot be made\n"
    "  3  the input cannot be found, opened or read, or its name matches more\n"
    "     than one file; a piped input finds no room in the temporary folder;\n"
    "     standard input is a terminal or another device\n"
    "  4  a record with a version outside 100..120; with --resync, damaged bytes\n"
    "     were skipped\n"
    "An interrupted run ends as killed by its signal; one whose reader of\n"
    "standard output went away ends quietly, as killed by SIGPIPE (141).\n"
    "\n"
    "The manual: man ravelog (in the source tree: man -l doc/ravelog.1)\n";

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
constexpr std::size_t kOptionMessageBytes = kArgBytes + 64;
static_assert(kOptionMessageBytes <= kRunMessageBytes);

RunEnd fail_option(RunState& state, const RunOptions& o) {
  char* message = state.message;
  constexpr std::size_t kBytes = kOptionMessageBytes;
  switch (o.problem) {
    case OptionProblem::kUnknownOption: {
      // A short option's letter is told with its dash: the "-x" of "-qx".
      char letter[8] = "-";
      const char* shown = o.word;
      if (o.letter_bytes > 0) {
        std::memcpy(letter + 1, o.word, o.letter_bytes);
        letter[1 + o.letter_bytes] = '\0';
        shown = letter;
      }
      if (o.suggestion != nullptr) {
        std::snprintf(message, kBytes, "Unknown option: %s (did you mean %s?)", shown,
                      o.suggestion);
      } else {
        std::snprintf(message, kBytes, "Unknown option: %s", shown);
      }
      show_usage();
      break;
    }
    case OptionProblem::kUnknownFormat:
      if (o.suggestion != nullptr) {
        std::snprintf(message, kBytes,
                      "Unknown output format: %s (text, utf8, jsonl or csv; did you mean %s?)", o.word,
                      o.suggestion);
      } else {
        std::snprintf(message, kBytes, "Unknown output format: %s (text, utf8, jsonl or csv)",
                      o.word);
      }
      break;
    case OptionProblem::kBadSince:
    case OptionProblem::kBadUntil:
      std::snprintf(message, kBytes,
                    "Bad time for %s: %s (YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS)",
                    o.problem == OptionProblem::kBadSince ? "--since" : "--until", o.word);
      break;
    case OptionProblem::kBadCount:
      std::snprintf(message, kBytes, "Bad count for -n or --newest: %s (a whole number)",
                    o.word);
      break;
    case OptionProblem::kCountTooLarge:
      std::snprintf(message, kBytes,
                    "Bad count for -n or --newest: %s (too large: at most %lld)", o.word,
                    static_cast<long long>(kLargestCount));
      break;
    case OptionProblem::kEmptyWindow:
      std::snprintf(message, kBytes,
                    "The window is empty: --since %s is later than --until %s", o.since_text,
                    o.until_text);
      break;
    case OptionProblem::kNoValue:
    case OptionProblem::kNone:
      std::snprintf(message, kBytes, "The option %s needs a value", o.word);
      break;
  }
  return run_failed(1, message);
}

bool is_dash(const char* word) { return word != nullptr && std::strcmp(word, "-") == 0; }

// A word that names standard output: "-", or another name of standard
// output's stream (/dev/stdout).
bool names_standard(const char* word) {
  return word != nullptr && (is_dash(word) || file_names_standard_output(word));
}

// "-" as the output of a run that writes one, or a name of standard
// output's stream: the lines take standard output.
bool output_is_standard(const RunOptions& o) {
  return !o.check && names_standard(arg_pointer(o.output_word));
}

// Where the console goes: standard error (true) wherever standard output
// carries data, so that no banner, usage text or message lands among it:
// the lines ("-" as the output, also when the words hold a problem) or the
// report (--report=-). The answers to --help and --version are what such a
// run asks for, and stay on standard output.
bool console_to_error(const RunOptions& o) {
  if (o.problem == OptionProblem::kNone && (o.help || o.version)) return false;
  return output_is_standard(o) || names_standard(o.report);
}

}  // namespace

// The input is only ever read, also through the console: the banner and
// the report appended to it before the scan would leave it misaligned for
// every later run.
void console_keep_out_of_input() {
  const RunOptions o = options_read();
  if (o.problem != OptionProblem::kNone || o.help || o.version) return;
  const char* input = arg_pointer(o.input_word);
  if (input == nullptr) return;
  // "-": standard input, which the console can reach only when it is a
  // disk file (`< log >> log`).
  if (std::strcmp(input, "-") != 0) {
    con_exclude_named(input);
  } else if (!file_streams(kStandardInput)) {
    con_exclude_file(kStandardInput);
  }
}

bool console_choose_stream() {
  const bool to_error = console_to_error(options_read());
  con_to_standard_error(to_error);
  return to_error;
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

Run run_of_options(const RunOptions& o) {
  Run run{};
  run.resync = o.resync;
  run.format = o.format;
  run.check = o.check;
  run.input_word = o.input_word;
  run.output_word = o.output_word;
  run.oldest_first = o.oldest_first;
  run.window = o.since != kNoMoment || o.until != kNoMoment;
  run.since = o.since != kNoMoment ? o.since : 0;
  run.until = o.until != kNoMoment ? o.until : std::numeric_limits<MomentKey>::max();
  run.newest = o.newest;
  run.report = o.report;
  run.quiet = o.quiet;
  run.replace = o.replace;
  run.output_standard = o.problem == OptionProblem::kNone && output_is_standard(o);
  line_key_make(scramble_key, &run.key);
  return run;
}

namespace {

// The phases in their order, up to the one that ends the run: the options
// and the words, the opening, the report, the scan.
RunEnd run_phases(RunState& state) {
  const RunOptions o = options_read();
  const bool sound = o.problem == OptionProblem::kNone;
  con_to_standard_error(console_to_error(o));
  if (sound && o.version) {
    con_write_all({kVersion, nullptr});
    return kRunAnswered;
  }
  if (sound && o.help) {
    con_write_all({kHelp, nullptr});
    return kRunAnswered;
  }
  state.run = run_of_options(o);
  const Run& run = state.run;
  if (!run.quiet) show_banner();
  if (!sound) return fail_option(state, o);
  // The input's name, and the output's unless the run only checks the log.
  if (run.input_word == kNoWord || (!run.check && run.output_word == kNoWord)) {
    show_usage();
    return run_failed(1, "Incorrect Number of Parameters");
  }
  // Making anew needs a file to make: standard output has no old lines to
  // keep apart, and a check writes nothing.
  if (run.replace && (run.check || run.output_standard))
    return run_failed(1, "The option --replace needs a named output: not - and not --check");
  // Standard output takes one stream: the lines or the report.
  if (run.output_standard && names_standard(run.report))
    return run_failed(1, "The option --report=- needs a named output: not -");
  if (RunEnd end = open_log_files(state); run_ended(end)) return end;
  if (RunEnd end = report_open(state); run_ended(end)) return end;
  output_start(state.output, run, state.opening.lead, lock_file_held(state.locks));
  return run_scan_ended(scan_backwards(state));
}

// The last steps of every end, after the closing sequence: the message line
// of an end that has one, and the report finished (its own failure line
// after the message).
void run_finish(RunState& state, const RunExit& exit) {
  if (exit.message != nullptr) con_write_line(exit.message);
  report_finish(state.report, exit.status, exit.signal);
}

}  // namespace

void fatal_exit(std::int16_t code, const char* message) {
  run_finish(program_state, RunExit{code, 0, code, message});
  host().exit(code);
  std::abort();  // the host's exit never comes back
}

RunExit driver_run(RunState& state) {
  const RunExit exit = run_close(state, run_phases(state));
  run_finish(state, exit);
  return exit;
}

RunExit main() {
  const RunExit exit = run_close(program_state, run_phases(program_state));
  if (exit.message != nullptr) fatal_exit(exit.code, exit.message);
  run_finish(program_state, exit);
  return exit;
}

}  // namespace ravelog
