#include "app/settings.h"

namespace ravelog {

const char* settings_load() { return nullptr; }

}  // namespace ravelog
