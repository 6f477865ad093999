// Host threads creating tensors at once: every call is serialised by the recorder lock, so each
// block lands whole with its own data, names and ids are never handed out twice, and the data
// file matches the blocks' fread statements in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dolvan_recorder.h"
#include "core/entries/interface_table.h"
#include "tests/recorders/tensor_test_support.h"

namespace {

using dolvan_test::TestTensor;

class TensorThreadsTest : public dolvan_test::TensorRecordingTest {};

TEST_F(TensorThreadsTest, ConcurrentCreationsStayWholeAndDistinct) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 40;
  const dolvan::Handle context = dolvan::DolvanRecorder::getInstance().createContext();
  const auto handle = dolvan::toApiHandle<Vyl_ContextHandle_t>(context);
  openOutput();

  // Thread t's tensors carry 4 bytes of the value t each, so the data file shows whose block
  // each run belongs to.
  std::vector<std::vector<TestTensor>> tensors(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    tensors[t].resize(kPerThread);
    for (TestTensor& tensor : tensors[t]) {
      tensor.dataType(0x0108).rawData(std::vector<std::uint8_t>(4, static_cast<std::uint8_t>(t)));
    }
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (TestTensor& tensor : tensors[t]) {
        EXPECT_EQ(dolvan::dolvanInterfaceTable().tensorCreateContextTensor(handle, &tensor.get()),
                  0u);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::uint32_t> ids;
  for (const auto& list : tensors) {
    for (const TestTensor& tensor : list) ids.insert(tensor.get().v1.id);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPerThread));

  // Every name once, each block's lines together, and the data in block order: 4 equal bytes.
  const std::string text = blocks();
  const std::string bytes = data();
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kThreads * kPerThread * 4));
  for (int n = 0; n < kThreads * kPerThread; ++n) {
    const std::string name = "context_0_tensor_" + std::to_string(n);
    const std::string call =
        "   VALIDATE(error, interface.tensorCreateContextTensor(context_0, &" + name + "));\n\n";
    const std::size_t at = text.find(call);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_EQ(text.find(call, at + 1), std::string::npos) << name;
    const std::string tensorLine =
        "   Vyl_Tensor_t " + name + " = {(Vyl_TensorVersion_t)1, .v1 = " + name + "_v1};\n";
    EXPECT_EQ(text.rfind(tensorLine, at), at - tensorLine.size()) << name;
    EXPECT_EQ(bytes.substr(4 * n, 4), std::string(4, bytes[4 * n])) << name;
  }
}

}  // namespace
