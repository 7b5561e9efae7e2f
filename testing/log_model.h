// A second, deliberately plain model of what a translation gives, written
// from the record format alone and sharing no code with the program: the
// walk over the 331-byte windows from the end of the log, the lines, the
// console after the banner and the exit code. Tests and fuzz targets hold
// the program against it.
#pragma once

#include <string>

namespace ravelog::testing {

struct ModelOutcome {
  std::string output;   // the lines appended to the output
  std::string console;  // what the console shows after the banner
  int exit_code;        // 0 or 4
};

// What translating log with the 27-character key gives.
ModelOutcome log_model(const std::string& log,
                       const std::string& key = "K Tumbleweed Harbour Engine");

}  // namespace ravelog::testing
