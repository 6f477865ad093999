// Refused calls cost no memory: a loop of each family's refusal (and of creates whose blocks
// cannot be written) leaves the resident size where it was, however often the host tries, since
// a call that did not land keeps no record, tensor name or name claim.
//
// The library logs nothing here (no log callback is installed), so the refusals' messages cost
// nothing either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/backend_test_fixture.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/recorders/device_profile_test_fixture.h"
#include "tests/recorders/graph_test_fixture.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/op_builder.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define DOLVAN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOLVAN_TEST_ASAN 1
#endif
#endif

#ifdef DOLVAN_TEST_ASAN
// AddressSanitizer holds freed memory back in a quarantine before reusing it, which grows the
// resident size on its own; this test measures the library's growth, so it runs without one.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=0";
}
#endif

namespace {

using dolvan_test::apiHandle;
using dolvan_test::table;
using dolvan_test::TestTensor;

constexpr int kWarmUpCalls = 2000;
constexpr int kMeasuredCalls = 50000;
constexpr int kMeasuredLoops = 3;  // measured again while over the bound (see the loop)
// The allocator's own noise, which does not grow with the number of calls (up to about 1 MiB
// under AddressSanitizer, next to nothing without); a call that kept even 45 bytes would pass it.
constexpr long kGrowthBound = 2 * 1024 * 1024;

long residentBytes() {
  long pages = 0;
  long resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

struct Refusal {
  const char* title;
  Vyl_ErrorHandle_t code;
  std::function<Vyl_ErrorHandle_t()> call;
};

TEST(RefusedCallMemory, RefusedCallsDoNotGrowTheResidentSize) {
  dolvan_test::ScratchDir dir;
  ASSERT_EQ(dolvan::DolvanRecorder::getInstance().ensureOutputOpen(), 0u);
  const auto unknownBackend = apiHandle<Vyl_BackendHandle_t>(0x77);
  const auto unknownDevice = apiHandle<Vyl_DeviceHandle_t>(0x99);

  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  Vyl_GraphHandle_t graph = nullptr;
  ASSERT_EQ(table().graphCreate(context, "g", nullptr, &graph), 0u);

  dolvan_test::BackendConfigs refusedBackendConfigs;
  refusedBackendConfigs.platform("p").option(9);
  dolvan_test::DeviceConfigs refusedDeviceConfigs;
  refusedDeviceConfigs.option(5);
  dolvan_test::GraphConfigs refusedGraphConfigs;
  refusedGraphConfigs.priority(1).option(7);
  TestTensor memHandle;
  memHandle.name("t").dims({2, 2}).data(16).memType(1);
  TestTensor valid;
  valid.name("v").dims({2, 2}).data(16);
  dolvan_replay::Op refusedOp("conv");
  refusedOp.scalar("axis", 1).input(valid.get()).input(memHandle.get());
  const Vyl_Tensor_t refusedInputs[] = {valid.get(), memHandle.get()};
  const std::string binary = "binary";

  const std::vector<Refusal> refusals = {
      {"backendCreate with an unknown option", 4004,
       [&] {
         Vyl_BackendHandle_t out = nullptr;
         return table().backendCreate(nullptr, refusedBackendConfigs.get(), &out);
       }},
      {"contextCreate on an unknown backend", 4011,
       [&] {
         Vyl_ContextHandle_t out = nullptr;
         return table().contextCreate(unknownBackend, nullptr, nullptr, &out);
       }},
      {"contextCreateFromBinary on an unknown device", 14000,
       [&] {
         Vyl_ContextHandle_t out = nullptr;
         return table().contextCreateFromBinary(nullptr, unknownDevice, nullptr, binary.data(),
                                                binary.size(), &out, nullptr);
       }},
      {"profileCreate on an unknown backend", 4011,
       [&] {
         Vyl_ProfileHandle_t out = nullptr;
         return table().profileCreate(unknownBackend, 1, &out);
       }},
      {"deviceCreate with an unknown option", 1004,
       [&] {
         Vyl_DeviceHandle_t out = nullptr;
         return table().deviceCreate(nullptr, refusedDeviceConfigs.get(), &out);
       }},
      {"graphCreate with an unknown option", 6000,
       [&] {
         Vyl_GraphHandle_t out = nullptr;
         return table().graphCreate(context, "net", refusedGraphConfigs.get(), &out);
       }},
      {"graphAddNode with a memory handle", 6004,
       [&] { return table().graphAddNode(graph, refusedOp.get()); }},
      {"graphExecute with a memory handle", 6004,
       [&] { return table().graphExecute(graph, refusedInputs, 2, nullptr, 0, nullptr, nullptr); }},
      {"tensorCreateContextTensor with a memory handle", 6004,
       [&] {
         Vyl_Tensor_t t = memHandle.get();
         return table().tensorCreateContextTensor(context, &t);
       }},
      {"tensorCreateGraphTensor with a memory handle", 6004,
       [&] {
         Vyl_Tensor_t t = memHandle.get();
         return table().tensorCreateGraphTensor(graph, &t);
       }},
      // Failed rather than refused: the disk is full for these blocks.
      {"contextCreate whose block cannot be written", 5999,
       [&] {
         const dolvan_test::FileSizeLimit full(0);
         Vyl_ContextHandle_t out = nullptr;
         return table().contextCreate(nullptr, nullptr, nullptr, &out);
       }},
      {"graphCreateSubgraph whose block cannot be written", 5999,
       [&] {
         const dolvan_test::FileSizeLimit full(0);
         Vyl_GraphHandle_t out = nullptr;
         return table().graphCreateSubgraph(graph, "sub", &out);
       }},
  };

  for (const Refusal& refusal : refusals) {
    int unexpected = 0;
    for (int i = 0; i < kWarmUpCalls; ++i) unexpected += refusal.call() != refusal.code;
    // A call that keeps memory grows every loop of calls by the same amount; the allocator's
    // noise (a loaded machine, ASan's bookkeeping) does not repeat. So the smallest growth of a
    // few loops is the one that counts.
    long growth = 0;
    for (int loop = 0; loop < kMeasuredLoops; ++loop) {
      const long before = residentBytes();
      for (int i = 0; i < kMeasuredCalls; ++i) unexpected += refusal.call() != refusal.code;
      const long grown = residentBytes() - before;
      growth = loop == 0 || grown < growth ? grown : growth;
      if (growth < kGrowthBound) break;
    }
    EXPECT_EQ(unexpected, 0) << refusal.title << " did not answer " << refusal.code;
    EXPECT_LT(growth, kGrowthBound)
        << refusal.title << " grew the process by " << growth << " bytes in each of "
        << kMeasuredLoops << " loops of " << kMeasuredCalls << " calls";
  }
}

}  // namespace
