// The moment a record's numbers make, as the JSON and CSV lines show it:
// whether they make a real one by the calendar and the clock, and its text.
// No state.
#pragma once

#include "app/log_record.h"

namespace ravelog {

// True when the numbers make a moment: year 0 to 9999, month 1 to 12, a day
// that month has in that year by the Gregorian rule, hour 0 to 23, minute and
// second 0 to 59.
bool record_is_moment(const RecordNumbers& n);

// The moment as "YYYY-MM-DDTHH:MM:SS", 19 bytes at to (no NUL), for numbers
// that make one; returns the end.
char* record_moment(const RecordNumbers& n, char* to);

}  // namespace ravelog
