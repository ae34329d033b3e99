// Descriptors that the application loop's wait watches beside the tick and the stop
// signals, so that a change the scheduler follows costs it nothing while nothing changes.
#pragma once

namespace platform {

// Has the loop watch `fd` for reading. When it becomes readable, the loop leaves it out of
// its wait until the next tick and calls onReadable on its own thread just before that
// tick, so that a descriptor that is readable again and again wakes the loop at most once
// a tick. One watch per descriptor, a few in all: false when no more can be taken. The
// descriptor stays the caller's. Called on the loop's thread, or before the loop runs.
bool WatchInLoop(int fd, void (*onReadable)());

// True while a loop runs and takes its watches: only then is a readable descriptor's
// callback sure to run before the next tick.
bool LoopTakesWatches();

// Keeps the ticks after the current one from being left out (NothingDueFor): for an answer
// given in this tick that only a tick can keep current.
void KeepNextTick();

}  // namespace platform
