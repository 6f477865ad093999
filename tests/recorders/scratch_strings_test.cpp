#include "recorders/scratch_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using dolvan::ScratchStrings;

// Scopes nest on a thread: an inner scope's strings come and go without touching the outer ones,
// which keep their address and their text, and a string lent again starts empty.
TEST(ScratchStrings, NestedScopesLeaveTheOuterStringsAlone) {
  ScratchStrings outer;
  std::string& first = outer.next();
  first = "a name long enough to live on the heap";
  const std::string* firstAddress = &first;
  for (int round = 0; round < 3; ++round) {
    ScratchStrings inner;
    std::string& lent = inner.next();
    EXPECT_TRUE(lent.empty());
    lent = "inner text that is long enough to need the heap as well";
    for (int i = 0; i < 600; ++i) inner.next() = "many more strings than the thread keeps";
    std::string& second = outer.next();
    EXPECT_TRUE(second.empty());
    second = "outer, after the inner one";
  }
  EXPECT_EQ(&first, firstAddress);
  EXPECT_EQ(first, "a name long enough to live on the heap");
}

// A buffer grown large by one call (a very long client name) is not kept for the next one, even
// when a scope nested in the call lent it and the call's outer scope outlived that scope.
TEST(ScratchStrings, ALargeBufferIsNotKeptPastItsCall) {
  const std::string* grown = nullptr;
  {
    ScratchStrings call;
    call.next() = "the call's own";
    {
      ScratchStrings nested;
      std::string& text = nested.next();
      text.assign(1 << 20, 'x');
      grown = &text;
    }
  }
  ScratchStrings nextCall;
  nextCall.next();
  std::string& again = nextCall.next();
  ASSERT_EQ(&again, grown);
  EXPECT_LT(again.capacity(), std::size_t{1} << 20);
}

TEST(ScratchStrings, EachThreadLendsItsOwn) {
  ScratchStrings scope;
  std::string& mine = scope.next();
  mine = "this thread's string";
  std::string seenThere;
  std::thread other([&] {
    ScratchStrings there;
    std::string& theirs = there.next();
    seenThere = theirs;
    theirs = "the other thread's string";
  });
  other.join();
  EXPECT_EQ(seenThere, "");
  EXPECT_EQ(mine, "this thread's string");
}

// A thread-exit destructor that composes, as a recording made from one would: it runs after the
// thread's own strings are gone when it was made before them.
std::string composedAtExit;
struct ComposesAtThreadExit {
  ~ComposesAtThreadExit() {
    ScratchStrings scope;
    std::string& text = scope.next();
    text = "composed after the thread's own strings were gone";
    composedAtExit = text;
  }
};

TEST(ScratchStrings, LendsAfterTheThreadsOwnAreGone) {
  std::thread([] {
    thread_local ComposesAtThreadExit madeFirst;
    (void)&madeFirst;
    ScratchStrings scope;
    scope.next() = "the thread's own strings, made after";
  }).join();
  EXPECT_EQ(composedAtExit, "composed after the thread's own strings were gone");
}

}  // namespace
