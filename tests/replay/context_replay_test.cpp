// The context family end to end: a host drives the library through its interface table, the
// generated program is compiled with the system C compiler and run against the test backend, and
// the backend's trace is compared with what the host did. The backend hands out a deterministic
// binary, so the .bin files the program writes can be checked byte for byte, and binaries that the
// host handed over must reach the backend byte for byte through the data file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::appendContextConfigs;
using dolvan_replay::kTestContextBinarySize;
using dolvan_replay::ReplayResult;
using dolvan_replay::testContextBinary;
using dolvan_replay::TraceLine;
using dolvan_test::ContextConfigs;
using dolvan_test::table;

// A pointer value that the trace writes as "set".
const void* const kSet = &kTestContextBinarySize;

class ContextReplay : public dolvan_replay::FamilyReplay {
 protected:
  // What the backend sees of a hand-over call's first five arguments.
  TraceLine handOver(const char* member, const VylContext_Config_t* const* configs,
                     const void* binary, std::uint64_t size) {
    TraceLine l = line(member);
    l.handle("backend", nullptr).handle("device", nullptr);
    appendContextConfigs(l, "config", configs);
    l.bytes("binaryBuffer", binary, size).u64("binaryBufferSize", size);
    return l;
  }
};

TEST_F(ContextReplay, LifecycleAndFetchedBinariesReplayAsRecorded) {
  const char* const graphs[] = {"graph one", "graph \"two\"\\", nullptr};
  ContextConfigs recorded;  // what the program passes on: the dropped custom one is missing
  recorded.custom(nullptr)
      .priority(-2)
      .errorReporting(-1, 4000000000u)
      .oemString("oem \"q\" \\ %s\n\x01")
      .queueDepth(0, 16)
      .enableGraphs(graphs)
      .memoryLimitHint(1ull << 40)
      .persistentBinary(255);
  ContextConfigs hosts = recorded;
  int backendData = 0;
  hosts.custom(&backendData);  // dropped with a warning: no backend ID configured

  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, hosts.get(), &context), 0u);
  {
    TraceLine l = line("contextCreate");
    l.handle("backend", nullptr).handle("device", nullptr);
    appendContextConfigs(l, "config", recorded.get());
    expected_.push_back(l.createdHandle("*context", context));
  }
  ASSERT_EQ(table().contextSetConfig(context, nullptr), 0u);
  {
    TraceLine l = line("contextSetConfig");
    l.handle("context", context);
    ContextConfigs none;
    appendContextConfigs(l, "config", none.get());  // a NULL list is passed as {NULL}
    expected_.push_back(l);
  }
  // Before any size query the host's size is recorded.
  std::vector<std::uint8_t> buffer(999, 0);
  Vyl_ContextBinarySize_t written = 0;
  EXPECT_EQ(table().contextGetBinary(context, buffer.data(), 10, &written), 4950u);
  expected_.push_back(line("contextGetBinary")
                          .handle("context", context)
                          .pointer("binaryBuffer", kSet)
                          .u64("binaryBufferSize", 10)
                          .u64("*writtenBufferSize", 10));
  // Two size queries on one context, then a second fetch sized by the backend's answer.
  Vyl_ContextBinarySize_t size = 0;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(table().contextGetBinarySize(context, &size), 4950u);
    expected_.push_back(line("contextGetBinarySize")
                            .handle("context", context)
                            .u64("*binaryBufferSize", kTestContextBinarySize));
  }
  EXPECT_EQ(table().contextGetBinary(context, buffer.data(), buffer.size(), nullptr), 4950u);
  expected_.push_back(line("contextGetBinary")
                          .handle("context", context)
                          .pointer("binaryBuffer", kSet)
                          .u64("binaryBufferSize", kTestContextBinarySize)
                          .pointer("writtenBufferSize", nullptr));
  EXPECT_EQ(table().contextGetBinarySize(context, nullptr), 4950u);
  expected_.push_back(
      line("contextGetBinarySize").handle("context", context).pointer("binaryBufferSize", nullptr));
  ASSERT_EQ(table().contextFree(context, nullptr), 0u);
  expected_.push_back(line("contextFree").handle("context", context).handle("profile", nullptr));
  EXPECT_EQ(size, 0u);  // the host's out values are never written
  EXPECT_EQ(written, 0u);

  const ReplayResult r = finishAndReplay();
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.trace, expected_);
  EXPECT_EQ(dolvan_test::readFile(r.directory + "/context_0.bin"), testContextBinary(10));
  EXPECT_EQ(dolvan_test::readFile(r.directory + "/context_0_1.bin"),
            testContextBinary(kTestContextBinarySize));
}

