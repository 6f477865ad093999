// Threads that add nodes at once, each to a graph of its own, with every node composed before the
// call lock while the others record (run under ThreadSanitizer): each thread's blocks must be
// exactly those a single thread writes for the same calls with no node prepared, whatever the
// order the threads' blocks landed in.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "recorders/prepared_node.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/op_builder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using dolvan::PreparedNode;
using dolvan_replay::Op;
using dolvan_test::table;
using dolvan_test::TestTensor;

constexpr int kThreads = 6;
constexpr int kNodesPerThread = 60;

// The blocks of a program, each up to its VALIDATE line and the empty line after it; the text
// before the first block and after the last one are blocks too.
std::vector<std::string> blocksOf(const fs::path& program) {
  std::ifstream in(program, std::ios::binary);
  std::vector<std::string> blocks(1);
  std::string line;
  bool ended = false;
  while (std::getline(in, line)) {
    if (ended && line.empty()) {
      blocks.back() += "\n";
      blocks.emplace_back();
      ended = false;
      continue;
    }
    blocks.back() += line + "\n";
    ended = line.rfind("   VALIDATE(", 0) == 0;
  }
  return blocks;
}

// One thread's graph and the tensors its nodes name, made before the threads start, so that the
// tensor ids (counted across the process) do not depend on the threads' order.
struct ThreadGraph {
  Vyl_GraphHandle_t graph = nullptr;
  TestTensor input;
  TestTensor weights;
  TestTensor output{2};
};

// The recording of the whole session into `directory`: the graphs and tensors, then every
// thread's nodes, from `threads` threads at once (or one after the other when 1).
bool record(const fs::path& directory, int threads, PreparedNode::When when) {
  if (chdir(directory.c_str()) != 0) return false;
  PreparedNode::setWhen(when);
  Vyl_ContextHandle_t context = nullptr;
  if (table().contextCreate(nullptr, nullptr, nullptr, &context) != 0) return false;
  std::vector<ThreadGraph> graphs(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    ThreadGraph& g = graphs[t];
    const std::string name = "g" + std::to_string(t);
    if (table().graphCreate(context, name.c_str(), nullptr, &g.graph) != 0) return false;
    g.input.name("in").dims({1, 8});
    g.weights.name("w").dims({8, 8}).data(256);
    g.output.name("out").dims({1, 8});
    if (table().tensorCreateGraphTensor(g.graph, &g.input.get()) != 0 ||
        table().tensorCreateGraphTensor(g.graph, &g.output.get()) != 0) {
      return false;
    }
  }
  std::atomic<bool> ok{true};
  const auto addNodes = [&](int t) {
    ThreadGraph& g = graphs[t];
    for (int i = 0; i < kNodesPerThread; ++i) {
      const std::string name = i % 3 == 0 ? "conv" : "conv_" + std::to_string(i);
      Op op(name.c_str(), "Conv2d");
      op.scalar("group", static_cast<std::uint32_t>(i)).tensorParam("weights", g.weights.get());
      op.input(g.input.get()).output(g.output.get());
      if (table().graphAddNode(g.graph, op.get()) != 0) ok.store(false);
    }
  };
  if (threads == 1) {
    for (int t = 0; t < kThreads; ++t) addNodes(t);
  } else {
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) workers.emplace_back(addNodes, t);
    for (std::thread& w : workers) w.join();
  }
  return ok.load() && table().contextFree(context, nullptr) == 0;
}

