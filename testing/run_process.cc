// The test support's parts that every platform shares: the banner and where
// the built programs are.
#include "testing/run_process.h"

namespace ravelog::testing {

const char kBanner[] =
    "\r\nRavelog  Version 1.00\r\n"
    "Copyright (c) The Ravelog developers.  All rights reserved.\r\n"
    "\r\nThis translator cycles through the log file from the bottom to\r\n"
    "the top.  It was designed to try and salvage a corrupt log file.\r\n\r\n";

std::string ravelog_path() { return RAVELOG_BIN; }
std::string ravelog_fault_path() { return RAVELOG_FAULT_BIN; }
std::string tool_path(const std::string& name) {
  return std::string(RAVELOG_TOOLS_DIR) + "/" + name + RAVELOG_EXE_SUFFIX;
}

}  // namespace ravelog::testing
