// The UTF-8, JSON Lines and CSV forms of a record, made a second, plain way
// from the model's fields: code page 437 read from a string of its
// characters, escapes and quotes by the rules of RFC 8259 and RFC 4180
// written out one by one, the calendar by the standard library's. Shares no code with the
// program; tests and fuzz targets hold the line builders against it.
#pragma once

#include <string>

#include "testing/log_model.h"

namespace ravelog::testing {

// The UTF-8 of one code page 437 byte.
std::string model_utf8(unsigned char byte);

// "1996-03-14T09:05:07", or "" when the numbers make no real moment.
std::string model_time(const ModelRecord& r);

// The text line of r with every byte in UTF-8 and LF for its CR LF.
std::string model_utf8_line(const ModelRecord& r);
std::string model_jsonl(const ModelRecord& r);
std::string model_csv(const ModelRecord& r);
extern const char kModelCsvHeader[];

// The run of a model of log (log_model and the others) with its lines in
// the form ("text", "utf8", "jsonl" or "csv"): the line of each of its
// records in the form, in its order (no CSV header); its console and exit
// code as they are.
ModelOutcome model_in_form(ModelOutcome run, const std::string& log, const std::string& format,
                           const std::string& key = "K Tumbleweed Harbour Engine");

// A plain translation of log in the form: the lines of the records from the
// end down to the first bad version, as log_model walks; the console and
// exit code are log_model's.
ModelOutcome log_model_formatted(const std::string& log, const std::string& format,
                                 const std::string& key = "K Tumbleweed Harbour Engine");

}  // namespace ravelog::testing
