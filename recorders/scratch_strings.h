// ScratchStrings: strings lent to one scope of the calling thread, for the names and texts that a
// block composes before its lines are written (a claimed name, a joined list of names, a union
// text). Each string handed out keeps the buffer it had in an earlier call of the thread, so that
// composing a block of a shape the thread has composed before allocates nothing for its texts.
//
// Scopes nest: a printer lends to itself while the printers it calls lend to themselves, and a
// call made from a log callback inside another call does the same. Each ScratchStrings takes the
// strings above those of the scopes still open on its thread and gives them back when it ends,
// which is in reverse order of opening, since it is always a local object. A string handed out
// stays at its address, valid, until its ScratchStrings ends. Never shared between threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "log/thread_kept.h"

namespace dolvan {

class ScratchStrings {
 public:
  ScratchStrings() : stack_(ThreadKept<Stack>::get()) {
    if (stack_ == nullptr) lendFromOwnStack();
    base_ = stack_->top;
  }
  ~ScratchStrings() {
    stack_->top = base_;
    if (base_ == 0) endOfCall();  // the strings wait, lent again or not, for the last scope's end
  }
  ScratchStrings(const ScratchStrings&) = delete;
  ScratchStrings& operator=(const ScratchStrings&) = delete;

  // An empty string of this scope.
  std::string& next() {
    Stack& stack = *stack_;
    if (stack.top == stack.made) stack.makeMore();
    std::string& text = stack.at(stack.top);
    ++stack.top;
    if (stack.top > stack.used) stack.used = stack.top;
    text.clear();
    return text;
  }

  // The thread's strings: [0, top) are lent to the open scopes, [top, made) wait with their
  // buffers. They live in blocks of kBlockSize that are never moved, so that lending one more
  // moves none of those already lent. [0, used) have been lent since no scope was open: when the
  // last scope ends, those whose buffers grew too large are released, each once however many
  // scopes of the call lent it.
  struct Stack {
    static constexpr std::size_t kBlockSize = 64;
    std::vector<std::unique_ptr<std::string[]>> blocks;
    std::size_t made = 0;
    std::size_t top = 0;
    std::size_t used = 0;

    std::string& at(std::size_t i) { return blocks[i / kBlockSize][i % kBlockSize]; }
    void makeMore();
  };

 private:
  // A scope opened by an exit-time destructor lends from a stack of its own.
  void lendFromOwnStack();
  // The last scope of the thread ends: the strings of [0, used) that grew too large are released.
  void endOfCall();

  Stack* stack_;
  std::size_t base_ = 0;          // the first string of this scope
  std::unique_ptr<Stack> owned_;  // a thread past its exit-time destructors lends to itself
};

}  // namespace dolvan
