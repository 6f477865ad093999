// The call lock on its own: recursion on the holding thread, mutual exclusion through every way
// of waiting (spinning, sleeping, woken to go first), and no waiting thread starved by threads
// that take it back to back. Run under ThreadSanitizer (label "threads"), which also reports a
// hand-over that does not order the holders' memory.
#include "core/call_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using dolvan::CallLock;
using Clock = std::chrono::steady_clock;

TEST(CallLock, HolderTakesItAgainAndOthersWaitForTheLastRelease) {
  CallLock lock;
  std::atomic<bool> released{false};
  std::atomic<bool> otherHasIt{false};
  lock.lock();
  lock.lock();  // a nested call on the same thread: no deadlock
  std::thread other([&] {
    const std::lock_guard<CallLock> guard(lock);
    EXPECT_TRUE(released.load());
    otherHasIt.store(true);
  });
  lock.lock();
  lock.unlock();
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(otherHasIt.load());  // still held once
  released.store(true);
  lock.unlock();
  other.join();
  EXPECT_TRUE(otherHasIt.load());
}

// Holds of a few microseconds keep a spinner busy; every 50th hold outlasts the spinner's bound
// and the first sleeper's patience, so threads also give up spinning, sleep and are woken to go
// first. The plain counter is only ever touched under the lock.
TEST(CallLock, OneHolderAtATimeHoweverThreadsWait) {
  constexpr int kThreads = 6;
  constexpr int kTakesPerThread = 300;
  CallLock lock;
  std::atomic<int> inside{0};
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kTakesPerThread; ++i) {
        const std::lock_guard<CallLock> guard(lock);
        EXPECT_EQ(inside.fetch_add(1), 0);
        const long seen = counter;
        if ((i + t) % 50 == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(3));
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(5));
        }
        counter = seen + 1;
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kTakesPerThread);
}

// Busy for `time` without sleeping, as a call that composes its block.
void work(std::chrono::microseconds time) {
  const Clock::time_point end = Clock::now() + time;
  while (Clock::now() < end) {
  }
}

// Two threads make calls back to back, each holding the lock for a while and coming back at once,
// so that one of them always holds it and the other spins; a third thread that asks once must get
// it while they go on, not when they stop.
TEST(CallLock, ThreadsTakingItBackToBackDoNotStarveAWaitingThread) {
  CallLock lock;
  std::atomic<bool> thirdHasIt{false};
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
  std::vector<std::thread> busy;
  std::atomic<int> takes{0};
  for (int t = 0; t < 2; ++t) {
    busy.emplace_back([&] {
      while (!thirdHasIt.load() && Clock::now() < giveUp) {
        const std::lock_guard<CallLock> guard(lock);
        takes.fetch_add(1);
        work(std::chrono::microseconds(30));
      }
    });
  }
  while (takes.load() < 100) std::this_thread::yield();
  std::thread third([&] {
    const std::lock_guard<CallLock> guard(lock);
    thirdHasIt.store(Clock::now() < giveUp);
  });
  third.join();
  for (std::thread& thread : busy) thread.join();
  EXPECT_TRUE(thirdHasIt.load());
}

}  // namespace
