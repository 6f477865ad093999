#include "recorders/scratch_strings.h"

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

void ScratchStrings::lendFromOwnStack() {
  owned_ = std::make_unique<Stack>();
  stack_ = owned_.get();
}

void ScratchStrings::endOfCall() {
  Stack& stack = *stack_;
  for (std::size_t i = 0; i < stack.used; ++i) {
    std::string& text = stack.at(i);
    if (text.capacity() > kLargestKept) std::string().swap(text);
  }
  stack.used = 0;
  if (stack.made > kMostKept) {
    stack.blocks.resize(kMostKept / Stack::kBlockSize);
    stack.made = kMostKept;
  }
}

}  // namespace dolvan
