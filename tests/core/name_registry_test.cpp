// The names of the generated program: uniqueName's counters skip names already taken, claimName
// keeps a free name and derives a fresh one from a taken name, the frame's names are taken from
// the start, names stay taken across a switch of output files, and a graph's key stays its
// client name's form while its variable may be derived. Every case runs in its own process.
#include "core/name_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "core/records.h"
#include "tests/core/core_test_support.h"
#include "tests/core/scratch_names.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::DolvanContext;
using dolvan::DolvanRecorder;
using dolvan::Handle;
using dolvan::NameRegistry;

TEST(NameRegistry, CountersSkipTakenNamesAndNeverReuseANumber) {
  NameRegistry names;
  EXPECT_EQ(names.claimName("a_1"), "a_1");
  EXPECT_EQ(names.uniqueName("a"), "a_0");
  EXPECT_EQ(names.uniqueName("a"), "a_2");  // a_1 is skipped, its number used up
  EXPECT_EQ(names.uniqueName("a"), "a_3");
  EXPECT_EQ(names.uniqueName("b"), "b_0");  // a counter per base
  EXPECT_TRUE(names.isTaken("a_2"));
  EXPECT_FALSE(names.isTaken("a"));
}

// Many bases, as many as the op names of a large graph: every base keeps its own counter while the
// store of counters grows many times over.
TEST(NameRegistry, EveryBaseKeepsItsCounterAsTheCountersGrow) {
  NameRegistry names;
  constexpr int kBases = 50000;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < kBases; ++b) {
      const std::string base = "net_conv_" + std::to_string(b);
      ASSERT_EQ(names.uniqueName(base), base + "_" + std::to_string(round)) << b;
    }
  }
}

TEST(NameRegistry, ClaimKeepsAFreeNameAndDerivesFromATakenOne) {
  NameRegistry names;
  EXPECT_EQ(names.claimName("context_0_buffer"), "context_0_buffer");
  EXPECT_EQ(names.claimName("context_0_buffer"), "context_0_buffer_0");
  EXPECT_EQ(names.claimName("context_0_buffer"), "context_0_buffer_1");
  // Derived names come from the candidate's own counter, which also skips taken names.
  EXPECT_EQ(names.claimName("y_0"), "y_0");
  EXPECT_EQ(names.claimName("y"), "y");
  EXPECT_EQ(names.claimName("y"), "y_1");
  EXPECT_EQ(names.uniqueName("y"), "y_2");
}

// The op names of the fault: x_0 with its parameter x_0_param_0, and an op named x_0_param.
TEST(NameRegistry, NameUsedAsItStandsAndDrawnNameNeverMeet) {
  NameRegistry names;
  const std::string x = names.uniqueName("x");
  EXPECT_EQ(x, "x_0");
  EXPECT_EQ(names.claimName(x + "_param_0"), "x_0_param_0");
  EXPECT_EQ(names.uniqueName("x_0_param"), "x_0_param_1");
  // The other order: the drawn name comes first, the parameter gets a name of its own.
  EXPECT_EQ(names.uniqueName("z_0_param"), "z_0_param_0");
  EXPECT_EQ(names.uniqueName("z"), "z_0");
  EXPECT_EQ(names.claimName("z_0_param_0"), "z_0_param_0_0");
}

TEST(NameRegistry, NamesTakenFromTheStart) {
  NameRegistry names({"fp", "error"});
  EXPECT_TRUE(names.isTaken("fp"));
  EXPECT_EQ(names.claimName("fp"), "fp_0");
  EXPECT_EQ(names.claimName("error"), "error_0");
  EXPECT_EQ(names.claimName("fp_1"), "fp_1");
}

// Staged draws count as taken for the rest of the call, leave the registry untouched until they
// are adopted, and are gone when dropped; the counters advance either way.
TEST(NameRegistry, StagedNamesAreTakenOnlyOnceAdopted) {
  NameRegistry names;
  dolvan::StagedNames staged;
  EXPECT_EQ(names.uniqueName("a", staged), "a_0");
  EXPECT_EQ(names.claimName("b", staged), "b");
  EXPECT_EQ(names.claimName("b", staged), "b_0");  // taken within the call
  EXPECT_FALSE(names.isTaken("b"));
  staged.clear();  // the call did not land
  EXPECT_EQ(names.claimName("b", staged), "b");
  EXPECT_EQ(names.uniqueName("a", staged), "a_1");  // the number stays used up
  names.adopt(staged);
  EXPECT_TRUE(staged.hashes().empty());
  EXPECT_TRUE(names.isTaken("b"));
  EXPECT_TRUE(names.isTaken("a_1"));
  EXPECT_FALSE(names.isTaken("a_0"));
  EXPECT_EQ(names.claimName("b", staged), "b_1");  // b_0 was dropped with its call, its number not
}

