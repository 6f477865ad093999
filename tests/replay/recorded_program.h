// The host's side of the output-file tests: a few calls made through the interface table, each
// noted in the program it is expected to be recorded into, and the check that a generated
// program replays to exactly those calls. A recording that switches files holds one program per
// pair of files, each replayed on its own, so every program starts with a context of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "core/entries/interface_table.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

// The calls that one generated program must replay, as the test backend traces them.
struct ExpectedProgram {
  HandleNames names;
  std::vector<std::string> trace;
};

// contextCreate(NULL, NULL, NULL, &context); on success the call is noted in `program`.
inline Vyl_ErrorHandle_t createContext(ExpectedProgram& program, Vyl_ContextHandle_t& context) {
  context = nullptr;
  const Vyl_ErrorHandle_t result =
      dolvan::dolvanInterfaceTable().contextCreate(nullptr, nullptr, nullptr, &context);
  if (result != 0) return result;
  const VylContext_Config_t* const none[] = {nullptr};  // a NULL list replays as {NULL}
  TraceLine line(program.names, "contextCreate");
  line.handle("backend", nullptr).handle("device", nullptr);
  appendContextConfigs(line, "config", none);
  program.trace.push_back(line.createdHandle("*context", context));
  return 0;
}

// A context tensor named `name` with `bytes` bytes of data; on success noted in `program`.
inline Vyl_ErrorHandle_t createTensor(ExpectedProgram& program, Vyl_ContextHandle_t context,
                                      const char* name, std::uint32_t bytes) {
  dolvan_test::TestTensor tensor;
  tensor.name(name).dims({bytes / 4}).data(bytes);
  const Vyl_Tensor_t passed = tensor.get();
  const Vyl_ErrorHandle_t result =
      dolvan::dolvanInterfaceTable().tensorCreateContextTensor(context, &tensor.get());
  if (result != 0) return result;
  TraceLine line(program.names, "tensorCreateContextTensor");
  line.handle("context", context);
  appendTensor(line, "tensor", &passed);
  program.trace.push_back(line);
  return 0;
}

// A context with one tensor of data in it: a program of its own.
inline void recordContextWithTensor(ExpectedProgram& program, const char* tensorName) {
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(createContext(program, context), 0u);
  ASSERT_EQ(createTensor(program, context, tensorName, 12), 0u);
}

// VylDolvan_initialize with the file option alone: ends the current program, when one is open.
inline Vyl_ErrorHandle_t switchFiles(const std::string& model, const std::string& data) {
  dolvan_test::DolvanConfigList next;
  return VylDolvan_initialize(next.files(model.c_str(), data.c_str()).get());
}

// Compiles `source` strictly, runs it beside a copy of `data` against the test backend, and
// expects a clean build, exit status 0 and exactly the program's calls.
inline void expectReplays(const std::string& source, const std::string& data,
                          const ExpectedProgram& program) {
  SCOPED_TRACE("replaying " + source);
  ReplayOptions options;
  options.compileFlags = kStrictFlags;
  const ReplayResult run = replay(source, data, options);
  ASSERT_TRUE(run.compiled) << run.compilerOutput;
  EXPECT_EQ(run.compilerOutput, "");
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  EXPECT_EQ(run.trace, program.trace);
}

}  // namespace dolvan_replay
