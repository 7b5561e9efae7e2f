// Nothing left behind: the files a run makes for itself (a piped input's
// copy, --replace's new file, the report's file and its ranges file) are
// gone at every end, also where an open file's name cannot be removed, and
// those a run killed outright left are removed by the next run of this
// machine, which tells them by their names (PID@HOST); nobody else's file
// is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::TempDir;

// More skipped ranges than a report holds in memory, so it makes its
// ranges file too.
std::string damaged_log() { return e2e::times(4100, "junk 01\n" + e2e::times(2, e2e::rec(110))); }

// The names in folder that a run made for itself: those ending in .tmp
// or .ranges.
std::vector<std::string> runs_files(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : testing::names_in(folder)) {
    for (const std::string end : {".tmp", ".ranges"}) {
      if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
        found.push_back(name);
    }
  }
  return found;
}

// A run killed outright (the substitute kills it at its first write: the
// first block of lines, or the first piece of a piped input's copy) leaves
// its files, each named for its process and this machine: --replace's new
// file, the report's two, and a copy made with a name (where no file can be
// made without one and an open file keeps its name). The next run that
// makes such a file there removes them, and ends as it would have.
TEST(LeftoversPosix, AKilledRunsFilesAreRemovedByTheNextRun) {
  const std::string here = testing::machine_name();
  const std::string named_copy = "no_tmpfile=1,no_open_remove=1,";
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::string faults;
    const char* folder;  // where the files are left
    std::string base;    // their names' start, before PID@HOST
    std::vector<std::string> left;  // their names' ends, after PID@HOST
  } cases[] = {
      {"--replace", {"--replace", "IN.LOG", "OUT.TXT"}, "", "", "OUT.TXT.", {".tmp"}},
      {"--report", {"--resync", "--report=R.JSON", "IN.LOG", "OUT.TXT"}, "", "", "R.JSON.",
       {".ranges", ".tmp"}},
      {"a piped input's named copy", {"-", "OUT.TXT"}, named_copy, "tmp", "ravelog.", {".tmp"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::make_folder(dir.file("tmp"));
    e2e::make_log(dir.file("IN.LOG"), damaged_log());
    testing::write_file(dir.file("OUT.TXT"), "");
    testing::RunOptions options{.env = {"TMPDIR=" + dir.file("tmp")}, .cwd = dir.path()};
    if (c.words[0] == "-") {
      options.in_pipe = true;
      options.in_bytes = testing::read_file(dir.file("IN.LOG"));
    }
    testing::RunOptions killing = options;
    killing.env.push_back("RAVELOG_FAULTS=" + c.faults + "kill_at_write=1");
    auto killed = testing::run_program(testing::ravelog_fault_path(), c.words, killing);
    EXPECT_EQ(killed.signal, SIGKILL) << c.name;
    const std::string folder = c.folder[0] == '\0' ? dir.path() : dir.file(c.folder);
    const std::vector<std::string> left = runs_files(folder);
    ASSERT_EQ(left.size(), c.left.size()) << c.name;
    for (std::size_t i = 0; i < left.size(); ++i) {
      EXPECT_EQ(left[i].substr(0, c.base.size()), c.base) << c.name;
      EXPECT_NE(left[i].find("@" + here + c.left[i]), std::string::npos) << c.name << left[i];
    }
    options.env.push_back("RAVELOG_FAULTS=" + c.faults);
    auto next = testing::run_program(testing::ravelog_fault_path(), c.words, options);
    EXPECT_EQ(next.exit_code, 4) << c.name;  // the damage: a bad version, or bytes skipped
    EXPECT_TRUE(runs_files(folder).empty()) << c.name;
  }
}

// Where an open file's name cannot be removed and no file can be made
// without a name (the substitute stands for such a file system), a piped
// input's copy (a named one in the temporary folder), --replace's new file
// (and the output it made) and the report's files are removed once closed,
// at every end: the log's start, a bad version, a failed read, a full disk,
// a stop, no room for the copy, a new file put in the output's place.
TEST(LeftoversPosix, NothingStaysWhereAnOpenFileKeepsItsName) {
  const std::string sound = "generate 4000 1\n";
  const std::string bad = "generate 5 1\n" + e2e::rec(7) + "generate 5 2\n";
  const std::vector<std::string> piped = {"-", "OUT.TXT"};
  const std::vector<std::string> replace = {"--replace", "IN.LOG", "OUT.TXT"};
  const std::vector<std::string> report = {"--resync", "--report=R.JSON", "IN.LOG", "OUT.TXT"};
  const std::string stop = ",interrupt_signal=15,interrupt_at_read=1";
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::string log;
    std::string faults;
    bool output_there;  // OUT.TXT exists before the run
    int exit_code;      // -1: stopped by SIGTERM
  } cases[] = {
      {"a pipe, the log's start", piped, sound, "", true, 0},
      {"a pipe, a bad version", piped, bad, "", true, 4},
      {"a pipe, a failed read", piped, sound, ",read_fail_at=1000000", true, 3},
      {"a pipe, a full disk", piped, sound, ",disk_bytes=1329000", true, 2},
      {"a pipe, a stop", piped, sound, stop, true, -1},
      {"a pipe, no room for the copy", piped, sound, ",disk_bytes=300000", true, 3},
      {"--replace, the log's start", replace, sound, "", true, 0},
      {"--replace, a stop", replace, sound, stop, true, -1},
      {"--replace, a failed read", replace, sound, ",read_fail_at=1000000", true, 3},
      {"--replace of a new output, a failed read", replace, sound, ",read_fail_at=1000000", false,
       3},
      {"--report, more ranges than it holds", report, damaged_log(), "", true, 4},
      {"--report, a stop", report, damaged_log(), ",interrupt_signal=15", true, -1},
      {"a pipe, a stop while copying", piped, sound, ",interrupt_signal=15", true, -1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::make_folder(dir.file("tmp"));
    e2e::make_log(dir.file("IN.LOG"), c.log);
    if (c.output_there) testing::write_file(dir.file("OUT.TXT"), "");
    testing::RunOptions options{
        .env = {"TMPDIR=" + dir.file("tmp"),
                "RAVELOG_FAULTS=no_tmpfile=1,no_open_remove=1" + c.faults},
        .cwd = dir.path()};
    if (c.words[0] == "-") {
      options.in_pipe = true;
      options.in_bytes = testing::read_file(dir.file("IN.LOG"));
    }
    auto r = testing::run_program(testing::ravelog_fault_path(), c.words, options);
    if (c.exit_code < 0) {
      EXPECT_EQ(r.signal, SIGTERM) << c.name;
    } else {
      EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.out;
    }
    EXPECT_TRUE(testing::names_in(dir.file("tmp")).empty()) << c.name;
    EXPECT_TRUE(runs_files(dir.path()).empty()) << c.name;
    EXPECT_EQ(testing::file_exists(dir.file("OUT.TXT")), c.output_there) << c.name;
  }
}

// Only a file that is provably a killed run's of this machine is removed:
// its name a run's (NAME.PID@HOST and the suffix), HOST this machine and
// PID no process. A live process's, another machine's, an older run's
// (NAME.PID.tmp, which does not say its machine) and any other name stay.
TEST(LeftoversPosix, OnlyTheFilesOfGoneRunsOfThisMachineAreRemoved) {
  const std::string here = testing::machine_name();
  const std::string live = std::to_string(::getpid());
  const struct {
    std::string name;
    bool removed;
  } files[] = {
      {"OUT.TXT.999999999@" + here + ".tmp", true},
      {"out.txt.999999998@" + here + ".tmp", true},  // typed otherwise: found as the output is
      {"R.JSON.999999999@" + here + ".tmp", true},
      {"R.JSON.999999999@" + here + ".ranges", true},
      {"OUT.TXT." + live + "@" + here + ".tmp", false},
      {"R.JSON." + live + "@" + here + ".ranges", false},
      {"OUT.TXT.999999999@elsewhere.example.tmp", false},
      {"OUT.TXT.999999999@_.tmp", false},
      {"OUT.TXT.999999999.tmp", false},
      {"OUT.TXT.backup@" + here + ".tmp", false},
      {"OUT.TXT.999999999@" + here + ".TMP", false},
      {"OUT.TXT.999999999@" + here + ".tmp.old", false},
      {"R.JSON.999999999@" + here + ".json", false},
      {"IN.LOG.999999999@" + here + ".tmp", false},
  };
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), e2e::rec(110));
  for (const auto& f : files) testing::write_file(dir.file(f.name), "theirs\n");
  auto r = e2e::run_in(dir, {"--replace", "--report=R.JSON", "IN.LOG", "OUT.TXT"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const auto& f : files) {
    EXPECT_EQ(testing::file_exists(dir.file(f.name)), !f.removed) << f.name;
    if (!f.removed) {
      EXPECT_EQ(testing::read_file(dir.file(f.name)), "theirs\n") << f.name;
    }
  }
  EXPECT_EQ(testing::read_file(dir.file("OUT.TXT")), e2e::kWorkedLine);
}

}  // namespace
}  // namespace ravelog
