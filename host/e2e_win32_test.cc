// The program on Windows as a user meets it there: the built ravelog.exe run
// as a process on real files in a temporary folder; its exit code, console
// and output. The cases of the POSIX suite's opening and same-file tests,
// with Windows' own ways: attributes set on the files, devices, hard
// links, long paths and Unicode names. A stopped run is app/stop_test.cc's,
// and the refused inputs and outputs and the held output
// app/opening_test.cc's.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/e2e_support.h"
#include "host/host.h"
#include "host/parts_win32.h"
#include "host/errors_win32.h"
#include "host/names_win32.h"
#include "testing/json_reader.h"
#include "testing/log_model.h"

namespace ravelog {
namespace {

using e2e::after_banner;
using e2e::kWorkedLine;
using e2e::make_log;
using e2e::rec;
using e2e::run_in;
using e2e::summary;
using e2e::times;
using testing::file_exists;
using testing::make_folder;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::wstring wide(const std::string& text) {
  static wchar_t out[native::kWidePathChars];
  EXPECT_TRUE(native::utf8_to_wide(text.c_str(), out, native::kWidePathChars)) << text;
  return out;
}

// The long form of a whole path: \\?\ and backslashes only.
std::wstring long_form(const std::string& path) {
  std::wstring out = L"\\\\?\\" + wide(path);
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
}

// A log made under a plain name, then given its own (mklog takes ASCII paths).
void make_log_named(const TempDir& dir, const std::string& path, const std::string& description) {
  make_log(dir.file("MADE.TMP"), description);
  ASSERT_TRUE(MoveFileW(long_form(dir.file("MADE.TMP")).c_str(), long_form(path).c_str())) << path;
}

TEST(E2eWin32, TranslatesTheSampleAsTheModelSays) {
  TempDir dir;
  const std::string sample = read_file(RAVELOG_SOURCE_DIR "/sample/sample.txt");
  ASSERT_FALSE(sample.empty());
  make_log(dir.file("SAMPLE.LOG"), sample);
  auto model = testing::log_model(read_file(dir.file("SAMPLE.LOG")));
  ASSERT_EQ(model.exit_code, 0);
  auto r = run_in(dir, {"SAMPLE.LOG", "SAMPLE.OUT"});
  EXPECT_EQ(r.exit_code, 0);
  // Console and file as bytes: CR LF stays CR LF.
  EXPECT_EQ(r.out, testing::kBanner + model.console);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("SAMPLE.OUT")), model.output);
  EXPECT_EQ(model.output.find("\r\r"), std::string::npos);
}

TEST(E2eWin32, BadVersionsEndWithTheReport) {
  const struct {
    const char* name;
    std::string description;
    long junk;
  } cases[] = {
      {"bad version 7 after two valid records", rec(110) + rec(110) + rec(7) + rec(110) + rec(110), 0},
      {"bad first record", rec(99) + rec(110) + rec(110), 0},
      {"bytes before the first record", times(3, rec(110)), 5},
  };
  for (const auto& c : cases) {
    TempDir dir;
    make_log(dir.file("IN.LOG"), c.description, c.junk);
    auto model = testing::log_model(read_file(dir.file("IN.LOG")));
    auto r = run_in(dir, {"IN.LOG", "OUT.TXT"});
    EXPECT_EQ(r.exit_code, 4) << c.name;
    EXPECT_EQ(model.exit_code, 4) << c.name;
    EXPECT_EQ(after_banner(r), model.console) << c.name;
    EXPECT_EQ(read_file(dir.file("OUT.TXT")), model.output) << c.name;
  }
}

// A new output gets the name as typed, every letter in its case.
// (How names are found whatever their case is app/opening_test.cc's.)
TEST(E2eWin32, NamesReachTheFileSystemAsTyped) {
  TempDir dir;
  make_folder(dir.file("Logs"));
  const std::string input = "J\xc3\xb6rg \xe6\x97\xa5\xe5\xbf\x97.log";
  make_log_named(dir, dir.file(input), rec(110) + rec(110));
  auto r = run_in(dir, {input, "caf\xc3\xa9 \xce\xa9.txt", "ignored", "words"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(2));
  EXPECT_EQ(read_file(dir.file("caf\xc3\xa9 \xce\xa9.txt")), times(2, kWorkedLine));
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{input, "Logs", "caf\xc3\xa9 \xce\xa9.txt"}));
}

