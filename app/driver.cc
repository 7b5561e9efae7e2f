#include "app/driver.h"

#include <cstdlib>
#include <cstring>

#include "app/open_logs.h"
#include "app/scan.h"
#include "process/command_line.h"
#include "process/console.h"

namespace ravelog {

FileHandle input_handle = -1;
FileHandle output_handle = -1;
bool resync_mode = false;

namespace {

// The banner's first two texts, which are also the answer to --version.
const char kTitle[] = "\r\nRavelog  Version 1.00\r\n";
const char kCopyright[] = "Copyright (c) The Ravelog developers.  All rights reserved.\r\n";

void write_usage_texts() {
  con_write_all({
      "Usage: ravelog <InputLog> <OutputLog>\r\n\r\n",
      "\twhere <InputLog> is the log file created by BRISKEL\r\n",
      "\t      <Output File> is the text file to create\r\n",
      nullptr,
  });
  con_write_line("\r\nexample: RAVELOG f:\\logs\\apps.log ascii.log");
}

void show_version() { con_write_all({kTitle, kCopyright, nullptr}); }

// `ravelog --help` and `ravelog --version` answer and end; with a second
// word these are file names like any other.
bool only_word_is(const char* word) {
  return arg_count() == 1 && std::strcmp(arg_pointer(1), word) == 0;
}

}  // namespace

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
  con_write_line(message);
  host().exit(code);
  std::abort();  // the host's exit never comes back
}

std::int16_t main() {
  if (only_word_is("--version")) {
    show_version();
    return 0;
  }
  show_banner();
  if (only_word_is("--help")) {
    write_usage_texts();
    return 0;
  }
  // Only the exact word --resync, as the first, is an option; the names
  // then follow it.
  resync_mode = arg_count() >= 1 && std::strcmp(arg_pointer(1), "--resync") == 0;
  if (static_cast<std::int32_t>(arg_count()) < first_name_word() + 1) {
    show_usage();
    fatal_exit(1, "Incorrect Number of Parameters");
  }
  open_log_files();
  scan_backwards();
  return 0;
}

}  // namespace ravelog
