#include "testing/opening_cases.h"

#include <sys/stat.h>

#include "testing/e2e_support.h"

namespace ravelog::testing {

std::vector<OpeningCase> platform_inputs_refused() {
  return {
      {"hidden", [](const TempDir& d) { e2e::make_log(d.file(".IN.LOG"), e2e::rec(110)); },
       ".in.log", nullptr},
      {"a FIFO", [](const TempDir& d) { mkfifo(d.file("IN.LOG").c_str(), 0644); }, "in.log",
       nullptr},
  };
}

// Hidden names are app/open_logs_test.cc's, with their own cases.
std::vector<OpeningCase> platform_outputs_refused() { return {}; }

}  // namespace ravelog::testing
