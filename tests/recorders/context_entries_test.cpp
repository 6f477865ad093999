// The context entry functions, reached through the interface table: the output check before any
// argument check, out-pointers, handle refusals with their two messages, records left registered
// after failed recordings, and contextFree recording before it removes the context.
#include "core/entries/context_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "tests/recorders/context_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::apiHandle;
using dolvan_test::blockOf;
using dolvan_test::ContextConfigs;
using dolvan_test::table;

class ContextEntries : public dolvan_test::ContextRecordingTest {};

// When the output cannot be opened every context entry answers 4000 before it looks at its
// arguments (a NULL out-pointer would be 5000, handle 0 5002).
TEST_F(ContextEntries, OutputFailureComesBeforeEveryArgumentCheck) {
  ASSERT_EQ(mkdir("dolvan_output.c", 0755), 0);  // the source file cannot be opened
  const auto& t = table();
  EXPECT_EQ(t.contextCreate(nullptr, nullptr, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.contextSetConfig(nullptr, nullptr), 4000u);
  EXPECT_EQ(t.contextGetBinarySize(nullptr, nullptr), 4000u);
  EXPECT_EQ(t.contextGetBinary(nullptr, nullptr, 0, nullptr), 4000u);
  EXPECT_EQ(t.contextCreateFromBinary(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
            4000u);
  EXPECT_EQ(t.contextFree(nullptr, nullptr), 4000u);
  EXPECT_EQ(
      t.contextValidateBinary(apiHandle<Vyl_BackendHandle_t>(9), nullptr, nullptr, nullptr, 0),
      4000u);
  EXPECT_EQ(t.contextCreateFromBinaryWithSignal(nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                                nullptr, nullptr),
            4000u);
  EXPECT_FALSE(DolvanRecorder::getInstance().isInitialized());
}

TEST_F(ContextEntries, NullOutPointersAreRefusedWith5000) {
  openOutput();
  const auto& t = table();
  EXPECT_EQ(t.contextCreate(nullptr, nullptr, nullptr, nullptr), 5000u);
  EXPECT_EQ(t.contextCreateFromBinary(nullptr, nullptr, nullptr, "a", 1, nullptr, nullptr), 5000u);
  EXPECT_EQ(t.contextCreateFromBinaryWithSignal(nullptr, nullptr, nullptr, "a", 1, nullptr, nullptr,
                                                nullptr),
            5000u);
  EXPECT_EQ(logs(), std::vector<std::string>(3, "Provided context handle pointer is NULL"));
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(data(), "");
  // No record was made: the next context is context_0.
  EXPECT_EQ(DolvanRecorder::getInstance().uniqueName("context"), "context_0");
}

// A failed recording keeps its record and its name and hands out no handle: contextCreate leaves
// 0 (it clears the out-pointer first), the create-from-binary calls the host's value.
TEST_F(ContextEntries, FailedCreationsHandOutNoHandleAndUseUpTheirName) {
  openOutput();
  const auto& t = table();
  Vyl_ContextHandle_t out = apiHandle<Vyl_ContextHandle_t>(0xBEEF);
  EXPECT_EQ(t.contextCreate(apiHandle<Vyl_BackendHandle_t>(42), nullptr, nullptr, &out), 4011u);
  EXPECT_EQ(out, nullptr);
  out = apiHandle<Vyl_ContextHandle_t>(0xBEEF);
  EXPECT_EQ(t.contextCreateFromBinary(nullptr, apiHandle<Vyl_DeviceHandle_t>(42), nullptr, "a", 1,
                                      &out, nullptr),
            14000u);
  EXPECT_EQ(out, apiHandle<Vyl_ContextHandle_t>(0xBEEF));
  EXPECT_EQ(t.contextCreateFromBinaryWithSignal(apiHandle<Vyl_BackendHandle_t>(42), nullptr,
                                                nullptr, "a", 1, &out, nullptr, nullptr),
            4011u);
  EXPECT_EQ(out, apiHandle<Vyl_ContextHandle_t>(0xBEEF));
  EXPECT_EQ(blocks(), "");

  ASSERT_EQ(t.contextCreate(nullptr, nullptr, nullptr, &out), 0u);
  EXPECT_EQ(blocks(), blockOf({"const VylContext_Config_t* context_3_config_0[] = {NULL};",
                               "Vyl_ContextHandle_t context_3;",
                               "VALIDATE(error, interface.contextCreate(NULL, NULL, "
                               "context_3_config_0, &context_3));"}));
  const std::shared_ptr<dolvan::DolvanContext> record =
      DolvanRecorder::getInstance().getContext(dolvan::handleValue(out));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->getVarName(), "context_3");
}

TEST_F(ContextEntries, CreateFromBinaryStoresTheNewHandle) {
  openOutput();
  Vyl_ContextHandle_t a = nullptr;
  Vyl_ContextHandle_t b = nullptr;
  ASSERT_EQ(table().contextCreateFromBinary(nullptr, nullptr, nullptr, "a", 1, &a, nullptr), 0u);
  ASSERT_EQ(table().contextCreateFromBinaryWithSignal(nullptr, nullptr, nullptr, "b", 1, &b,
                                                      nullptr, nullptr),
            0u);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(DolvanRecorder::getInstance().getContext(dolvan::handleValue(b))->getVarName(),
            "context_1");
}

// Handle-shaped entries refuse handle 0 and unknown handles with 5002 and messages without a
// final full stop; contextFree ends its unknown-handle message with one.
TEST_F(ContextEntries, HandleRefusalsAndTheirMessages) {
  openOutput();
  const auto& t = table();
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(t.contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  ASSERT_EQ(t.contextFree(context, nullptr), 0u);
  const std::string recorded = blocks();
  logs();
  Vyl_ContextBinarySize_t size = 0;
  for (Vyl_ContextHandle_t handle : {static_cast<Vyl_ContextHandle_t>(nullptr), context}) {
    const std::string message = handle == nullptr
                                    ? "Provided context handle is NULL"
                                    : "No context associated with the provided handle";
    EXPECT_EQ(t.contextSetConfig(handle, nullptr), 5002u);
    EXPECT_EQ(t.contextGetBinarySize(handle, &size), 5002u);
    EXPECT_EQ(t.contextGetBinary(handle, nullptr, 4, nullptr), 5002u);
    EXPECT_EQ(logs(), std::vector<std::string>(3, message));
  }
  EXPECT_EQ(t.contextFree(nullptr, nullptr), 5002u);
  EXPECT_EQ(logs(), std::vector<std::string>{"Provided context handle is NULL"});
  EXPECT_EQ(t.contextFree(context, nullptr), 5002u);
  EXPECT_EQ(logs(), std::vector<std::string>{"No context associated with the provided handle."});
  EXPECT_EQ(blocks(), recorded);  // nothing more was recorded
}

TEST_F(ContextEntries, QueriesReturn4950AfterRecording) {
  openOutput();
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  Vyl_ContextBinarySize_t size = 3;
  EXPECT_EQ(table().contextGetBinarySize(context, &size), 4950u);
  EXPECT_EQ(table().contextGetBinary(context, nullptr, 3, &size), 4950u);
  EXPECT_EQ(size, 3u);
}

// contextValidateBinary looks no handle up itself: its recorder refuses unknown ones with 5002.
TEST_F(ContextEntries, ValidateLeavesHandlesToItsRecorder) {
  openOutput();
  EXPECT_EQ(table().contextValidateBinary(apiHandle<Vyl_BackendHandle_t>(3), nullptr, nullptr,
                                          nullptr, 0),
            5002u);
  EXPECT_EQ(logs(), std::vector<std::string>{"No backend associated with the provided handle"});
}

// The free is recorded while the context is still registered; a free that failed to be written
// keeps the context and its graph mappings, and the retry removes both.
TEST_F(ContextEntries, FreeRecordsFirstThenRemovesTheContextAndItsGraphs) {
  openOutput();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  Vyl_ContextHandle_t freed = nullptr;
  Vyl_ContextHandle_t kept = nullptr;
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &freed), 0u);
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &kept), 0u);
  const dolvan::Handle freedHandle = dolvan::handleValue(freed);
  const dolvan::Handle keptHandle = dolvan::handleValue(kept);
  recorder.setGraphContext(101, freedHandle);
  recorder.setGraphContext(102, freedHandle);
  recorder.setGraphContext(201, keptHandle);
  const std::string before = blocks();

  // The writer's message about the failed write arrives while the block is being committed: the
  // context must still be registered then.
  static dolvan::Handle watched = 0;
  static int registeredDuringCommit = -1;
  watched = freedHandle;
  Vyl_LogHandle_t logger = nullptr;
  ASSERT_EQ(dolvan::logCreate(
                [](const char*, VylLog_Level_t, std::uint64_t, va_list) {
                  if (registeredDuringCommit == -1) {
                    registeredDuringCommit =
                        DolvanRecorder::getInstance().getContext(watched) ? 1 : 0;
                  }
                },
                VYL_LOG_LEVEL_ERROR, &logger),
            0u);
  {
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    EXPECT_EQ(table().contextFree(freed, nullptr), 5999u);
  }
  EXPECT_EQ(registeredDuringCommit, 1);
  EXPECT_EQ(blocks(), before);
  EXPECT_TRUE(recorder.getContext(freedHandle));
  EXPECT_EQ(recorder.getContextOfGraph(101), freedHandle);

  ASSERT_EQ(table().contextFree(freed, nullptr), 0u);
  EXPECT_EQ(blocks(),
            before + blockOf({"VALIDATE(error, interface.contextFree(context_0, NULL));"}));
  EXPECT_FALSE(recorder.getContext(freedHandle));
  EXPECT_EQ(recorder.getContextOfGraph(101), 0u);
  EXPECT_EQ(recorder.getContextOfGraph(102), 0u);
  EXPECT_EQ(recorder.getContextOfGraph(201), keptHandle);
  EXPECT_EQ(table().contextSetConfig(freed, nullptr), 5002u);

  ASSERT_EQ(table().contextFree(kept, nullptr), 0u);
  EXPECT_EQ(blocks(), before +
                          blockOf({"VALIDATE(error, interface.contextFree(context_0, NULL));"}) +
                          blockOf({"VALIDATE(error, interface.contextFree(context_1, NULL));"}));
  EXPECT_EQ(recorder.getContextOfGraph(201), 0u);
}

