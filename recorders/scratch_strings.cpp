#include "recorders/scratch_strings.h"

#include <deque>

#include "log/thread_kept.h"

namespace dolvan {

// The thread's strings: [0, top) are lent to the open scopes, the rest wait with their buffers.
// A deque, so that lending one more moves none of those already lent.
struct ScratchStrings::Stack {
  std::deque<std::string> strings;
  std::size_t top = 0;
};

namespace {

// A string whose buffer grew beyond this (a very long client name) is not kept for later calls.
constexpr std::size_t kLargestKept = 1024;
// Strings beyond this many are released once no scope holds any (a call with a very large op).
constexpr std::size_t kMostKept = 512;

}  // namespace

ScratchStrings::ScratchStrings() {
  stack_ = ThreadKept<Stack>::get();
  if (stack_ == nullptr) {  // a scope opened by an exit-time destructor lends from its own stack
    owned_ = std::make_unique<Stack>();
    stack_ = owned_.get();
  }
  base_ = stack_->top;
}

ScratchStrings::~ScratchStrings() {
  Stack& stack = *stack_;
  for (std::size_t i = base_; i < stack.top; ++i) {
    std::string& text = stack.strings[i];
    if (text.capacity() > kLargestKept) std::string().swap(text);
  }
  stack.top = base_;
  if (base_ == 0 && stack.strings.size() > kMostKept) stack.strings.resize(kMostKept);
}

std::string& ScratchStrings::next() {
  Stack& stack = *stack_;
  if (stack.top == stack.strings.size()) stack.strings.emplace_back();
  std::string& text = stack.strings[stack.top];
  ++stack.top;
  text.clear();
  return text;
}

}  // namespace dolvan
