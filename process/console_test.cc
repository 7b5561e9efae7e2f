/*
 * Console calls run against a native host with two operations replaced: written collects the bytes
 * sent to standard output, and bells counts the rings. Both are cleared before a test, and the
 * previous host returns after it. Messages must still be set to standard output, since writes to
 * standard error are not collected.
 */
#include "process/console.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"

namespace ravelog {
namespace {

std::string written;
int bells = 0;

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = host_native();
    fake.con_write = [](const char* bytes, std::size_t n) { written.append(bytes, n); };
    fake.bell = [] { ++bells; };
    previous = host_install(&fake);
    written.clear();
    bells = 0;
  }
  void TearDown() override { host_install(previous); }
  Host fake{};
  const Host* previous = nullptr;
};

TEST_F(Console, WritesTextsByteForByte) {
  const struct {
    void (*call)();
    std::string bytes;
  } cases[] = {
      {[] { con_write_line(""); }, "\r\n"},
      {[] { con_write_line(nullptr); }, "(NULL)\r\n"},
      {[] { con_write(nullptr); }, "(NULL)"},
      {[] { con_write(""); }, ""},
      {[] { con_write("a\r\nb\x82\xff"); }, "a\r\nb\x82\xff"},
      {[] { con_write_all({"one", "", "three", nullptr}); }, "onethree"},
      {[] { con_write_all({nullptr, "never"}); }, ""},
      {[] { con_write_all({"a", nullptr, "never"}); }, "a"},
  };
  for (const auto& c : cases) {
    // Cleared per case, so each one is compared with its own bytes only.
    written.clear();
    c.call();
    EXPECT_EQ(written, c.bytes);
  }
  // None of the texts above may ring the bell.
  EXPECT_EQ(bells, 0);
}

TEST_F(Console, BellRingsCountTimesOnTheTerminalOnly) {
  con_bell(0);
  // A negative count must end the loop before its first turn.
  con_bell(-5);
  EXPECT_EQ(bells, 0);
  con_bell(3);
  EXPECT_EQ(bells, 3);
  EXPECT_EQ(written, "");
}

}  // namespace
}  // namespace ravelog
