// Workers in turns: the turns themselves (every block once, the turns in the
// blocks' order, a stop that every worker sees), and the plain scan with
// three workers ending as it ends with one, at every end, in a block that
// is not the first.
#include "app/scan_turns.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <vector>

#include "testing/e2e_support.h"
#include "app/log_record.h"

namespace ravelog {
namespace {

using testing::read_file;
using testing::TempDir;

constexpr int kBlocks = 500;
std::vector<std::int64_t> order;       // blocks in the order of their turns
std::atomic<int> taken[kBlocks];       // how often each block was taken
std::int64_t stop_at = -1;             // the block whose turn stops the turns
std::atomic<int> returned{0};

void turn_work(void* context, int) {
  Turns& turns = *static_cast<Turns*>(context);
  for (;;) {
    std::int64_t k = turns_take(turns);
    if (k < 0) break;
    taken[k].fetch_add(1);
    if (!turns_wait(turns, k)) break;
    order.push_back(k);  // only in the block's turn
    if (k == stop_at) {
      turns_stop(turns);
      break;
    }
    turns_pass(turns, k);
  }
  returned.fetch_add(1);
}

void run_turns(int workers, std::int64_t stop) {
  order.clear();
  for (auto& t : taken) t.store(0);
  stop_at = stop;
  returned.store(0);
  Turns turns;
  turns_start(turns, kBlocks);
  workers_run(turns, workers, turn_work, &turns);
}

TEST(ScanTurns, EveryBlockOnceAndTheTurnsInOrder) {
  for (int workers : {1, 2, 3}) {
    run_turns(workers, -1);
    EXPECT_EQ(returned.load(), workers);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kBlocks)) << workers;
    for (int k = 0; k < kBlocks; ++k) {
      EXPECT_EQ(order[k], k) << workers;
      EXPECT_EQ(taken[k].load(), 1) << workers;
    }
  }
}

TEST(ScanTurns, AStopEndsEveryWorkerAndNoTurnComesAfterIt) {
  for (int workers : {1, 3}) {
    run_turns(workers, 57);
    EXPECT_EQ(returned.load(), workers);
    ASSERT_EQ(order.size(), 58u) << workers;
    for (int k = 0; k <= 57; ++k) EXPECT_EQ(order[k], k);
    for (int k = 60 + 3; k < kBlocks; ++k) EXPECT_EQ(taken[k].load(), 0) << k;
  }
}

// A log of nine blocks of varied records and some, with what a case puts
// in it; runs of the fault build with one and with three processors.
constexpr long kRecords = 9 * kBlockRecords + 77;

struct Outcome {
  testing::RunResult result;
  std::string output;
};

Outcome run_with(const TempDir& dir, const std::string& faults, int processors) {
  std::remove(dir.file("OUT.TXT").c_str());
  testing::write_file(dir.file("OUT.TXT"), "old\r\n");
  std::string plan = "processors=" + std::to_string(processors) + (faults.empty() ? "" : ",") + faults;
  Outcome r;
  r.result = testing::run_program(testing::ravelog_fault_path(), {"IN.LOG", "OUT.TXT"},
                                  {.env = {"RAVELOG_FAULTS=" + plan}, .cwd = dir.path()});
  r.output = read_file(dir.file("OUT.TXT"));
  return r;
}

// The byte offset in the full translation where line n starts.
std::size_t line_start(const std::string& lines, long n) {
  std::size_t at = 0;
  for (long i = 0; i < n; ++i) at = lines.find("\r\n", at) + 2;
  return at;
}

