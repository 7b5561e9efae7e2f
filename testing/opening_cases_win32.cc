/*
 * Makes the Windows rows from file attributes and reserved device names, and holds a file through
 * the native host. A row only carries its make function; the folder is filled when a test calls
 * that with its TempDir.
 */
#include "testing/opening_cases.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "host/host.h"
#include "testing/e2e_support.h"

namespace ravelog::testing {
namespace {

// The path is UTF-8 and is widened for the W call, its final NUL included. A failure throws, so no
// case runs on a file without its attribute.
void set_attributes(const std::string& path, DWORD attributes) {
  wchar_t wide[MAX_PATH * 2];
  if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH * 2) == 0 ||
      !SetFileAttributesW(wide, attributes))
    throw std::runtime_error("set_attributes " + path);
}

void log_with(const TempDir& d, DWORD attributes) {
  e2e::make_log(d.file("IN.LOG"), e2e::rec(110));
  set_attributes(d.file("IN.LOG"), attributes);
}

void kept_with(const TempDir& d, DWORD attributes) {
  write_file(d.file("OUT.TXT"), "kept");
  set_attributes(d.file("OUT.TXT"), attributes);
}

}  // namespace

std::vector<OpeningCase> platform_inputs_refused() {
  // The lambdas capture nothing, as make is a plain function pointer. LOGS is made so that a
  // missing folder cannot be the reason for refusing aux.txt.
  return {
      {"hidden", [](const TempDir& d) { log_with(d, FILE_ATTRIBUTE_HIDDEN); }, "in.log", nullptr},
      {"system", [](const TempDir& d) { log_with(d, FILE_ATTRIBUTE_SYSTEM); }, "in.log", nullptr},
      {"NUL", [](const TempDir&) {}, "NUL", nullptr},
      {"nul.log", [](const TempDir&) {}, "nul.log", nullptr},
      {"CON", [](const TempDir&) {}, "CON", nullptr},
      {"com1", [](const TempDir&) {}, "com1", nullptr},
      {"a device in a folder", [](const TempDir& d) { make_folder(d.file("LOGS")); },
       "logs\\aux.txt", nullptr},
  };
}

std::vector<OpeningCase> platform_outputs_refused() {
  return {
      {"hidden", [](const TempDir& d) { kept_with(d, FILE_ATTRIBUTE_HIDDEN); }, "out.txt",
       "Could not open/create log file: the name is a hidden file\r\n"},
      {"system", [](const TempDir& d) { kept_with(d, FILE_ATTRIBUTE_SYSTEM); }, "out.txt", nullptr},
  };
}

// Uses host_native, so a fault plan in force does not reach the hold. The lock lasts until
// release_file closes the handle.
FileHold hold_file(const std::string& path) {
  const Host& host = host_native();
  FileHandle held = -1;
  EXPECT_EQ(host.open(path.c_str(), 0x42, &held), 0) << path;
  EXPECT_EQ(host.lock(held), 0) << "could not hold " << path;
  return {held, -1};
}

void release_file(FileHold* hold) {
  if (hold->holder < 0) return;
  EXPECT_EQ(host_native().close(static_cast<FileHandle>(hold->holder)), 0);
  // Makes a second release do nothing.
  hold->holder = -1;
}

}  // namespace ravelog::testing
