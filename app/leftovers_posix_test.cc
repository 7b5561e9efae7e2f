// Nothing left behind: the files a run makes for itself (--replace's new
// file, the report's file and its ranges file) are gone at every end, and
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

// The names in dir that a run made for itself: those ending in .tmp or
// .ranges.
std::vector<std::string> runs_files(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : testing::names_in(dir.path())) {
    for (const std::string end : {".tmp", ".ranges"}) {
      if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
        found.push_back(name);
    }
  }
  return found;
}

// More skipped ranges than a report holds in memory, so it makes its
// ranges file too.
std::string damaged_log() { return e2e::times(4100, "junk 01\n" + e2e::times(2, e2e::rec(110))); }

// A run killed outright (the substitute kills it at its first write, the
// first block of lines) leaves its new files, each named for its process
// and this machine; the next run that makes files beside the same name
// removes them, and ends as it would have.
TEST(LeftoversPosix, AKilledRunsFilesAreRemovedByTheNextRun) {
  const std::string here = testing::machine_name();
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> left;  // the name parts after PID@HOST
  } cases[] = {
      {"--replace", {"--replace", "IN.LOG", "OUT.TXT"}, {".tmp"}},
      {"--report", {"--resync", "--report=R.JSON", "IN.LOG", "OUT.TXT"}, {".ranges", ".tmp"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), damaged_log());
    testing::write_file(dir.file("OUT.TXT"), "");
    auto killed = testing::run_program(testing::ravelog_fault_path(), c.words,
                                       {.env = {"RAVELOG_FAULTS=kill_at_write=1"},
                                        .cwd = dir.path()});
    EXPECT_EQ(killed.signal, SIGKILL) << c.name;
    const std::vector<std::string> left = runs_files(dir);
    ASSERT_EQ(left.size(), c.left.size()) << c.name;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const std::string base = c.words[1] == "--report=R.JSON" ? "R.JSON." : "OUT.TXT.";
      EXPECT_EQ(left[i].substr(0, base.size()), base) << c.name;
      EXPECT_NE(left[i].find("@" + here + c.left[i]), std::string::npos) << c.name << left[i];
    }
    auto next = e2e::run_in(dir, c.words);
    EXPECT_EQ(next.exit_code, 4) << c.name;  // the damage: a bad version, or bytes skipped
    EXPECT_TRUE(runs_files(dir).empty()) << c.name;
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
    if (!f.removed) EXPECT_EQ(testing::read_file(dir.file(f.name)), "theirs\n") << f.name;
  }
  EXPECT_EQ(testing::read_file(dir.file("OUT.TXT")), e2e::kWorkedLine);
}

}  // namespace
}  // namespace ravelog
