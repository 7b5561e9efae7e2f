// The command tail the start-up formed, handed out for the whole run.
#include "host/parts.h"

namespace ravelog::native {
namespace {

const char* tail_chars = "";
std::size_t tail_length = 0;

}  // namespace

void set_command_tail(const char* chars, std::size_t length) {
  tail_chars = chars;
  tail_length = length;
}

std::size_t command_tail(const char** chars) {
  *chars = tail_chars;
  return tail_length;
}

}  // namespace ravelog::native
