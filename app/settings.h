// The program's settings: the key of the log's two scrambled text fields and
// the scrambler's default key, read once at start-up from the environment.
// A key is never printed, logged or written anywhere.
#pragma once

namespace ravelog {

// Reads and checks both settings and installs the keys. Returns null when
// both are usable, else a message that names the faulty setting (never its
// value).
const char* settings_load();

}  // namespace ravelog
