#include "core/call_lock.h"

#include <chrono>

namespace dolvan {

namespace {

// How long the spinner spins before it sleeps: well beyond what a small call holds the lock (20
// to 40 microseconds), so that it outlasts a few calls of a thread that takes the lock again at
// once, and shorter than a call that writes tens of megabytes of data.
constexpr std::int64_t kSpinNs = 1'000'000;
// How long the first sleeper may wait before a release wakes it to take the lock next; also the
// least time between two such wake-ups.
constexpr std::int64_t kStarvingNs = 1'000'000;
constexpr unsigned kSpinsBetweenClockReads = 64;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace

void CallLock::take() {
  const std::thread::id self = std::this_thread::get_id();
  std::int64_t since = 0;  // when this thread first went to sleep for the lock, 0 before
  while (!tryTake(0) && !spinForLock()) {
    if (sleepForLock(since)) {
      takeFirst();
      break;
    }
  }
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
}

void CallLock::release() {
  depth_ = 0;
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  const bool starving = claimStarvingWake();
  // Sequentially consistent, against the sleepers count that a thread raises before it reads
  // the lock word and goes to sleep (sleepForLock): one of the two sees the other.
  const std::uint32_t before = word_.fetch_and(~kTaken, std::memory_order_seq_cst);
  if (starving) {
    wakeFirstSleeper(true);
    return;
  }
  // A spinner, or a woken sleeper that goes first, takes the lock (or, giving up spinning, finds
  // it free before it sleeps).
  if ((before & (kSpinning | kFirst)) != 0 || sleepers_.load(std::memory_order_seq_cst) == 0) {
    return;
  }
  wakeFirstSleeper(false);
}

bool CallLock::tryTake(std::uint32_t role) {
  std::uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    if ((word & kTaken) != 0) return false;
    if ((word & kFirst) != 0 && role != kFirst) return false;  // kept for a woken sleeper
    if (word_.compare_exchange_weak(word, (word | kTaken) & ~role, std::memory_order_seq_cst,
                                    std::memory_order_relaxed)) {
      return true;
    }
  }
}

bool CallLock::spinForLock() {
  std::uint32_t word = word_.load(std::memory_order_relaxed);
  if ((word & kSpinning) != 0) return false;  // one spins already
  if (!word_.compare_exchange_strong(word, word | kSpinning, std::memory_order_seq_cst,
                                     std::memory_order_relaxed)) {
    return false;
  }
  const std::int64_t giveUp = nowNs() + kSpinNs;
  for (unsigned spins = 1;; ++spins) {
    if (tryTake(kSpinning)) return true;
    relaxCpu();
    if (spins % kSpinsBetweenClockReads == 0 && nowNs() > giveUp) break;
  }
  word_.fetch_and(~kSpinning, std::memory_order_seq_cst);
  return false;
}

bool CallLock::sleepForLock(std::int64_t& since) {
  std::unique_lock<std::mutex> guard(queueMutex_);
  Sleeper me;
  const bool sleptBefore = since != 0;
  if (!sleptBefore) since = nowNs();
  me.since = since;
  push(me, sleptBefore);
  // Free since this thread found it taken, and not kept for a woken sleeper: try again.
  if ((word_.load(std::memory_order_seq_cst) & (kTaken | kFirst)) == 0) {
    unlink(me);
    return false;
  }
  while (!me.signalled) me.woken.wait(guard);
  return me.first;
}

void CallLock::takeFirst() {
  word_.fetch_or(kFirst, std::memory_order_seq_cst);
  const std::int64_t yieldAfter = nowNs() + kSpinNs;
  for (unsigned spins = 1; !tryTake(kFirst); ++spins) {
    // The holder may be writing a large block: past the spinning time, give way to others.
    if (spins > kSpinsBetweenClockReads && nowNs() > yieldAfter) {
      std::this_thread::yield();
    } else {
      relaxCpu();
    }
  }
  firstWoken_.store(false, std::memory_order_relaxed);
}

bool CallLock::claimStarvingWake() {
  const std::int64_t since = firstSince_.load(std::memory_order_relaxed);
  if (since == 0) return false;
  const std::int64_t now = nowNs();
  if (now - since < kStarvingNs || now - lastStarvingWake_ < kStarvingNs) return false;
  if (firstWoken_.load(std::memory_order_relaxed)) return false;
  firstWoken_.store(true, std::memory_order_relaxed);
  lastStarvingWake_ = now;
  return true;
}

void CallLock::wakeFirstSleeper(bool first) {
  const std::lock_guard<std::mutex> guard(queueMutex_);
  Sleeper* sleeper = popFirst();
  if (sleeper == nullptr) {
    if (first) firstWoken_.store(false, std::memory_order_relaxed);
    return;
  }
  sleeper->first = first;
  sleeper->signalled = true;
  sleeper->woken.notify_one();  // under the mutex: the sleeper cannot return and go before this
}

CallLock::Sleeper* CallLock::popFirst() {
  Sleeper* sleeper = first_;
  if (sleeper == nullptr) return nullptr;
  first_ = sleeper->next;
  if (first_ == nullptr) last_ = nullptr;
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
  publishFirstSince();
  return sleeper;
}

void CallLock::push(Sleeper& sleeper, bool atFront) {
  if (atFront) {
    sleeper.next = first_;
    first_ = &sleeper;
    if (last_ == nullptr) last_ = &sleeper;
  } else {
    if (last_ != nullptr) last_->next = &sleeper;
    last_ = &sleeper;
    if (first_ == nullptr) first_ = &sleeper;
  }
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  publishFirstSince();
}

void CallLock::unlink(Sleeper& sleeper) {
  Sleeper* previous = nullptr;
  for (Sleeper* s = first_; s != &sleeper; s = s->next) previous = s;
  (previous == nullptr ? first_ : previous->next) = sleeper.next;
  if (last_ == &sleeper) last_ = previous;
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
  publishFirstSince();
}

void CallLock::publishFirstSince() {
  firstSince_.store(first_ == nullptr ? 0 : first_->since, std::memory_order_relaxed);
}

}  // namespace dolvan
