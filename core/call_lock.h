// CallLock: the recorder's call lock, recursive for the thread that holds it.
//
// Every recorded call holds it from its output check to its commit, so the calls of many host
// threads queue on it, and what passing it on costs is paid by every call. A plain mutex parks
// the threads that find it taken and wakes one at every release: a futex wake-up per call, paid by
// the releasing thread just before its next call, while the woken thread mostly finds the lock
// taken again and parks once more. This lock keeps the calls flowing without that:
// - At most one waiting thread spins (the spinner), for a bounded time (kSpinNs in
//   call_lock.cpp); every other waiting thread sleeps in a queue.
// - A release wakes a sleeper only when no thread spins: while one spins, the lock goes to
//   whoever takes it next (the releasing thread for its next call, or the spinner), with no
//   system call and the recorder's state still in that thread's cache.
// - No thread waits without bound: once the first sleeper has slept longer than kStarvingNs, a
//   release wakes it to go first. Awake, it marks the lock as kept for it, which no other thread
//   then takes, and takes it at the next release. The lock is never left free while a thread
//   wakes up: the others run on until the woken thread is ready. At most one such wake-up every
//   kStarvingNs.
//
// Recursion: a thread that holds the lock takes it again without waiting (a host log callback that
// calls back into the library on the same thread); the lock is free again after as many unlock()
// calls as lock() calls. Meets the standard's BasicLockable requirements (lock, unlock).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace dolvan {

class CallLock {
 public:
  CallLock() = default;
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;

  // Taking the lock again and letting go of an inner hold are inline: the recorder's own steps
  // within a call (each name a block claims) lock it once more under the entry's hold.
  void lock() {
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
      ++depth_;
      return;
    }
    take();
  }
  void unlock() {
    if (depth_ > 1) {
      --depth_;
      return;
    }
    release();
  }
  // True when some thread holds the lock at the moment of the look: a hint that a caller would
  // wait, already stale when it returns.
  bool isTaken() const { return (word_.load(std::memory_order_relaxed) & kTaken) != 0; }

 private:
  // A sleeping thread, on its own stack, linked into the queue under queueMutex_.
  struct Sleeper {
    std::condition_variable woken;
    std::int64_t since;      // when it first went to sleep, in steady-clock nanoseconds
    bool signalled = false;  // set by the waker when it takes the sleeper off the queue
    bool first = false;      // ... to go before every other thread
    Sleeper* next = nullptr;
  };

  // lock() by a thread that does not hold the lock yet; unlock() of the outermost hold.
  void take();
  void release();
  // The lock word without waiting: true when taken. `role` is the mark the taker clears as it
  // takes the lock: 0, kSpinning (the spinner) or kFirst (a woken sleeper that goes first; no
  // other taker takes a lock so marked).
  bool tryTake(std::uint32_t role);
  // Spins as the one spinner, when there is none yet; true when it took the lock meanwhile.
  bool spinForLock();
  // Sleeps until woken (at once false when the lock is free again); true when woken to go first.
  bool sleepForLock(std::int64_t& since);
  // Marks the lock as kept for this thread and takes it at its next release.
  void takeFirst();
  // At a release, by the holder: whether the first sleeper has starved and is to be woken to go
  // first (at most one at a time, and one every kStarvingNs).
  bool claimStarvingWake();
  // Wakes the first sleeper, if any, to try again or (`first`) to go first.
  void wakeFirstSleeper(bool first);

  // Takes the first sleeper off the queue (queueMutex_ held); null when the queue is empty.
  Sleeper* popFirst();
  // Links `sleeper` in (queueMutex_ held): at the front when it slept before, so a thread keeps
  // its place when a wake-up finds the lock taken again.
  void push(Sleeper& sleeper, bool atFront);
  void unlink(Sleeper& sleeper);
  void publishFirstSince();

  static constexpr std::uint32_t kTaken = 1;
  static constexpr std::uint32_t kSpinning = 2;
  static constexpr std::uint32_t kFirst = 4;
  std::atomic<std::uint32_t> word_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  // When the first sleeper went to sleep, 0 when the queue is empty: lets a release see a
  // starving sleeper without taking queueMutex_.
  std::atomic<std::int64_t> firstSince_{0};
  std::mutex queueMutex_;
  Sleeper* first_ = nullptr;
  Sleeper* last_ = nullptr;

  // The holder's id, or the default id when free; only the holder writes its own id in.
  std::atomic<std::thread::id> owner_{};
  std::size_t depth_ = 0;  // read and written only by the holder
  // A sleeper is woken to go first and has not taken the lock yet.
  std::atomic<bool> firstWoken_{false};
  std::int64_t lastStarvingWake_ = 0;  // read and written only by the holder
};

}  // namespace dolvan