// A call that does not land takes back the counters it started below the names it drew (the
// sub-objects of a context that was never made), and keeps every other counter's numbers used up.
TEST(NameRegistry, DiscardedCallTakesBackTheCountersBelowItsNames) {
  NameRegistry names;
  dolvan::StagedNames staged;
  EXPECT_EQ(names.uniqueName("context", staged), "context_0");
  EXPECT_EQ(names.uniqueName("context_0_config", staged), "context_0_config_0");
  EXPECT_EQ(names.claimName("context_0_binary", staged), "context_0_binary");
  EXPECT_EQ(names.claimName("context_0_binary", staged), "context_0_binary_0");
  EXPECT_EQ(names.uniqueName("g_conv", staged), "g_conv_0");  // an op of a graph that exists
  EXPECT_EQ(staged.newBases().size(), 4u);
  names.discard(staged);
  EXPECT_TRUE(staged.newBases().empty());
  EXPECT_EQ(names.uniqueName("context", staged), "context_1");
  EXPECT_EQ(names.uniqueName("g_conv", staged), "g_conv_1");
  EXPECT_EQ(names.uniqueName("context_0_config"), "context_0_config_0");
  EXPECT_EQ(names.claimName("context_0_binary"), "context_0_binary");
  EXPECT_EQ(names.claimName("context_0_binary"), "context_0_binary_0");
}

// A call made inside another sees the outer call's staged names as taken; a call that stages
// many names is searched through its index alike.
TEST(NameRegistry, InnerCallSeesTheOuterCallsNames) {
  NameRegistry names;
  dolvan::StagedNames outer;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(names.uniqueName("t", outer), "t_" + std::to_string(i));
  EXPECT_EQ(names.claimName("t_77", outer), "t_77_0");
  dolvan::StagedNames inner(&outer);
  EXPECT_EQ(names.claimName("t_5", inner), "t_5_0");
  EXPECT_EQ(names.claimName("t_100", inner), "t_100");
  names.adopt(inner);
  EXPECT_TRUE(names.isTaken("t_100"));
  EXPECT_FALSE(names.isTaken("t_5"));  // still the outer call's, unlanded
  EXPECT_EQ(outer.hashes().size(), 101u);
}

TEST(RecorderNames, TheFramesNamesAreTaken) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  for (const char* name : {"argc", "argv", "error", "logLevel", "logging", "fp", "providerList",
                           "numProviders", "interface", "loghandle"}) {
    EXPECT_TRUE(recorder.isNameTaken(name)) << name;
  }
  EXPECT_EQ(recorder.claimName("interface"), "interface_0");
  EXPECT_EQ(recorder.uniqueName("context"), "context_0");  // the counters are untouched
}

// The registry is never cleared: after a switch to a new pair of files the names drawn before
// stay taken and the counters go on.
TEST(RecorderNames, NamesStayTakenAcrossASwitchOfFiles) {
  dolvan_test::ScratchDir dir;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  EXPECT_EQ(recorder.uniqueName("context"), "context_0");
  EXPECT_EQ(recorder.claimName("context_0_buffer"), "context_0_buffer");
  dolvan_test::DolvanConfigList next;
  ASSERT_EQ(VylDolvan_initialize(next.files("second.c", "second.bin").get()), 0u);
  ASSERT_TRUE(dolvan_test::fileExists("second.c"));
  EXPECT_EQ(recorder.claimName("context_0_buffer"), "context_0_buffer_0");
  EXPECT_EQ(recorder.uniqueName("context"), "context_1");
}

TEST(RecorderNames, ScratchNamesPutsTheNamesBack) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  EXPECT_EQ(recorder.uniqueName("kept"), "kept_0");
  {
    const dolvan_test::ScratchNames scratch;
    EXPECT_EQ(recorder.claimName("t_dims"), "t_dims");
    EXPECT_EQ(recorder.uniqueName("kept"), "kept_1");
  }
  EXPECT_EQ(recorder.claimName("t_dims"), "t_dims");
  EXPECT_EQ(recorder.uniqueName("kept"), "kept_1");
}

// A graph named like the context's first tensor: whichever comes second gets a derived variable;
// the graph's key stays "<context>_" + its name's identifier form for the duplicate test and the
// lookup by name.
TEST(RecordNames, GraphKeyStaysWhenItsVariableIsDerived) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const std::shared_ptr<DolvanContext> first = recorder.getContext(recorder.createContext());
  EXPECT_EQ(first->createTensorName()->varName, "context_0_tensor_0");
  const Handle graph = first->addGraph("tensor_0");
  ASSERT_NE(graph, 0u);
  EXPECT_EQ(first->getGraph(graph)->getKey(), "context_0_tensor_0");
  EXPECT_EQ(first->getGraph(graph)->getVarName(), "context_0_tensor_0_0");
  EXPECT_EQ(first->getGraph(graph)->getGraphName(), "tensor_0");
  EXPECT_EQ(first->getGraphVarNames(), std::set<std::string>{"context_0_tensor_0"});
  EXPECT_EQ(first->getGraphHandleByName("context_0_tensor_0"), graph);
  EXPECT_EQ(first->getGraphHandleByName("context_0_tensor_0_0"), dolvan::nullObjectHandle);
  // The graph's tensors are named after its variable.
  EXPECT_EQ(first->getGraph(graph)->createTensorName()->varName, "context_0_tensor_0_0_tensor_0");

  // The other order: the graph keeps its name, the tensor's is derived.
  const std::shared_ptr<DolvanContext> second = recorder.getContext(recorder.createContext());
  const Handle early = second->addGraph("tensor_0");
  EXPECT_EQ(second->getGraph(early)->getVarName(), "context_1_tensor_0");
  EXPECT_EQ(second->createTensorName()->varName, "context_1_tensor_0_0");
  EXPECT_EQ(second->createTensorName()->varName, "context_1_tensor_1");
}

}  // namespace
