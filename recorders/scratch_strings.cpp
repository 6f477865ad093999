#include "recorders/scratch_strings.h"

#include "log/thread_kept.h"

namespace dolvan {

namespace {

// A string whose buffer grew beyond this (a very long client name) is not kept for later calls.
constexpr std::size_t kLargestKept = 1024;
// Strings beyond this many are released once no scope holds any (a call with a very large op).
constexpr std::size_t kMostKept = 512;

}  // namespace

void ScratchStrings::Stack::makeMore() {
  blocks.push_back(std::make_unique<std::string[]>(kBlockSize));
  made += kBlockSize;
}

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
    std::string& text = stack.at(i);
    if (text.capacity() > kLargestKept) std::string().swap(text);
  }
  stack.top = base_;
  if (base_ == 0 && stack.made > kMostKept) {
    stack.blocks.resize(kMostKept / Stack::kBlockSize);
    stack.made = kMostKept;
  }
}

}  // namespace dolvan
