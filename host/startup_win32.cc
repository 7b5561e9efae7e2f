// The process start-up on Windows: the C++ entry point. It installs the
// console's interrupt handler, takes the command tail from the command line
// as the user gave it (after the program name, converted to UTF-8, so no
// word is quoted again), makes sure the settings have their form, then calls
// the program's driver `ravelog::main` once and ends the process with its
// result as the exit code.
#include <windows.h>

#include <cstring>

#include "app/driver.h"
#include "app/settings.h"
#include "host/parts_win32.h"
#include "process/command_line.h"

#ifdef RAVELOG_FAULT_HOST
#include "testing/host_fault.h"
#endif

namespace {

char tail[ravelog::kTailBytes];

[[noreturn]] void refuse(const char* text) {
  ravelog::win32::con_write(text, std::strlen(text));
  ravelog::win32::con_write("\r\n", 2);
  ravelog::win32::end_process(1);
}

}  // namespace

int main() {
  using namespace ravelog;
  win32::install_interrupt_handler();

  std::size_t length = 0;
  if (const char* why = win32::tail_from_command_line(GetCommandLineW(), tail, sizeof tail, &length))
    refuse(why);
  win32::set_command_tail(tail, length);

#ifdef RAVELOG_FAULT_HOST
  // The test build runs over the substitute host, with the faults the
  // environment asks for.
  if (const char* text = win32::setting("RAVELOG_FAULTS")) {
    FaultPlan plan;
    if (!fault_plan_from_text(text, &plan)) refuse("RAVELOG_FAULTS is malformed");
    fault_host_install(plan);
  }
#endif

  if (const char* problem = settings_load()) refuse(problem);

  win32::end_process(ravelog::main());
}
