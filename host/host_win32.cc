// The Windows host: the table that joins its process services, handle
// requests and directory search into the one `Host` of this platform.
#include "host/parts_win32.h"

namespace ravelog {
namespace {

// Binds the platform's functions into a constant table and lets a caller swap which table is
// current. A replacement reaches only code that goes through host_in_force; host_native still
// answers this table. A member of Host not listed here takes its default initializer, or an empty
// value when it has none.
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
    .clock_ms = native::clock_ms,
    .processors = native::processors,
    .exit = native::end_process,
    .exit_by_signal = native::exit_by_signal,
    .open = native::request_open,
    .create = native::request_create,
    .close = native::request_close,
    .seek = native::request_seek,
    .read = native::request_read,
    .write = native::request_write,
    .extended_error = native::extended_error,
    .get_dta = native::get_dta,
    .set_dta = native::set_dta,
    .find_first = native::find_first,
    .same_file = native::same_file,
    .lock = native::request_lock,
    .append = native::request_append,
    .read_at = native::request_read_at,
    .read_ahead = native::request_read_ahead,
    .reserve = native::request_reserve,
};

}  // namespace

const Host* host_in_force = &native_host;

// Answers the table that was in force so that the caller can put it back: the first install
// returns the address of native_host, and installing that again ends the replacement.
const Host* host_install(const Host* replacement) {
  const Host* before = host_in_force;
  host_in_force = replacement;
  return before;
}

const Host& host_native() { return native_host; }

}  // namespace ravelog
