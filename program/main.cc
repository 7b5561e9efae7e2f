// The program's entry: the host's start-up, the console's stream chosen and
// the console kept out of the input, the settings checked, then the driver
// `ravelog::main` run once, and the process ended as it says: with its exit
// code, or as killed by its signal (an interrupt, or the reader of standard
// output gone on POSIX). The fault build
// (RAVELOG_FAULT_HOST) puts the substitute host in force first, with the
// faults the environment asks for.
#include "app/driver.h"
#include "app/settings.h"
#include "host/host.h"
#include "process/command_line.h"

#ifdef RAVELOG_FAULT_HOST
#include "testing/host_fault.h"
#endif

namespace {

char tail[ravelog::kTailBytes];

}  // namespace

int main(int argc, char** argv) {
  using namespace ravelog;
  host_start(argc, argv, tail, sizeof tail);

#ifdef RAVELOG_FAULT_HOST
  if (const char* text = host().setting("RAVELOG_FAULTS")) {
    FaultPlan plan;
    if (!fault_plan_from_text(text, &plan)) host_refuse("RAVELOG_FAULTS is malformed", false);
    fault_host_install(plan);
  }
#endif

  const bool console_to_error = console_choose_stream();
  console_keep_out_of_input();
  if (const char* problem = settings_load()) host_refuse(problem, console_to_error);

  const RunExit end = ravelog::main();
  if (end.signal != 0) host().exit_by_signal(end.signal);
  host().exit(end.code);
  return 0;
}
