// Workers in turns for the plain scan: blocks numbered from 0 are handed out
// once each from a shared counter, any number of workers make their part of
// the work at once, and each block's turn (the part that must go in order,
// such as writing its lines) comes after the turn of the block before it.
#pragma once

#include <cstdint>

namespace ravelog {

// The most workers a scan starts.
inline constexpr int kMaxWorkers = 3;

// How many workers fit the processors the host gives the run: 1 to kMaxWorkers.
int workers_wanted();

// Starts the turns over `blocks` blocks: none taken yet, block 0's turn first.
void turns_start(std::int64_t blocks);
// The next block not yet taken, or -1 when none is left or the turns stopped.
std::int64_t turns_take();
// Waits until it is block's turn: a spin (the turn usually comes soon; a
// longer one where a processor is to spare besides the workers), then
// asleep. False when the turns stopped instead.
bool turns_wait(std::int64_t block);
// Hands the turn on from block (whose turn it is) to the next one.
void turns_pass(std::int64_t block);
// Ends the turns: no block is taken and no turn comes any more, so every
// worker waiting or about to take a block returns.
void turns_stop();

// Runs work(0) .. work(count - 1) at once, work(0) on the calling thread,
// and returns once all have returned. When the system gives no more threads
// the calling thread's work is done with fewer. 1 runs on the calling
// thread alone.
void workers_run(int count, void (*work)(int index));

}  // namespace ravelog
