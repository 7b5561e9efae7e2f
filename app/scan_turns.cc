#include "app/scan_turns.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/host.h"

namespace ravelog {
namespace {

constexpr std::int64_t kStopped = -1;

// A worker that has spun long enough sleeps on turn_moved until the turn
// moves. (Not on the turn itself with std::atomic's wait: that waits in a raw
// futex call, where ThreadSanitizer holds a stop signal back from the thread
// it came to, so a stopped run under it waited for ever; a condition
// variable is a wait it knows.) The count of sleepers lets a turn pass
// without the lock while nobody sleeps: a sleeper counts itself before it
// looks at the turn a last time, and the turn is moved before the count is
// looked at, both in the one order all threads see, so either the sleeper
// sees the new turn or the one passing it sees the sleeper (and wakes it
// under the lock it waits with).

// Moves the turn and wakes whoever sleeps on it.
void turn_move(Turns& turns, std::int64_t value) {
  turns.turn.store(value);
  if (turns.sleepers.load() == 0) return;
  std::lock_guard<std::mutex> held(turns.sleep_lock);
  turns.turn_moved.notify_all();
}

// How long a worker spins before it sleeps on the turn: about the time a
// block's write takes, so a turn that is near costs no wake-up. With a
// processor to spare besides the workers the spin costs nobody, and a
// wake-up in the chain of writes costs them all: there a worker spins
// through the writes of the blocks before its own.
constexpr auto kSpin = std::chrono::microseconds(100);
constexpr auto kSpareSpin = std::chrono::microseconds(1000);

void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

int workers_wanted() {
  unsigned n = host().processors();
  if (n < 1) return 1;
  return n > static_cast<unsigned>(kMaxWorkers) ? kMaxWorkers : static_cast<int>(n);
}

void turns_start(Turns& turns, std::int64_t blocks) {
  turns.block_count = blocks;
  turns.next_block.store(0, std::memory_order_relaxed);
  turns.turn.store(0, std::memory_order_release);
}

std::int64_t turns_take(Turns& turns) {
  if (turns.turn.load(std::memory_order_acquire) == kStopped) return -1;
  std::int64_t k = turns.next_block.fetch_add(1, std::memory_order_relaxed);
  return k < turns.block_count ? k : -1;
}

bool turns_wait(Turns& turns, std::int64_t block) {
  std::int64_t now = turns.turn.load(std::memory_order_acquire);
  if (now == block) return true;
  auto spin_end = std::chrono::steady_clock::now() + turns.spin;
  while (now != block && now != kStopped && std::chrono::steady_clock::now() < spin_end) {
    cpu_pause();
    now = turns.turn.load(std::memory_order_acquire);
  }
  if (now != block && now != kStopped) {
    std::unique_lock<std::mutex> held(turns.sleep_lock);
    turns.sleepers.fetch_add(1);
    while ((now = turns.turn.load()) != block && now != kStopped) turns.turn_moved.wait(held);
    turns.sleepers.fetch_sub(1);
  }
  return now == block;
}

void turns_pass(Turns& turns, std::int64_t block) { turn_move(turns, block + 1); }

void turns_stop(Turns& turns) { turn_move(turns, kStopped); }

void workers_run(Turns& turns, int count, void (*work)(void* context, int index), void* context) {
  turns.spin = host().processors() > static_cast<unsigned>(count) ? kSpareSpin : kSpin;
  std::thread others[kMaxWorkers - 1];
  int started = 0;
  for (int i = 1; i < count && i < kMaxWorkers; ++i) {
    try {
      others[i - 1] = std::thread(work, context, i);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones started do the blocks
    }
    ++started;
  }
  work(context, 0);
  for (int i = 0; i < started; ++i) others[i].join();
}

}  // namespace ravelog
