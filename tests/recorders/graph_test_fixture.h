// Helpers of the graph family's tests: graph configuration lists that keep their records alive,
// and a fixture with the output open in a scratch directory, a recorded context, and shortcuts to
// the interface table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "core/entries/interface_table.h"
#include "core/records.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/support/config_array.h"

namespace dolvan_test {

// A NULL-terminated array of graph configurations.
class GraphConfigs : public ConfigArray<VylGraph_Config_t> {
 public:
  GraphConfigs& priority(Vyl_Priority_t value) {
    add(VYL_GRAPH_CONFIG_OPTION_PRIORITY).priority = value;
    return *this;
  }
  GraphConfigs& custom(void* pointer) {
    add(VYL_GRAPH_CONFIG_OPTION_CUSTOM).customConfig = pointer;
    return *this;
  }
  GraphConfigs& option(std::uint32_t number) {
    add(number);
    return *this;
  }
};

// ContextRecordingTest with the output open and one recorded context (context_0) whose block is
// already behind blocks()' start; mark() moves that start to the end of what is written so far.
class GraphRecordingTest : public ContextRecordingTest {
 protected:
  void SetUp() override {
    ContextRecordingTest::SetUp();
    if (backendId_ != 0) {  // configured before the output opens, as the sequencing rules ask
      DolvanConfigList list;
      list.backendId(backendId_);
      ASSERT_EQ(VylDolvan_initialize(list.get()), 0u);
    }
    openOutput();
    context_ = newContext();
    mark();
  }

  Vyl_ContextHandle_t newContext() {
    Vyl_ContextHandle_t context = nullptr;
    EXPECT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
    return context;
  }
  // A graph made by graphCreate with no configurations.
  Vyl_GraphHandle_t newGraph(const char* name, Vyl_ContextHandle_t context = nullptr) {
    Vyl_GraphHandle_t graph = nullptr;
    EXPECT_EQ(table().graphCreate(context != nullptr ? context : context_, name, nullptr, &graph),
              0u);
    return graph;
  }
  std::shared_ptr<dolvan::DolvanGraph> record(Vyl_GraphHandle_t graph) {
    return dolvan::DolvanRecorder::getInstance().getGraph(dolvan::handleValue(graph));
  }

  // What was written to each file since the last mark().
  void mark() {
    blockStart_ = readFile("dolvan_output.c").size();
    dataStart_ = data().size();
    logs();
  }
  std::string newBlocks() const { return readFile("dolvan_output.c").substr(blockStart_); }
  std::string newData() const { return data().substr(dataStart_); }

  // A file-size limit that lets nothing more be written to the source file.
  std::unique_ptr<FileSizeLimit> blockWrites() {
    return std::make_unique<FileSizeLimit>(readFile("dolvan_output.c").size() + 10);
  }

  std::uint32_t backendId_ = 0;  // set by a derived fixture's constructor to configure one
  Vyl_ContextHandle_t context_ = nullptr;
  std::size_t blockStart_ = 0;
  std::size_t dataStart_ = 0;
};

}  // namespace dolvan_test
