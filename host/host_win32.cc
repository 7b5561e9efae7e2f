// The Windows host: the table that joins its process services, handle
// requests and directory search into the one `Host` of this platform.
#include "host/parts_win32.h"

namespace ravelog {
namespace {

const Host native_host = {
    .con_write = win32::con_write,
    .bell = win32::bell,
    .command_tail = win32::command_tail,
    .program_path = win32::program_path,
    .version = win32::version,
    .setting = win32::setting,
    .interrupted = win32::interrupted,
    .err_is_terminal = win32::err_is_terminal,
    .err_write = win32::err_write,
    .con_exclude = win32::con_exclude,
    .clock_ms = win32::clock_ms,
    .processors = win32::processors,
    .exit = win32::end_process,
    .exit_by_signal = win32::exit_by_signal,
    .open = win32::request_open,
    .create = win32::request_create,
    .close = win32::request_close,
    .seek = win32::request_seek,
    .read = win32::request_read,
    .write = win32::request_write,
    .extended_error = win32::extended_error,
    .get_dta = win32::get_dta,
    .set_dta = win32::set_dta,
    .find_first = win32::find_first,
    .same_file = win32::same_file,
    .lock = win32::request_lock,
    .append = win32::request_append,
    .read_at = win32::request_read_at,
    .read_ahead = win32::request_read_ahead,
    .reserve = win32::request_reserve,
};

}  // namespace

const Host* host_in_force = &native_host;

const Host* host_install(const Host* replacement) {
  const Host* before = host_in_force;
  host_in_force = replacement;
  return before;
}

const Host& host_native() { return native_host; }

}  // namespace ravelog
