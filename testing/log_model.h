// A second, deliberately plain model of what a translation gives, written
// from the record format alone and sharing no code with the program: the
// walk over the 331-byte windows from the end of the log, the lines, the
// console after the banner and the exit code. Tests and fuzz targets hold
// the program against it.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace ravelog::testing {

struct ModelOutcome {
  std::string output;   // the lines appended to the output
  std::string console;  // what the console shows after the banner
  int exit_code;        // 0 or 4
  std::vector<long long> offsets;  // the records of output's lines, in its order
};

// The fields of the record at offset in log, as its text line shows them:
// the numbers as stored (year, month, day unsigned, the others signed) and
// the texts up to their first NUL, the scrambled two restored.
struct ModelRecord {
  long long offset;
  int version, year, month, day, hour, minute, second;
  std::string short_text, medium_text, long_text;
};
ModelRecord model_record(const std::string& log, long long offset,
                         const std::string& key = "K Tumbleweed Harbour Engine");

// The text line of r, CR LF included.
std::string model_line(const ModelRecord& r);

// What translating log with the 27-character key gives.
ModelOutcome log_model(const std::string& log,
                       const std::string& key = "K Tumbleweed Harbour Engine");

// The same with --resync: a window whose version is bad, or that holds a
// byte of `unreadable`, is skipped instead of ending the run, and the scan
// goes on at the next place where whole records start again (the plain
// rule, byte by byte). The console shows each skipped range and the count;
// the exit code is 4 when anything was skipped, else 0.
ModelOutcome log_model_resync(const std::string& log, const std::set<long long>& unreadable = {},
                              const std::string& key = "K Tumbleweed Harbour Engine");

// What a run asks of the records: their order, a window of moments (both
// ends included, as YYYYMMDDhhmmss; a record whose fields make no real
// moment is in no window) and the newest N of those (-1: all).
struct ModelSelection {
  bool oldest_first = false;
  bool window = false;
  long long since = 0, until = 0;
  long long newest = -1;
};

// What translating log gives with that selection: the lines of the records
// it takes, newest first or oldest first, and the console as the plain run
// shows it, the count being the lines written; at the N newest the run ends
// as at the start of the log.
ModelOutcome log_model_selected(const std::string& log, const ModelSelection& selection,
                                const std::string& key = "K Tumbleweed Harbour Engine");

// The console line of the skipped bytes [first, end).
std::string skipped_line(long long first, long long end);

}  // namespace ravelog::testing