TEST(PreparedThreads, EachThreadsNodesAreTheBlocksOfOneThreadWithoutPreparing) {
  const dolvan_test::ScratchDir scratch;  // other tests record in the binary's directory too
  dolvan_test::captureLogs();
  const fs::path base = fs::current_path();
  const fs::path serial = base / "serial";
  const fs::path threaded = base / "threaded";
  for (const fs::path& directory : {serial, threaded}) {
    fs::create_directories(directory);
    const pid_t child = fork();
    if (child == 0) {
      const bool many = directory == threaded;
      const bool ok = record(directory, many ? kThreads : 1,
                             many ? PreparedNode::When::always : PreparedNode::When::never);
      const bool prepared = PreparedNode::blocksWritten() != 0;
      // The program's footer is written at exit.
      std::exit(!ok ? 1 : many != prepared ? 2 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << directory;
  }
  std::vector<std::string> one = blocksOf(serial / "dolvan_output.c");
  std::vector<std::string> many = blocksOf(threaded / "dolvan_output.c");
  ASSERT_EQ(one.size(), many.size());
  EXPECT_GT(one.size(), static_cast<std::size_t>(kThreads * kNodesPerThread));
  std::sort(one.begin(), one.end());
  std::sort(many.begin(), many.end());
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(one[i], many[i]) << "block " << i;
  }
}

// A context with a graph named `name` that holds the graph tensor `input`.
void createGraphWithInput(const char* name, Vyl_ContextHandle_t& context, Vyl_GraphHandle_t& graph,
                          TestTensor& input) {
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  ASSERT_EQ(table().graphCreate(context, name, nullptr, &graph), 0u);
  input.name("in").dims({4});
  ASSERT_EQ(table().tensorCreateGraphTensor(graph, &input.get()), 0u);
}

// Threads adding nodes of one op name to one graph at once, every node prepared: their guesses of
// the op variable miss as the others draw from the same base, so they prepare under the mark
// instead. Every node lands once, each under a variable of its own.
TEST(PreparedThreads, ThreadsSharingAGraphAndAnOpNameEachLandTheirNodes) {
  const dolvan_test::ScratchDir scratch;  // other tests record in the binary's directory too
  dolvan_test::captureLogs();
  PreparedNode::setWhen(PreparedNode::When::always);
  Vyl_ContextHandle_t context = nullptr;
  Vyl_GraphHandle_t graph = nullptr;
  TestTensor input;
  ASSERT_NO_FATAL_FAILURE(createGraphWithInput("shared", context, graph, input));
  const std::uint64_t before = PreparedNode::blocksWritten();
  std::atomic<int> failed{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kNodesPerThread; ++i) {
        Op op("conv", "Conv2d");
        op.scalar("group", 1u).input(input.get());
        if (table().graphAddNode(graph, op.get()) != 0) failed.fetch_add(1);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_GT(PreparedNode::blocksWritten(), before);
  std::ifstream in("dolvan_output.c", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string program = text.str();
  for (int n = 0; n < kThreads * kNodesPerThread; ++n) {
    const std::string call = "interface.graphAddNode(context_0_shared, context_0_shared_conv_" +
                             std::to_string(n) + "));";
    EXPECT_NE(program.find(call), std::string::npos) << call;
  }
  EXPECT_EQ(
      program.find("context_0_shared_conv_" + std::to_string(kThreads * kNodesPerThread) + " "),
      std::string::npos);
}

// A thread goes on adding nodes to a graph it has added nodes to after the graph's context was
// freed, while another call holds the lock: the op config must not be read before the handle is
// refused, as a host that goes on with a freed graph may pass one whose memory is gone too (here
// its strings and tensors lie in a page that cannot be read).
TEST(PreparedThreads, AFreedGraphsOpConfigIsNotReadBeforeItsHandleIsRefused) {
  const dolvan_test::ScratchDir scratch;  // other tests record in the binary's directory too
  dolvan_test::captureLogs();
  PreparedNode::setWhen(PreparedNode::When::lockTaken);
  Vyl_ContextHandle_t context = nullptr;
  Vyl_GraphHandle_t graph = nullptr;
  TestTensor input;
  ASSERT_NO_FATAL_FAILURE(createGraphWithInput("freed", context, graph, input));
  Op op("conv", "Conv2d");
  op.scalar("group", 1u).input(input.get());
  ASSERT_EQ(table().graphAddNode(graph, op.get()), 0u);  // the thread knows the graph now
  ASSERT_EQ(table().contextFree(context, nullptr), 0u);

  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  Vyl_OpConfig_t gone = op.get();
  gone.v1.name = gone.v1.packageName = gone.v1.typeName = static_cast<const char*>(page);
  gone.v1.params = static_cast<Vyl_Param_t*>(page);
  gone.v1.inputTensors = static_cast<Vyl_Tensor_t*>(page);

  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    const auto guard = dolvan::DolvanRecorder::getInstance().lockForCall();
    held.store(true);
    while (!release.load()) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();
  // Let go of the lock only well after the call below has looked at it and waits for it.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release.store(true);
  });
  EXPECT_EQ(table().graphAddNode(graph, gone), 6001u);
  releaser.join();
  holder.join();
  munmap(page, 4096);
}

}  // namespace