// A host log callback frees the context again while the first free's failed write is being
// reported: the inner free cannot write its block while the outer one is being written, so
// neither free lands and the context stays live; the host's retry then frees it.
TEST_F(ContextEntries, ContextFreedDuringItsOwnFailedFreeStaysLive) {
  openOutput();
  static Vyl_ContextHandle_t context = nullptr;
  static Vyl_ErrorHandle_t innerResult = 0;
  static bool inner = false;
  ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  static std::vector<std::string> messages;
  Vyl_LogHandle_t logger = nullptr;
  ASSERT_EQ(dolvan::logCreate(
                [](const char* format, VylLog_Level_t, std::uint64_t, va_list args) {
                  char text[512];
                  vsnprintf(text, sizeof text, format, args);
                  messages.push_back(text);
                  if (!inner) {
                    inner = true;
                    innerResult = table().contextFree(context, nullptr);
                  }
                },
                VYL_LOG_LEVEL_ERROR, &logger),
            0u);
  {
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    EXPECT_EQ(table().contextFree(context, nullptr), 5999u);
  }
  EXPECT_TRUE(inner);
  EXPECT_EQ(innerResult, 5999u);  // its block could not be written while the outer one was
  EXPECT_FALSE(dolvan_test::containsText(messages, "Could not deallocate the context."));
  EXPECT_TRUE(DolvanRecorder::getInstance().getContext(dolvan::handleValue(context)));
  EXPECT_EQ(table().contextFree(context, nullptr), 0u);
  EXPECT_FALSE(DolvanRecorder::getInstance().getContext(dolvan::handleValue(context)));
}

}  // namespace