TEST(ScanTurns, EveryEndInALaterBlockAsWithOneWorker) {
  const long bad = kRecords - (4 * kBlockRecords + 100) - 1;  // the record in block 4
  const struct {
    const char* name;
    std::string log;  // a description, or empty for the clean log
    long junk;
    std::string faults;  // a line number in them, as @N, is the offset of that line's end
    int exit_code;
  } cases[] = {
      {"no end before the start", "", 0, "", 0},
      {"a bad version", "generate " + std::to_string(bad) + " 5\n" + e2e::rec(7) +
                            "generate " + std::to_string(kRecords - bad - 1) + " 6\n",
       0, "", 4},
      {"a partial first record", "", 100, "", 4},
      {"a failed read", "", 0, "read_fail_at=" + std::to_string(331L * (bad + 9) + 40), 3},
      {"a short write", "", 0, "disk_bytes=@13000", 2},
      {"a failed write", "", 0, "write_fail_at=@20001", 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), c.log.empty() ? "generate " + std::to_string(kRecords) + " 5\n" : c.log,
                  c.junk);
    auto full = e2e::run_in(dir, {"IN.LOG", "FULL.TXT"});
    const std::string all = read_file(dir.file("FULL.TXT"));
    std::string faults = c.faults;
    if (std::size_t at = faults.find('@'); at != std::string::npos) {
      long n = std::stol(faults.substr(at + 1));
      // 5 bytes into the line after line n, counted with the old text.
      long offset = static_cast<long>(line_start(all, n)) + 5 + 5;
      faults = faults.substr(0, at) + std::to_string(offset - (faults[0] == 'd' ? 5 : 0));
    }
    Outcome one = run_with(dir, faults, 1);
    Outcome three = run_with(dir, faults, 3);
    EXPECT_EQ(one.result.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(three.result.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(three.result.out, one.result.out) << c.name;
    EXPECT_TRUE(three.output == one.output) << c.name;
    // What one worker leaves is a whole-line prefix of the whole translation.
    ASSERT_EQ(one.output.substr(0, 5), "old\r\n");
    const std::string lines = one.output.substr(5);
    EXPECT_TRUE(all.compare(0, lines.size(), lines) == 0) << c.name;
    EXPECT_TRUE(lines.empty() || lines.substr(lines.size() - 2) == "\r\n") << c.name;
    EXPECT_GT(lines.size(), 3u * kBlockRecords * 60) << c.name;  // later than the first blocks
    if (c.exit_code == 0 && c.faults.empty()) {
      EXPECT_EQ(full.out, one.result.out) << c.name;
      EXPECT_TRUE(lines == all) << c.name;
    }
  }
}

// An interrupt that comes while the workers are reading: the lines of every
// record before it, whole and in order, a prefix of the translation.
TEST(ScanTurns, AnInterruptInALaterBlockLeavesAWholeLinePrefix) {
  TempDir dir;
  e2e::make_log(dir.file("IN.LOG"), "generate " + std::to_string(kRecords) + " 5\n");
  ASSERT_EQ(e2e::run_in(dir, {"IN.LOG", "FULL.TXT"}).exit_code, 0);
  const std::string all = read_file(dir.file("FULL.TXT"));
  for (int processors : {1, 3}) {
    Outcome r = run_with(dir, "interrupt_signal=" + std::to_string(SIGTERM) + ",interrupt_at_read=5",
                     processors);
    EXPECT_EQ(r.result.signal, SIGTERM) << processors;
    ASSERT_EQ(r.output.substr(0, 5), "old\r\n");
    const std::string lines = r.output.substr(5);
    EXPECT_TRUE(all.compare(0, lines.size(), lines) == 0) << processors;
    EXPECT_TRUE(lines.empty() || lines.substr(lines.size() - 2) == "\r\n") << processors;
    long count = 0;
    for (std::size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos; at += 2) ++count;
    EXPECT_GE(count, 2 * kBlockRecords) << processors;  // the blocks read before it are all there
    EXPECT_LT(count, kRecords) << processors;
    EXPECT_EQ(e2e::after_banner(r.result), e2e::summary(count) + "Translation interrupted\r\n")
        << processors;
  }
}

#ifndef _WIN32
// The output's space is reserved ahead of the writes and given back at
// every end: afterwards the file takes no more space than its text (to the
// file system's block), whether the run ended at the start of the log or at
// a bad record; and a file system that reserves nothing is no failure.
TEST(ScanTurns, SpaceReservedForTheLinesIsGivenBackAtEveryEnd) {
  const long bad = 2 * kBlockRecords + 5;
  const struct {
    const char* name;
    std::string log;
    std::string faults;
    int exit_code;
  } cases[] = {
      {"the start of the log", "generate " + std::to_string(kRecords) + " 5\n", "", 0},
      {"a bad version", "generate 100 5\n" + e2e::rec(7) + "generate " + std::to_string(bad) + " 6\n",
       "", 4},
      {"a failed read", "generate " + std::to_string(kRecords) + " 5\n", "read_fail_at=400000", 3},
      {"nothing reserved", "generate " + std::to_string(kRecords) + " 5\n", "no_reserve=1", 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    e2e::make_log(dir.file("IN.LOG"), c.log);
    auto plain = e2e::run_in(dir, {"IN.LOG", "PLAIN.TXT"});
    Outcome r = run_with(dir, c.faults, 3);
    EXPECT_EQ(r.result.exit_code, c.exit_code) << c.name;
    if (c.faults.empty()) {
      EXPECT_EQ(plain.out, r.result.out) << c.name;
      EXPECT_TRUE(r.output == "old\r\n" + read_file(dir.file("PLAIN.TXT"))) << c.name;
    }
    struct stat st;
    ASSERT_EQ(stat(dir.file("OUT.TXT").c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), r.output.size()) << c.name;
    EXPECT_LE(static_cast<long long>(st.st_blocks) * 512, st.st_size + (64 << 10)) << c.name;
  }
}
#endif

}  // namespace
}  // namespace ravelog
