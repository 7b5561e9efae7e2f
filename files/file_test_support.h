// What the file services' tests share: a fixture with a temporary folder,
// the handles a test opened (closed after it) and the substitute host when
// a test installs one; and a critical-error hook that records its calls and
// answers from a list. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/file_ops.h"
#include "testing/host_fault.h"
#include "testing/run_process.h"

namespace ravelog {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { file_error_state_reset(); }
  void TearDown() override {
    fault_host_remove();
    for (FileHandle h : opened) file_close(h);
    file_error_state_reset();
  }
  // Puts the substitute host in force with the plan the text describes.
  void install(const char* plan_text) {
    FaultPlan plan;
    ASSERT_TRUE(fault_plan_from_text(plan_text, &plan)) << plan_text;
    fault_host_install(plan);
  }
  FileHandle open(const std::string& name, std::uint16_t mode = 0x42) {
    FileHandle h = file_open(dir.file(name).c_str(), mode);
    if (h != -1) opened.push_back(h);
    return h;
  }
  // Writes bytes to the file name, then opens it.
  FileHandle with(const std::string& name, const std::string& bytes, std::uint16_t mode = 0x42) {
    testing::write_file(dir.file(name), bytes);
    return open(name, mode);
  }
  std::string path(const std::string& name) const { return dir.file(name); }
  testing::TempDir dir;
  std::vector<FileHandle> opened;
};

// The hook's calls, what it answers (taken from the front, then 0), and what
// it does before it answers.
struct HookRecorder {
  struct Call {
    std::int16_t kind, code;
    std::string name;
  };
  std::vector<Call> calls;
  std::vector<std::int16_t> answers;
  std::function<void()> before_answer;
};

inline HookRecorder hook_recorder;

inline std::int16_t recording_hook(std::int16_t kind, std::int16_t code, const char* name) {
  HookRecorder& r = hook_recorder;
  r.calls.push_back({kind, code, name});
  if (r.before_answer) r.before_answer();
  if (r.answers.empty()) return 0;
  std::int16_t a = r.answers.front();
  r.answers.erase(r.answers.begin());
  return a;
}

}  // namespace ravelog
