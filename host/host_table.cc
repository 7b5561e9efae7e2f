// The one `Host` table of the platform, joined from its parts (host/parts.h),
// the host in force, and the refusal a start-up ends with, on the standard
// stream the words leave to the console.
#include <cstring>

#include "host/parts.h"

namespace ravelog {
namespace {

// C++20 requires designated initializers to follow the order in which Host declares its members,
// so a new entry belongs at the matching place.
const Host native_host = {
    .con_write = native::con_write,
    .bell = native::bell,
    .command_tail = native::command_tail,
    .program_path = native::program_path,
    .version = native::version,
    .setting = native::setting,
    .interrupted = native::interrupted,
    .err_is_terminal = native::err_is_terminal,
    .err_write = native::err_write,
    .con_exclude = native::con_exclude,
    .con_exclude_name = native::con_exclude_name,
    .clock_ms = native::clock_ms,
    .processors = native::processors,
    .owner = native::owner,
    .owner_gone = native::owner_gone,
    .exit = native::end_process,
    .exit_by_signal = native::exit_by_signal,
    .open = native::request_open,
    .create = native::request_create,
    .remove = native::request_remove,
    .rename = native::request_rename,
    .replace = native::request_replace,
    .rename_new = native::request_rename_new,
    .close = native::request_close,
    .seek = native::request_seek,
    .read = native::request_read,
    .write = native::request_write,
    .extended_error = native::extended_error,
    .get_dta = native::get_dta,
    .set_dta = native::set_dta,
    .find_first = native::find_first,
    .names = native::names,
    .streams = native::streams,
    .pipe = native::pipe,
    .terminal = native::terminal,
    .device = native::device,
    .temp_file = native::request_temp_file,
    .same_file = native::same_file,
    .identity = native::request_identity,
    .age = native::request_age,
    .lock = native::request_lock,
    .append = native::request_append,
    .read_at = native::request_read_at,
    .read_ahead = native::request_read_ahead,
    .reserve = native::request_reserve,
    .space = native::request_space,
    .trim = native::request_trim,
    .follow = native::follow,
    .names_standard_output = native::names_standard_output,
    .adopt = native::request_adopt,
    .alone = native::request_alone,
};

}  // namespace

// Holds the native table from static initialization on, so code that runs before any host_install
// already has a host.
const Host* host_in_force = &native_host;

// Swaps the pointer alone: the table is not copied, so a replacement must live as long as it is in
// force. Passing the returned pointer back in restores the earlier host; nested installs are
// undone in reverse order.
const Host* host_install(const Host* replacement) {
  const Host* before = host_in_force;
  host_in_force = replacement;
  return before;
}

// Ignores host_in_force, so the native table stays reachable while a replacement is installed.
const Host& host_native() { return native_host; }

// Calls the native functions directly rather than through host_in_force, so an installed
// replacement sees neither the text nor the exit. The text needs no line ending, since CR LF
// follows it.
void host_refuse(const char* text, bool to_error) {
  auto write = to_error ? native::err_write : native::con_write;
  write(text, std::strlen(text));
  write("\r\n", 2);
  native::end_process(1);
}

// Compares the whole word: "--report=-" matches, "--report=-x" and "--report" do not.
bool word_makes_output_data(const char* word) {
  return std::strcmp(word, "-") == 0 || std::strcmp(word, "--report=-") == 0;
}

}  // namespace ravelog
