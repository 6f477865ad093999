// graphAddNode composes its block before the call lock (recorders/prepared_node.h) and must write
// exactly what the printers write under the lock. Each session here is recorded twice from the
// same starting state, once with nodes prepared and once without, and the two recordings must be
// the same files byte for byte; the prepared way must also have been taken.
#include "recorders/prepared_node.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "core/name_registry.h"
#include "tests/core/core_test_support.h"
#include "tests/fuzz/api_records.h"
#include "tests/fuzz/call_session.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/op_builder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using dolvan::PreparedNode;
using dolvan_replay::Op;
using dolvan_test::table;
using dolvan_test::TestTensor;

// Every file of `directory` by name, with its bytes.
std::map<std::string, std::string> filesOf(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// Records `session` into a directory of its own, once prepared and once not, each from the
// registry's names as they are now, and compares the two directories. Returns how many blocks
// were written prepared.
class PreparedOrNot : public ::testing::Test {
 protected:
  // The test's own directory: other tests record in the binary's directory at the same time.
  const dolvan_test::ScratchDir scratch_;

  void SetUp() override {
    dolvan_test::captureLogs();
    // The output opens here, in the test's directory, so both recordings switch alike.
    Vyl_Tensor_t none{};
    table().tensorCreateContextTensor(nullptr, &none);
    ASSERT_TRUE(dolvan::DolvanRecorder::getInstance().isInitialized());
    base_ = fs::current_path();
  }
  // Each recording runs in a child process forked from this one, so both start from the same
  // state (the registry's names, the tensor ids and handles handed out so far).
  std::uint64_t compareBothWays(const std::string& name, const std::function<void()>& session) {
    std::uint64_t prepared = 0;
    for (const bool enabled : {false, true}) {
      const fs::path directory = base_ / name / (enabled ? "prepared" : "composed");
      fs::create_directories(directory);
      const fs::path count = base_ / name / (enabled ? "prepared_count" : "composed_count");
      const std::string end = name + (enabled ? "_end_prepared" : "_end_composed");
      const pid_t child = fork();
      if (child == 0) {
        bool ok = chdir(directory.c_str()) == 0 &&
                  dolvan_fuzz::switchRecordingTo("dolvan_output.c", "params.bin") == 0;
        PreparedNode::setWhen(enabled ? PreparedNode::When::always : PreparedNode::When::never);
        const std::uint64_t before = PreparedNode::blocksWritten();
        if (ok) session();
        std::ofstream(count) << PreparedNode::blocksWritten() - before;
        // Closes the program (its footer) by moving on to files that are not compared.
        ok = ok && !::testing::Test::HasFailure() && chdir(base_.c_str()) == 0 &&
             dolvan_fuzz::switchRecordingTo((end + ".c").c_str(), (end + ".bin").c_str()) == 0;
        std::_Exit(ok ? 0 : 1);
      }
      int status = -1;
      EXPECT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
      if (enabled) std::ifstream(count) >> prepared;
    }
    const auto composed = filesOf(base_ / name / "composed");
    const auto preparedFiles = filesOf(base_ / name / "prepared");
    EXPECT_FALSE(composed.empty()) << name;
    EXPECT_EQ(composed.size(), preparedFiles.size()) << name;
    for (const auto& [file, bytes] : composed) {
      const auto other = preparedFiles.find(file);
      if (other == preparedFiles.end()) {
        ADD_FAILURE() << name << ": only the composed recording has " << file;
      } else {
        EXPECT_TRUE(bytes == other->second) << name << ": " << file << " differs";
      }
    }
    return prepared;
  }

  fs::path base_;
};

// The fuzz target's seed inputs as host sessions: every record shape, hostile values, freed and
// made-up handles, nested calls from a log callback, failed and refused calls.
TEST_F(PreparedOrNot, EverySeedSessionRecordsTheSameFiles) {
  const char* source = std::getenv("DOLVAN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::uint64_t prepared = 0;
  int sessions = 0;
  for (const fs::directory_entry& seed :
       fs::directory_iterator(fs::path(source) / "tests" / "fuzz" / "corpus")) {
    std::ifstream in(seed.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    prepared += compareBothWays("seed_" + seed.path().filename().string(), [&] {
      dolvan_fuzz::FuzzInput input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
      dolvan_fuzz::CallSession session(input, table());
      session.run(48);
      session.freeEverything();
    });
    ++sessions;
  }
  EXPECT_GT(sessions, 100);
  // The seeds made for the node printers land about a hundred nodes between them.
  EXPECT_GT(prepared, 50u);
}

// Random nodes as the fuzz target builds them (every parameter, data and quantization kind,
// tensors of both versions naming created tensors' ids or others, hostile strings and values,
// NULL arrays) into twelve graphs, two of them with names that collide with the nodes' generated
// names.
TEST_F(PreparedOrNot, RandomNodesRecordTheSameFiles) {
  for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937_64 random(seed);
    std::vector<std::uint8_t> bytes(1 << 20);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::uint64_t prepared = compareBothWays("random_" + std::to_string(seed), [&] {
      dolvan_fuzz::FuzzInput input(bytes.data(), bytes.size());
      dolvan_fuzz::Arena arena;
      std::vector<std::uint32_t> ids;
      dolvan_fuzz::RecordBuilder records(input, arena, ids);
      Vyl_ContextHandle_t context = nullptr;
      ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
      // More graphs than a thread's node remembers: nodes are prepared under the op variable
      // expected and under its mark alike.
      Vyl_GraphHandle_t graphs[12] = {};
      ASSERT_EQ(table().graphCreate(context, "g", nullptr, &graphs[0]), 0u);
      ASSERT_EQ(table().graphCreate(context, "g_conv_0_param", nullptr, &graphs[1]), 0u);
      for (int g = 2; g < 12; ++g) {
        const std::string name = "h" + std::to_string(g);
        ASSERT_EQ(table().graphCreate(context, name.c_str(), nullptr, &graphs[g]), 0u);
      }
      for (int i = 0; i < 400 && !input.exhausted(); ++i) {
        Vyl_GraphHandle_t graph = graphs[input.chance(50) ? input.pick(2) : input.pick(12)];
        if (input.chance(15)) {
          Vyl_Tensor_t tensor = records.tensor();
          if (table().tensorCreateGraphTensor(graph, &tensor) == 0) ids.push_back(tensor.v1.id);
          continue;
        }
        table().graphAddNode(graph, records.opConfig());
      }
      EXPECT_EQ(table().contextFree(context, nullptr), 0u);
    });
    // Many of the nodes that land take the prepared way (not those below taken names).
    EXPECT_GT(prepared, 20u) << seed;
  }
}

// Nodes whose tensors refer to tensors of the graph (versions 1 and 2) and to ids it does not
// know, with data, quantization and tensor parameters; an op named like a later op's input, whose
// family cannot open; nodes that fail. Every node that lands took the prepared way but the one
// below a taken name.
TEST_F(PreparedOrNot, NodesWithReferencesDataAndCollidingNamesRecordTheSameFiles) {
  const std::uint64_t prepared = compareBothWays("nodes", [] {
    Vyl_ContextHandle_t context = nullptr;
    ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
    Vyl_GraphHandle_t graph = nullptr;
    ASSERT_EQ(table().graphCreate(context, "net", nullptr, &graph), 0u);
    TestTensor v1;
    v1.name("a").dims({1, 2});
    TestTensor v2(2);
    v2.name("b").dims({3}).dynamicDims({1});
    ASSERT_EQ(table().tensorCreateGraphTensor(graph, &v1.get()), 0u);
    ASSERT_EQ(table().tensorCreateGraphTensor(graph, &v2.get()), 0u);

    TestTensor unknown;
    unknown.name("u").id(777).dims({4}).data(16);
    Vyl_QuantizeParams_t scaleOffset{};
    scaleOffset.encodingDefinition = 1;
    scaleOffset.quantizationEncoding = VYL_QUANTIZATION_ENCODING_SCALE_OFFSET;
    scaleOffset.scaleOffsetEncoding.scale = 0.5f;
    scaleOffset.scaleOffsetEncoding.offset = -3;
    TestTensor weights;
    weights.name("w").id(v1.get().v1.id).dims({2, 2}).data(16).quantize(scaleOffset);
    TestTensor second(2);
    second.name("b2").id(v2.get().v2.id).dims({3});

    // "x_0_input" is drawn first: node "x" then finds a name below its variable "..._x_0".
    Op early("x_0_input");
    early.input(v1.get());
    EXPECT_EQ(table().graphAddNode(graph, early.get()), 0u);
    Op node("x", "Conv2d");
    node.scalar("group", 2u).tensorParam("weights", weights.get());
    node.input(v1.get()).input(second.get()).input(unknown.get()).output(v2.get());
    EXPECT_EQ(table().graphAddNode(graph, node.get()), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table().graphAddNode(graph, node.get()), 0u);

    Vyl_OpConfig_t badParam = node.get();
    Vyl_Param_t wrong{};
    wrong.paramType = static_cast<Vyl_ParamType_t>(9);
    badParam.v1.params = &wrong;
    badParam.v1.numOfParams = 1;
    EXPECT_EQ(table().graphAddNode(graph, badParam), 4004u);
    Vyl_OpConfig_t otherVersion = node.get();
    otherVersion.version = static_cast<Vyl_OpConfigVersion_t>(2);
    EXPECT_EQ(table().graphAddNode(graph, otherVersion), 1000u);
    EXPECT_EQ(table().graphAddNode(graph, node.get()), 0u);
    EXPECT_EQ(table().contextFree(context, nullptr), 0u);
  });
  // early, and five of node x but the first (below "..._x_0_input...").
  EXPECT_EQ(prepared, 5u);
}

}  // namespace
