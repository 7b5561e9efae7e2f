// The program's settings: the key of the log's two scrambled text fields and
// the scrambler's default key, read once at start-up from the environment.
// A key is never printed, logged or written anywhere.
#pragma once

#include "app/log_record.h"

namespace ravelog {

// The key of the two scrambled fields, in writable storage for the whole run
// (the scrambler marks and unmarks it), set by settings_load: the default
// key unless the setting gives another.
extern char scramble_key[kScrambleKeyChars + 1];

// Reads and checks both settings and installs the keys. Returns null when
// both are usable, else a message that names the faulty setting (never its
// value).
const char* settings_load();

}  // namespace ravelog
