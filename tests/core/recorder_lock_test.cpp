// The recorder lock: host threads that record at once never interleave names, blocks or data.
// Run under ThreadSanitizer (label "threads").
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dolvan_recorder.h"
#include "emit/program_frame.h"
#include "recorders/recorder_pattern.h"
#include "tests/core/core_test_support.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan::RecordingBlock;

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 40;
constexpr std::size_t kRecordBytes = 16;

// One recorded call as an entry function makes it: the lock for the whole call, the output check,
// a new context record and a tensor name of the context all threads share (whose counters hold no
// lock of their own), two names that must follow each other, a block of several lines with a data
// run, the commit.
void recordOneCall(dolvan::DolvanContext& shared) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const DolvanRecorder::CallGuard guard = recorder.lockForCall();
  if (recorder.ensureOutputOpen() != 0) return;
  const dolvan::Handle context = recorder.createContext();
  const std::shared_ptr<dolvan::DolvanContext> record = recorder.getContext(context);
  const dolvan::Handle graph = record->addGraph("g");
  recorder.setGraphContext(graph, context);
  const std::string tensor = shared.createTensorName()->varName;
  const std::string name = recorder.uniqueName("block");
  const std::string next = recorder.uniqueName("block");
  // No other call draws a name in between.
  EXPECT_EQ(std::stoul(next.substr(6)), std::stoul(name.substr(6)) + 1) << name << " " << next;

  char bytes[kRecordBytes] = {};
  std::strncpy(bytes, name.c_str(), sizeof bytes - 1);
  RecordingBlock block;
  for (int line = 0; line < 3; ++line) {
    block.writer().writeLine("// " + name + " " + record->getVarName() + " " + tensor);
  }
  block.addData(bytes, 1, sizeof bytes);
  dolvan::writeInterfaceCall(block.writer(), "contextFree", {record->getVarName(), "NULL"});
  EXPECT_EQ(dolvan::commitBlock(block, dolvan::RecordedCall::contextFree), 0u);
  EXPECT_EQ(recorder.getGraph(graph)->getOwner(), record.get());
}

TEST(RecorderLock, ConcurrentCallsKeepBlocksNamesAndDataWhole) {
  dolvan_test::ScratchDir dir;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<dolvan::DolvanContext> shared =
      recorder.getContext(recorder.createContext());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < kCallsPerThread; ++i) recordOneCall(*shared);
    });
  }
  // Configuration from another thread meanwhile (collects nothing, switches nothing).
  threads.emplace_back([] {
    for (int i = 0; i < kCallsPerThread; ++i) EXPECT_EQ(VylDolvan_initialize(nullptr), 0u);
  });
  for (std::thread& thread : threads) thread.join();

  const std::string header = dolvan::programHeader({}, "params.bin");
  const std::string source = dolvan_test::readFile("dolvan_output.c");
  ASSERT_EQ(source.compare(0, header.size(), header), 0);
  std::istringstream body(source.substr(header.size()));
  const std::string data = dolvan_test::readFile("params.bin");
  ASSERT_EQ(data.size(), kThreads * kCallsPerThread * kRecordBytes);

  std::set<std::string> names;
  std::set<std::string> contexts;
  std::set<std::string> tensors;
  for (int b = 0; b < kThreads * kCallsPerThread; ++b) {
    std::string lines[5];
    for (std::string& line : lines) ASSERT_TRUE(std::getline(body, line));
    std::istringstream first(lines[0]);
    std::string slashes, name, context, tensor;
    first >> slashes >> name >> context >> tensor;
    for (int line = 1; line < 3; ++line) EXPECT_EQ(lines[line], lines[0]);
    EXPECT_EQ(lines[3], "   VALIDATE(error, interface.contextFree(" + context + ", NULL));");
    EXPECT_EQ(lines[4], "");
    // The block's bytes stand at the block's place in the data file.
    EXPECT_EQ(std::string(data.c_str() + b * kRecordBytes), name);
    names.insert(name);
    contexts.insert(context);
    tensors.insert(tensor);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kCallsPerThread));
  EXPECT_EQ(contexts.size(), static_cast<std::size_t>(kThreads * kCallsPerThread));
  EXPECT_EQ(tensors.size(), static_cast<std::size_t>(kThreads * kCallsPerThread));
  std::string rest;
  EXPECT_FALSE(std::getline(body, rest));
}

}  // namespace
