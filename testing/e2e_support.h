// Shared by the end-to-end tests of the translation: logs made with the
// project's fixture writer from a text description, and runs of the built
// program in a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "testing/run_process.h"

namespace ravelog::e2e {

// Writes the log described by description (mklog's format) to path.
void make_log(const std::string& path, const std::string& description, long junk = 0);

// One record line of a description.
std::string rec(int version, const std::string& short_text = "NODE01",
                const std::string& medium = "Disk check",
                const std::string& long_text = "Backup finished without errors",
                const std::string& date = "1996-03-14", const std::string& time = "09:05:07");

// The line that rec's defaults give, CR LF included.
extern const std::string kWorkedLine;

// Runs ravelog with the words in dir.
testing::RunResult run_in(const testing::TempDir& dir, const std::vector<std::string>& words,
                          testing::RunOptions options = {});

// What a run prints after the banner; fails the test when the banner is missing.
std::string after_banner(const testing::RunResult& r);

// The summary line for count records: "Records (Messages) processed: ",
// the count in six places, CR LF.
std::string summary(long count);

// The lines of text, each with its line end (the last one without, when
// text does not end in one).
std::vector<std::string> lines_of(const std::string& text);

// n copies of text.
std::string times(int n, const std::string& text);

}  // namespace ravelog::e2e