// True when the folder's file system hides a new file named with a leading
// full stop of its own accord (wine's does, as a Samba share may).
bool hides_dot_names(const std::string& folder) {
  const std::wstring probe = wide(folder + "\\.probe");
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  bool hidden = (GetFileAttributesW(probe.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
  DeleteFileW(probe.c_str());
  return hidden;
}

// Here hidden is an attribute: a name starting with a full stop is a name
// like any other, created and then appended to; where the file system makes
// such a file hidden, it is refused, the second time as the first.
TEST(E2eWin32, ANameStartingWithAFullStopIsHiddenOnlyWhereTheFileSystemSaysSo) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), rec(110));
  const bool hidden = hides_dot_names(dir.path());
  for (int run = 1; run <= 2; ++run) {
    auto r = run_in(dir, {"in.log", ".newhidden"});
    EXPECT_EQ(r.exit_code, hidden ? 2 : 0) << run;
    EXPECT_EQ(after_banner(r), hidden ? "Could not open/create log file: the name is a hidden file\r\n"
                                      : summary(1))
        << run;
  }
  if (hidden) {
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"IN.LOG"}));
  } else {
    EXPECT_EQ(read_file(dir.file(".NEWHIDDEN")), times(2, kWorkedLine));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".NEWHIDDEN", "IN.LOG"}));
  }
}

// A device named as the output is a stream, written as standard output is
// (NUL takes the lines and keeps none), and cannot be made anew.
TEST(E2eWin32, ADeviceAsTheOutputIsWrittenAsAStream) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), times(2, rec(110)));
  for (const char* name : {"NUL", "nul.txt"}) {
    auto r = run_in(dir, {"IN.LOG", name});
    EXPECT_EQ(r.exit_code, 0) << name;
    EXPECT_EQ(after_banner(r), summary(2)) << name;
  }
  auto r = run_in(dir, {"--replace", "IN.LOG", "NUL"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(after_banner(r),
            "Could not open/create log file: it is a stream, which --replace cannot make anew\r\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"IN.LOG"});
}

TEST(E2eWin32, PathsLongerThanMaxPathWork) {
  TempDir dir;
  std::string relative;
  std::string folder = dir.path();
  for (int i = 0; i < 5; ++i) {
    std::string part = std::string(60, static_cast<char>('a' + i));
    relative += part + "\\";
    folder += "\\" + part;
    ASSERT_TRUE(CreateDirectoryW(long_form(folder).c_str(), nullptr));
  }
  ASSERT_GT(folder.size(), std::size_t{MAX_PATH});
  make_log_named(dir, folder + "\\IN.LOG", rec(110));
  auto r = run_in(dir, {relative + "in.log", relative + "out.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r), summary(1));
  EXPECT_EQ(read_file("\\\\?\\" + folder + "\\out.txt"), kWorkedLine);
}

// A reader of standard output that goes away as a named pipe's server does,
// by disconnecting it, leaves the writer ERROR_PIPE_NOT_CONNECTED, as wine
// leaves a program whose POSIX pipe lost its reader (`| head -c 100` in a
// shell): the run ends as for any reader gone, quietly, with exit code 141
// and the report telling that end.
TEST(E2eWin32, AReaderThatDisconnectsIsAReaderGone) {
  TempDir dir;
  make_log(dir.file("IN.LOG"), "generate 20000 5\n");
  ASSERT_EQ(run_in(dir, {"IN.LOG", "FULL"}).exit_code, 0);
  const std::string full = read_file(dir.file("FULL"));
  auto r = run_in(dir, {"--report=R.JSON", "IN.LOG", "-"},
                  {.out_take = 100, .out_disconnect = true, .kill_after_seconds = 60});
  EXPECT_EQ(r.exit_code, 141);
  EXPECT_EQ(r.err, testing::kBanner);
  ASSERT_GE(r.out.size(), 100u);
  EXPECT_EQ(full.substr(0, r.out.size()), r.out);
  testing::JsonValue report;
  std::string error;
  ASSERT_TRUE(testing::json_read(read_file(dir.file("R.JSON")), &report, &error)) << error;
  EXPECT_EQ(report["end"].text, "reader_gone");
  EXPECT_EQ(report["exit_code"].number, 141);
}

// On standard error when a word may make standard output carry data, as
// the words cannot be read as options then.
TEST(E2eWin32, ACommandLineTooLongIsRefusedBeforeAnything) {
  const std::string refusal = "The command line is too long (at most 8191 characters)\r\n";
  for (const char* data : {"", "-", "--report=-"}) {
    TempDir dir;
    std::vector<std::string> words = {std::string(5000, 'a'), std::string(5000, 'b')};
    if (data[0] != '\0') words.push_back(data);
    auto r = run_in(dir, words);
    EXPECT_EQ(r.exit_code, 1) << data;
    EXPECT_EQ(r.out, data[0] == '\0' ? refusal : "") << data;
    EXPECT_EQ(r.err, data[0] == '\0' ? "" : refusal) << data;
    EXPECT_TRUE(names_in(dir.path()).empty()) << data;
  }
}

}  // namespace
}  // namespace ravelog
