// The process start-up: the C++ entry point. It makes sure the standard
// descriptors are open, forms the command tail from the words the shell
// passed, makes sure the settings have their form, then calls the program's
// driver `ravelog::main` once and ends the process with its result as the
// exit code.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/driver.h"
#include "app/settings.h"
#include "host/command_tail_posix.h"
#include "host/posix_parts.h"
#include "process/command_line.h"

#ifdef RAVELOG_FAULT_HOST
#include <cstdlib>

#include "testing/host_fault.h"
#endif

namespace {

char tail[ravelog::kTailBytes];

[[noreturn]] void refuse(const char* text) {
  ravelog::posix::con_write(text, std::strlen(text));
  ravelog::posix::con_write("\r\n", 2);
  ravelog::posix::end_process(1);
}

// Descriptors 0, 1 and 2 are the console's. One closed at launch would be
// taken by the first file the run opens, and the console would then write
// into that file; so each closed one is opened on /dev/null, and what the
// run prints there is lost.
void standard_handles_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The ones below are open, so this is the lowest free descriptor.
    int null = ::open("/dev/null", O_RDWR);
    if (null == fd) continue;
    if (null >= 0) ::close(null);
    refuse("A closed standard handle cannot be opened on /dev/null");
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ravelog;
  standard_handles_open();
  posix::install_signal_handlers();

  std::size_t length = 0;
  int bad_word = 0;
  const char* why = tail_from_words(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), tail,
                                    sizeof tail, &length, &bad_word);
  if (why != nullptr) {
    char message[160];
    if (bad_word > 0) {
      std::snprintf(message, sizeof message, "Command-line word %d %s", bad_word, why);
      why = message;
    }
    refuse(why);
  }
  posix::set_command_tail(tail, length);

#ifdef RAVELOG_FAULT_HOST
  // The test build runs over the substitute host, with the faults the
  // environment asks for.
  if (const char* text = std::getenv("RAVELOG_FAULTS")) {
    FaultPlan plan;
    if (!fault_plan_from_text(text, &plan)) refuse("RAVELOG_FAULTS is malformed");
    fault_host_install(plan);
  }
#endif

  if (const char* problem = settings_load()) refuse(problem);

  posix::end_process(ravelog::main());
}
