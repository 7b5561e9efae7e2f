// Whether the directory search fills its result's time and date. They are
// the entry's modification time as local time, which on POSIX costs a read
// of the time zone; a caller that reads only the attributes and the name
// does without them. On at start.
#pragma once

namespace ravelog {

// From now on, true: a search writes the found entry's time and date; false:
// it leaves them at their lowest, 1 January 1980, 00:00:00. Cannot fail.
void host_search_moments(bool wanted);

}  // namespace ravelog
