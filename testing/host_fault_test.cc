// The substitute host: its plan from a text, and what it changes.
#include "testing/host_fault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/run_process.h"

namespace ravelog {
namespace {

TEST(HostFault, FromText) {
  const struct {
    const char* text;
    bool ok;
    FaultPlan plan;
  } cases[] = {
      {"", true, {}},
      {"read_fail_at=664,disk_bytes=1000,dos_major=2", true, {2, 1000, 0, 664, 0, -1}},
      {"read_fail_nth=3,write_fail_nth=4,write_fail_at=0,", true, {0, -1, 3, -1, 4, 0}},
      {"disk_bytes=0", true, {0, 0, 0, -1, 0, -1}},
      {"dos_major=256", false, {}},
      {"dos_major=", false, {}},
      {"dos_major=2x", false, {}},
      {"dos_major", false, {}},
      {"colour=2", false, {}},
      {"dos_major=2,,disk_bytes=1", false, {}},
      {"Dos_Major=2", false, {}},
  };
  for (const auto& c : cases) {
    FaultPlan plan;
    plan.disk_bytes = 42;
    EXPECT_EQ(fault_plan_from_text(c.text, &plan), c.ok) << c.text;
    EXPECT_EQ(plan.dos_major, c.plan.dos_major) << c.text;
    EXPECT_EQ(plan.disk_bytes, c.plan.disk_bytes) << c.text;
    EXPECT_EQ(plan.read_fail_nth, c.plan.read_fail_nth) << c.text;
    EXPECT_EQ(plan.read_fail_at, c.plan.read_fail_at) << c.text;
    EXPECT_EQ(plan.write_fail_nth, c.plan.write_fail_nth) << c.text;
    EXPECT_EQ(plan.write_fail_at, c.plan.write_fail_at) << c.text;
  }
}

TEST(HostFault, InstallsAndRemovesAndLeavesTheRestToTheRealHost) {
  const Host* start = &host();
  FaultPlan plan;
  plan.dos_major = 2;
  fault_host_install(plan);
  EXPECT_NE(&host(), start);
  EXPECT_EQ(host().version().major, 2);
  EXPECT_EQ(host().con_write, host_native().con_write);
  fault_host_install(FaultPlan{});  // a second install replaces the plan only
  EXPECT_EQ(host().version().major, host_native().version().major);
  EXPECT_EQ(fault_host_counts().version, 1);
  fault_host_remove();
  EXPECT_EQ(&host(), start);
  fault_host_remove();
  EXPECT_EQ(&host(), start);
}

TEST(HostFault, InjectedFailureIsTheLastUntilTheRealHostFails) {
  ravelog::testing::TempDir dir;
  ravelog::testing::write_file(dir.file("A"), "abcdef");
  FaultPlan plan;
  plan.read_fail_at = 4;
  fault_host_install(plan);
  FileHandle h = -1;
  ASSERT_EQ(host().open(dir.file("A").c_str(), 0, &h), 0);
  char buf[8];
  std::uint32_t got = 0;
  EXPECT_EQ(host().read(h, buf, 4, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(host().read(h, buf, 1, &got), kErrReadFault);
  EXPECT_EQ(got, 0u);
  ExtendedError e = host().extended_error();
  EXPECT_EQ(e.code, kErrReadFault);
  EXPECT_EQ(e.error_class, 11);
  EXPECT_EQ(host().close(-1), kErrBadHandle);
  EXPECT_EQ(host().extended_error().code, kErrBadHandle);
  host().close(h);
  fault_host_remove();
}

// A bad spot of bytes 4 and 5: what reads in front of it, over it, on it and
// after it hand over, in either of the two ways a read can meet it.
TEST(HostFault, BadBytesAsTheHostOrTheSystemCallReportsThem) {
  ravelog::testing::TempDir dir;
  ravelog::testing::write_file(dir.file("A"), "abcdefgh");
  const struct {
    bool short_read;
    FilePos at;
    std::uint32_t count;
    std::uint16_t code;
    std::string bytes;
  } cases[] = {
      {false, 0, 4, 0, "abcd"},  {false, 0, 5, kErrReadFault, "abcd"},
      {false, 2, 6, kErrReadFault, "cd"}, {false, 4, 1, kErrReadFault, ""},
      {false, 5, 3, kErrReadFault, ""}, {false, 6, 8, 0, "gh"},
      {true, 0, 8, 0, "abcd"},   {true, 3, 1, 0, "d"}, {true, 4, 4, kErrReadFault, ""},
  };
  for (const auto& c : cases) {
    FaultPlan plan;
    plan.read_bad_at = 4;
    plan.read_bad_bytes = 2;
    plan.read_bad_short = c.short_read ? 1 : 0;
    fault_host_install(plan);
    FileHandle h = -1;
    ASSERT_EQ(host().open(dir.file("A").c_str(), 0, &h), 0);
    FilePos position = 0;
    ASSERT_EQ(host().seek(h, c.at, 0, &position), 0);
    char buf[16] = {};
    std::uint32_t got = 99;
    EXPECT_EQ(host().read(h, buf, c.count, &got), c.code) << c.at << " " << c.count;
    EXPECT_EQ(std::string(buf, got), c.bytes) << c.at << " " << c.count;
    host().close(h);
    fault_host_remove();
  }
  FaultPlan plan;
  EXPECT_TRUE(fault_plan_from_text("read_bad_at=1000000,read_bad_bytes=10,read_bad_short=1", &plan));
  EXPECT_EQ(plan.read_bad_at, 1000000);
  EXPECT_EQ(plan.read_bad_bytes, 10);
  EXPECT_EQ(plan.read_bad_short, 1);
  EXPECT_FALSE(fault_plan_from_text("read_bad_short=2", &plan));
}

// The slow disk reads a read-ahead as the real host does, forwards a step
// at a time and each step one read: three steps take three reads' time, a
// watch sees each step end, and a step past `until` is never made.
TEST(HostFault, ASlowReadAheadIsReadAStepAtATimeAndEndsAtTheWatchsMark) {
  ravelog::testing::TempDir dir;
  const FilePos kStep = kReadAheadStepBytes;
  ravelog::testing::write_file(dir.file("A"), std::string(3 * kStep - 100, 'x'));
  FaultPlan plan;
  plan.read_delay_ms = 30;
  fault_host_install(plan);
  FileHandle h = -1;
  ASSERT_EQ(host().open(dir.file("A").c_str(), 0, &h), 0);
  ReadAheadWatch watch{{3 * kStep}, {0}};
  std::uint64_t start = host().clock_ms();
  host().read_ahead(h, 0, 3 * kStep - 100, &watch);
  EXPECT_GE(host().clock_ms() - start, 90u);
  EXPECT_EQ(watch.reached.load(), 3 * kStep - 100);
  watch.until.store(kStep + 1);  // the second step starts below it, the third does not
  start = host().clock_ms();
  host().read_ahead(h, 0, 3 * kStep - 100, &watch);
  EXPECT_GE(host().clock_ms() - start, 60u);
  EXPECT_EQ(watch.reached.load(), 2 * kStep);
  watch.until.store(0);
  watch.reached.store(-1);
  host().read_ahead(h, 0, 3 * kStep - 100, &watch);
  EXPECT_EQ(watch.reached.load(), -1);
  host().read_ahead(h, 0, 100, nullptr);
  host().close(h);
  fault_host_remove();
}

// A stop that comes at a moment of the run: none before it, the plan's
// signal from then on.
TEST(HostFault, AnInterruptAfterAWhile) {
  FaultPlan plan;
  ASSERT_TRUE(fault_plan_from_text("interrupt_signal=2,interrupt_after_ms=150", &plan));
  EXPECT_EQ(plan.interrupt_after_ms, 150);
  fault_host_install(plan);
  const std::uint64_t start = host().clock_ms();
  const int early = host().interrupted();
  if (host().clock_ms() - start < 150) {
    EXPECT_EQ(early, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(160));
  EXPECT_EQ(host().interrupted(), 2);
  fault_host_remove();
  EXPECT_FALSE(fault_plan_from_text("interrupt_after_ms=-1", &plan));
}

}  // namespace
}  // namespace ravelog
