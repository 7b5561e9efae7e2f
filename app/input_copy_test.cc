// A log that comes through standard input as "-", a pipe or a file given
// with `<`: the run the same as the named file's, on every host, and the
// copy in the temporary folder gone afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::RunOptions;
using testing::TempDir;

// More than one piece of the copy (256 KiB) and a damaged spot, so --resync
// has a skip to tell and a plain run ends at a bad version.
const char kLog[] = "generate 2500 11\nrandom 700 5\ngenerate 2500 12\n";

// The folder the copy is made in, inside the test's folder, so what it
// leaves behind can be seen.
std::string temp_setting(const TempDir& dir) {
#ifdef _WIN32
  return "TMP=" + dir.file("tmp");
#else
  return "TMPDIR=" + dir.file("tmp");
#endif
}

// The same run over the named file and over the bytes given each way as
// "-": the output and the console byte for byte, and the exit code, in
// every form, plain and with --resync, into a file and into standard
// output (where the console goes to standard error).
TEST(InputCopy, StandardInputGivesTheRunOfTheNamedFile) {
  TempDir dir;
  testing::make_folder(dir.file("tmp"));
  e2e::make_log(dir.file("IN.LOG"), kLog);
  const std::string bytes = read_file(dir.file("IN.LOG"));
  for (const char* form : {"--format=text", "--format=jsonl", "--format=csv"}) {
    for (bool resync : {false, true}) {
      for (bool to_standard : {false, true}) {
        std::vector<std::string> words = {form, "IN.LOG", to_standard ? "-" : "FILE.TXT"};
        if (resync) words.insert(words.begin(), "--resync");
        auto want = e2e::run_in(dir, words);
        ASSERT_EQ(want.exit_code, 4);  // plain: the noise's bad version; --resync: its skip
        const std::string want_out = to_standard ? want.out : read_file(dir.file("FILE.TXT"));
        ASSERT_FALSE(want_out.empty());
        struct Way {
          const char* name;
          RunOptions options;
        };
        const Way ways[] = {
            {"pipe", {.env = {temp_setting(dir)}, .in_pipe = true, .in_bytes = bytes}},
            {"file", {.env = {temp_setting(dir)}, .in_file = dir.file("IN.LOG")}},
        };
        for (const Way& way : ways) {
          const std::string name = std::string(form) + (resync ? " --resync " : " ") +
                                   (to_standard ? "into - " : "into a file ") + way.name;
          std::remove(dir.file("OUT.TXT").c_str());
          words[words.size() - 2] = "-";
          words.back() = to_standard ? "-" : "OUT.TXT";
          auto r = e2e::run_in(dir, words, way.options);
          EXPECT_EQ(r.exit_code, want.exit_code) << name;
          EXPECT_EQ(r.err, want.err) << name;
          if (to_standard) {
            EXPECT_TRUE(r.out == want.out) << name;
          } else {
            EXPECT_EQ(r.out, want.out) << name;
            EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == want_out) << name;
          }
          words[words.size() - 2] = "IN.LOG";
          words.back() = to_standard ? "-" : "FILE.TXT";
        }
        std::remove(dir.file("FILE.TXT").c_str());
      }
    }
  }
  EXPECT_TRUE(testing::names_in(dir.file("tmp")).empty());
}

}  // namespace
}  // namespace ravelog
