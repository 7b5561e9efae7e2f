/*
 * Decodes a record's date and time into one sortable number.
 */
#include "app/record_select.h"

#include "app/log_record.h"
#include "app/record_moment.h"

namespace ravelog {

std::int64_t record_moment_key(const unsigned char* record) {
  RecordNumbers n = record_numbers(record);
  // Real keys start at 101000000 (year 0, January 1), so -1 cannot clash.
  if (!record_is_moment(n)) return -1;
  return moment_key(record_moment_parts(n));
}

}  // namespace ravelog
