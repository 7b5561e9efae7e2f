/*
 * Holds one process-wide record, without a lock, that fail overwrites and no success clears.
 */
#include "host/failure.h"

#include "host/dos_rules.h"
#include "host/parts.h"

namespace ravelog::native {
namespace {

// All zeros until the first failure.
ExtendedError last_failure = {0, 0, 0, 0};

}  // namespace

std::uint16_t fail(std::uint16_t code) {
  last_failure = dos_extended(code);
  return code;
}

ExtendedError extended_error() { return last_failure; }

}  // namespace ravelog::native
