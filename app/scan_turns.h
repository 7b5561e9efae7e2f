// Workers in turns for the plain scan: blocks numbered from 0 are handed out
// once each from a shared counter, any number of workers make their part of
// the work at once, and each block's turn (the part that must go in order,
// such as writing its lines) comes after the turn of the block before it.
// The counter, the turn and the sleepers' wait are a scan's `Turns`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ravelog {

// The most workers a scan starts.
inline constexpr int kMaxWorkers = 3;

// The turn is the block whose lines go next; -1 once the turns stopped. A
// worker that has spun long enough sleeps on turn_moved until the turn
// moves (see scan_turns.cc).
struct Turns {
  std::atomic<std::int64_t> next_block{0};
  std::atomic<std::int64_t> turn{0};
  std::int64_t block_count = 0;
  std::mutex sleep_lock;
  std::condition_variable turn_moved;
  std::atomic<int> sleepers{0};
  std::chrono::microseconds spin{100};  // how long a worker spins before it sleeps
};

// How many workers fit the processors the host gives the run: 1 to kMaxWorkers.
int workers_wanted();

// Starts the turns over `blocks` blocks: none taken yet, block 0's turn first.
void turns_start(Turns& turns, std::int64_t blocks);
// The next block not yet taken, or -1 when none is left or the turns stopped.
std::int64_t turns_take(Turns& turns);
// Waits until it is block's turn: a spin (the turn usually comes soon; a
// longer one where a processor is to spare besides the workers), then
// asleep. False when the turns stopped instead.
bool turns_wait(Turns& turns, std::int64_t block);
// Hands the turn on from block (whose turn it is) to the next one.
void turns_pass(Turns& turns, std::int64_t block);
// Ends the turns: no block is taken and no turn comes any more, so every
// worker waiting or about to take a block returns.
void turns_stop(Turns& turns);

// Runs work(context, 0) .. work(context, count - 1) at once, the first on
// the calling thread, and returns once all have returned; their waits
// spin as suits that many workers. When the system gives no more threads
// the calling thread's work is done with fewer. 1 runs on the calling
// thread alone.
void workers_run(Turns& turns, int count, void (*work)(void* context, int index), void* context);

}  // namespace ravelog
