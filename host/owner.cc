// What both hosts answer alike of a run's owner text, "PID HOST": the
// process of a text that names a run of this machine.
#include <cstdlib>
#include <cstring>

#include "host/parts.h"

namespace ravelog::native {

bool owner_of_this_machine(const char* text, unsigned long* pid) {
  char mine[kOwnerTextBytes];
  owner(mine, sizeof mine);
  const char* their_host = std::strchr(text, ' ');
  const char* my_host = std::strchr(mine, ' ');
  if (their_host == nullptr || my_host == nullptr) return false;
  std::size_t host_length = std::strcspn(their_host, "\r\n");
  if (host_length != std::strlen(my_host) || std::strncmp(their_host, my_host, host_length) != 0)
    return false;
  char* end = nullptr;
  *pid = std::strtoul(text, &end, 10);
  return end == their_host && *pid != 0;
}

}  // namespace ravelog::native
