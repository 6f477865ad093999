// A recording split by VylDolvan_initialize over several source files, replayed as one program.
// Names and handles carry over a switch, so the parts of one recording are parts of one program.
// Two ways make them one program that compiles: the footer off until the last part and the header
// off after the first, so the parts join in order; or the same names with the header off, so the
// recording appends to the one file. Either way every part appends to one data file, and the data
// of later parts must follow the data of the earlier ones for the program's fread statements.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/core/core_test_support.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::ReplayResult;
using dolvan_replay::TraceLine;
using dolvan_test::DolvanConfigList;
using dolvan_test::table;
using dolvan_test::TestTensor;

// `size` bytes starting at `first`, counting up: each part's data differs from the others'.
std::vector<std::uint8_t> bytesFrom(std::uint8_t first, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

class FileSwitchReplay : public dolvan_replay::FamilyReplay {
 protected:
  static void configure(DolvanConfigList& list) { ASSERT_EQ(VylDolvan_initialize(list.get()), 0u); }

  // A backend and a context on it, with a weight tensor holding data.
  void recordBackendAndContext() {
    ASSERT_EQ(table().backendCreate(nullptr, nullptr, &backend_), 0u);
    const VylBackend_Config_t* const noBackendConfigs[] = {nullptr};
    TraceLine created = line("backendCreate");
    created.handle("logger", nullptr);
    dolvan_replay::appendBackendConfigs(created, "config", noBackendConfigs);
    expected_.push_back(created.createdHandle("*backend", backend_));

    ASSERT_EQ(table().contextCreate(backend_, nullptr, nullptr, &context_), 0u);
    const VylContext_Config_t* const noContextConfigs[] = {nullptr};
    TraceLine context = line("contextCreate");
    context.handle("backend", backend_).handle("device", nullptr);
    dolvan_replay::appendContextConfigs(context, "config", noContextConfigs);
    expected_.push_back(context.createdHandle("*context", context_));

    createContextTensor(weights_.name("weights").dims({2, 3}).rawData(bytesFrom(1, 24)));
  }

  // A graph on the context of the earlier part, with a graph tensor, and a second weight tensor.
  void recordGraph() {
    ASSERT_EQ(table().graphCreate(context_, "net", nullptr, &graph_), 0u);
    const VylGraph_Config_t* const noGraphConfigs[] = {nullptr};
    TraceLine graph = line("graphCreate");
    graph.handle("context", context_).str("graphName", "net");
    dolvan_replay::appendGraphConfigs(graph, "config", noGraphConfigs);
    expected_.push_back(graph.createdHandle("*graph", graph_));

    const Vyl_Tensor_t passed = input_.name("input").dims({1, 3}).get();
    ASSERT_EQ(table().tensorCreateGraphTensor(graph_, &input_.get()), 0u);
    TraceLine tensor = line("tensorCreateGraphTensor");
    tensor.handle("graph", graph_);
    dolvan_replay::appendTensor(tensor, "tensor", &passed);
    expected_.push_back(tensor);

    createContextTensor(bias_.name("bias").dims({3}).rawData(bytesFrom(101, 12)));
  }

  // The frees of the handles made in the earlier parts.
  void recordFrees() {
    ASSERT_EQ(table().contextFree(context_, nullptr), 0u);
    expected_.push_back(line("contextFree").handle("context", context_).handle("profile", nullptr));
    ASSERT_EQ(table().backendFree(backend_), 0u);
    expected_.push_back(line("backendFree").handle("backend", backend_));
  }

 private:
  void createContextTensor(TestTensor& tensor) {
    const Vyl_Tensor_t passed = tensor.get();
    ASSERT_EQ(table().tensorCreateContextTensor(context_, &tensor.get()), 0u);
    TraceLine l = line("tensorCreateContextTensor");
    l.handle("context", context_);
    dolvan_replay::appendTensor(l, "tensor", &passed);
    expected_.push_back(l);
  }

  Vyl_BackendHandle_t backend_ = nullptr;
  Vyl_ContextHandle_t context_ = nullptr;
  Vyl_GraphHandle_t graph_ = nullptr;
  TestTensor weights_;
  TestTensor input_;
  TestTensor bias_;
};

TEST_F(FileSwitchReplay, PartsWithoutFooterThenWithoutHeaderJoinInOrder) {
  DolvanConfigList first;
  configure(first.files("part_1.c", "params.bin").footer(0));
  recordBackendAndContext();
  DolvanConfigList second;  // the footer stays off
  configure(second.files("part_2.c", "params.bin").header(0));
  recordGraph();
  DolvanConfigList last;
  configure(last.files("part_3.c", "params.bin").header(0).footer(1));
  recordFrees();
  DolvanConfigList end;  // ends the third file with its footer
  configure(end.files("after.c", "after.bin"));

  dolvan_test::writeFile("whole.c", dolvan_test::readFile("part_1.c") +
                                        dolvan_test::readFile("part_2.c") +
                                        dolvan_test::readFile("part_3.c"));
  dolvan_replay::ReplayOptions options;
  options.compileFlags = dolvan_replay::kStrictFlags;
  const ReplayResult r = dolvan_replay::replay("whole.c", "params.bin", options);
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.compilerOutput, "");
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  EXPECT_EQ(r.trace, expected_);
}

TEST_F(FileSwitchReplay, SameNamesWithoutHeaderAppendToOneProgram) {
  DolvanConfigList first;
  configure(first.files("dolvan_output.c", "params.bin").footer(0));
  recordBackendAndContext();
  // After the first call a backend ID is accepted only with the file option: giving the same
  // names with the header off continues the same program.
  DolvanConfigList next;
  configure(next.files("dolvan_output.c", "params.bin").header(0).footer(1).backendId(7));
  recordGraph();
  recordFrees();
  checkReplay();
}

}  // namespace
