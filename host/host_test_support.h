// What the host's tests share on either platform: the real host and small
// wrappers of its requests that hand back what a test compares. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "testing/run_process.h"

namespace ravelog {

inline const Host& h() { return host_native(); }

inline FileHandle open_file(const std::string& name, std::uint8_t mode, std::uint16_t* code = nullptr) {
  FileHandle handle = 99;
  std::uint16_t c = h().open(name.c_str(), mode, &handle);
  if (code != nullptr) *code = c;
  return handle;
}

inline std::uint16_t open_code(const std::string& name, std::uint8_t mode) {
  std::uint16_t code = 0;
  FileHandle handle = open_file(name, mode, &code);
  if (handle >= 0) h().close(handle);
  return code;
}

inline std::string read_all(FileHandle handle, std::uint32_t count = 64) {
  char buf[64];
  std::uint32_t got = 99;
  EXPECT_EQ(h().read(handle, buf, count, &got), 0);
  return std::string(buf, got);
}

inline FilePos seek(FileHandle handle, FilePos offset, std::uint8_t origin) {
  FilePos position = 12345;
  EXPECT_EQ(h().seek(handle, offset, origin, &position), 0);
  return position;
}

}  // namespace ravelog