TEST_F(ContextReplay, HandedOverBinariesReachTheBackendByteForByte) {
  std::string first(300, '\0');
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7);
  const std::string second = "validate me";
  const std::string third("\xFF\x00\x01\x02\x03", 5);
  const std::uint8_t empty[1] = {0};
  ContextConfigs priority;
  priority.priority(1);
  ContextConfigs hint;
  hint.memoryLimitHint(9);
  ContextConfigs none;

  Vyl_ContextHandle_t contexts[4] = {};
  ASSERT_EQ(table().contextCreateFromBinary(nullptr, nullptr, priority.get(), first.data(),
                                            first.size(), &contexts[0], nullptr),
            0u);
  expected_.push_back(
      handOver("contextCreateFromBinary", priority.get(), first.data(), first.size())
          .createdHandle("*context", contexts[0])
          .handle("profile", nullptr));
  // A refused hand-over appends nothing, so the next blocks still read their own bytes.
  Vyl_ContextHandle_t refused = nullptr;
  EXPECT_EQ(table().contextCreateFromBinary(nullptr, dolvan::toApiHandle<Vyl_DeviceHandle_t>(42),
                                            nullptr, "junk", 4, &refused, nullptr),
            14000u);
  ASSERT_EQ(
      table().contextValidateBinary(nullptr, nullptr, hint.get(), second.data(), second.size()),
      0u);
  expected_.push_back(handOver("contextValidateBinary", hint.get(), second.data(), second.size()));
  ASSERT_EQ(table().contextCreateFromBinaryWithSignal(
                nullptr, nullptr, nullptr, third.data(), third.size(), &contexts[1], nullptr,
                dolvan::toApiHandle<Vyl_SignalHandle_t>(0x77)),
            0u);
  expected_.push_back(
      handOver("contextCreateFromBinaryWithSignal", none.get(), third.data(), third.size())
          .createdHandle("*context", contexts[1])
          .handle("profile", nullptr)
          .handle("signal", nullptr));
  ASSERT_EQ(table().contextCreateFromBinary(nullptr, nullptr, nullptr, nullptr, 1234, &contexts[2],
                                            nullptr),
            0u);
  expected_.push_back(handOver("contextCreateFromBinary", none.get(), nullptr, 1234)
                          .createdHandle("*context", contexts[2])
                          .handle("profile", nullptr));
  ASSERT_EQ(
      table().contextCreateFromBinary(nullptr, nullptr, nullptr, empty, 0, &contexts[3], nullptr),
      0u);
  expected_.push_back(handOver("contextCreateFromBinary", none.get(), empty, 0)
                          .createdHandle("*context", contexts[3])
                          .handle("profile", nullptr));
  for (Vyl_ContextHandle_t context : contexts) {
    ASSERT_EQ(table().contextFree(context, nullptr), 0u);
    expected_.push_back(line("contextFree").handle("context", context).handle("profile", nullptr));
  }
  EXPECT_EQ(dolvan_test::readFile("params.bin"), first + second + third);

  const ReplayResult r = finishAndReplay();
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.trace, expected_);
}

// A backend created by the host is named in every context call that takes it.
TEST_F(ContextReplay, RecordedBackendIsPassedToTheContextCalls) {
  Vyl_BackendHandle_t backend = nullptr;
  ASSERT_EQ(table().backendCreate(nullptr, nullptr, &backend), 0u);
  {
    TraceLine l = line("backendCreate");
    l.handle("logger", nullptr);
    const VylBackend_Config_t* const noConfigs[] = {nullptr};
    dolvan_replay::appendBackendConfigs(l, "config", noConfigs);
    expected_.push_back(l.createdHandle("*backend", backend));
  }
  Vyl_ContextHandle_t created = nullptr;
  ASSERT_EQ(table().contextCreate(backend, nullptr, nullptr, &created), 0u);
  {
    TraceLine l = line("contextCreate");
    l.handle("backend", backend).handle("device", nullptr);
    ContextConfigs none;
    appendContextConfigs(l, "config", none.get());
    expected_.push_back(l.createdHandle("*context", created));
  }
  const std::string binary = "bin";
  ASSERT_EQ(table().contextValidateBinary(backend, nullptr, nullptr, binary.data(), 3), 0u);
  {
    TraceLine l = line("contextValidateBinary");
    l.handle("backend", backend).handle("device", nullptr);
    ContextConfigs none;
    appendContextConfigs(l, "config", none.get());
    expected_.push_back(l.bytes("binaryBuffer", binary.data(), 3).u64("binaryBufferSize", 3));
  }
  ASSERT_EQ(table().contextFree(created, nullptr), 0u);
  expected_.push_back(line("contextFree").handle("context", created).handle("profile", nullptr));

  const ReplayResult r = finishAndReplay();
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.trace, expected_);
}

// The largest hint is written as its twenty digits without a suffix: the C compiler warns that
// the constant is so large that it is unsigned, and the program still passes the value whole.
TEST_F(ContextReplay, LargestMemoryLimitHintArrivesWhole) {
  ContextConfigs hint;
  hint.memoryLimitHint(UINT64_MAX);
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, hint.get(), &context), 0u);
  TraceLine l = line("contextCreate");
  l.handle("backend", nullptr).handle("device", nullptr);
  appendContextConfigs(l, "config", hint.get());
  expected_.push_back(l.createdHandle("*context", context));

  const ReplayResult r = finishAndReplay(/*strict=*/false);
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.trace, expected_);
}

}  // namespace
