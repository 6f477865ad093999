// A graphAddNode whose allocation fails anywhere on its way either answers an error and leaves the
// program as it was, or lands its whole block with its names taken for good. So the host's retry
// of a failed call lands the block, and a later node of the same op never declares a name twice.
// The n-th allocation of the call is made to throw (tests/support/allocation_hooks.h), for every n
// until the call no longer reaches it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/core/core_test_support.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/op_builder.h"
#include "tests/support/allocation_hooks.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::Op;
using dolvan_test::table;
using dolvan_test::TestTensor;

// What one child made of the call with the failed allocation.
enum Outcome {
  kNotReached = 10,          // the call never came to the armed allocation: the sweep is done
  kWhole = 11,               // nothing of a failed call, or all of a landed one, and no name twice
  kFailedButWritten = 12,    // the call answered an error, yet its block is in the program
  kLandedWithoutBlock = 13,  // the call answered 0 and wrote nothing
  kRetryFailed = 14,         // the retry of the failed call, or the node after it, was refused
  kNameDeclaredTwice = 15,   // the program declares a variable twice
  kSetUpFailed = 16,
};

// Whether every variable the program declares ("<type> <name> = ...", "<type> <name>[] = ...")
// is declared once.
bool declaresEveryNameOnce(const std::string& program) {
  std::istringstream lines(program);
  std::set<std::string> names;
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t assign = line.find(" = ");
    if (line.rfind("   ", 0) != 0 || assign == std::string::npos) continue;
    std::string left = line.substr(0, assign);
    left.erase(0, left.find_first_not_of(' '));
    const std::size_t space = left.rfind(' ');
    // "<name> = ..." and "if (...) <name> = ..." assign; only "<type> <name> = ..." declares.
    if (space == std::string::npos || left.find('(') != std::string::npos) continue;
    std::string name = left.substr(space + 1);
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0)
      name.resize(name.size() - 2);
    if (!names.insert(name).second) return false;
  }
  return true;
}

// In a child working in `dir`: a graph with a node, then a node of a new shape with the `n`-th
// allocation from its start made to fail, its retry when it failed, and the same node once more.
int nodeWithFailureAt(const std::string& dir, long n) {
  return dolvan_test::runInChildAndExit([&]() -> int {
    if (chdir(dir.c_str()) != 0) return kSetUpFailed;
    Vyl_ContextHandle_t context = nullptr;
    Vyl_GraphHandle_t graph = nullptr;
    TestTensor input;
    TestTensor output{2};
    input.name("in").dims({1, 8});
    output.name("out").dims({1, 8});
    if (table().contextCreate(nullptr, nullptr, nullptr, &context) != 0 ||
        table().graphCreate(context, "net", nullptr, &graph) != 0 ||
        table().tensorCreateGraphTensor(graph, &input.get()) != 0 ||
        table().tensorCreateGraphTensor(graph, &output.get()) != 0) {
      return kSetUpFailed;
    }
    Op warm("warm", "Relu");
    warm.input(input.get()).output(output.get());
    if (table().graphAddNode(graph, warm.get()) != 0) return kSetUpFailed;
    TestTensor weights;
    weights.name("w").dims({8, 8}).data(256);
    // Params and a tensor param of names no node had before: new names, a new list of roles.
    Op op("conv", "Conv2d");
    op.scalar("group", 2u).scalar("stride", 1u).tensorParam("weights", weights.get());
    op.input(input.get()).output(output.get());

    const std::string before = dolvan_test::readFile("dolvan_output.c");
    dolvan_test::failAllocationAfter(n);
    const Vyl_ErrorHandle_t result = table().graphAddNode(graph, op.get());
    const bool failed = dolvan_test::allocationFailed();
    dolvan_test::failAllocationAfter(0);
    if (!failed) return kNotReached;
    const std::string after = dolvan_test::readFile("dolvan_output.c");
    if (result != 0 && after != before) return kFailedButWritten;
    if (result == 0 && after == before) return kLandedWithoutBlock;
    if (result != 0 && table().graphAddNode(graph, op.get()) != 0) return kRetryFailed;
    if (table().graphAddNode(graph, op.get()) != 0) return kRetryFailed;
    return declaresEveryNameOnce(dolvan_test::readFile("dolvan_output.c")) ? kWhole
                                                                           : kNameDeclaredTwice;
  });
}

TEST(NodeUnderAllocationFailure, EveryFailedAllocationLeavesNothingOrTheWholeNode) {
  dolvan_test::ScratchDir scratch;
  long n = 1;
  for (; n < 5000; ++n) {
    const std::string dir = scratch.file("fail_" + std::to_string(n));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const int outcome = nodeWithFailureAt(dir, n);
    if (outcome == kNotReached) break;
    EXPECT_EQ(outcome, kWhole) << "allocation " << n;
  }
  EXPECT_GT(n, 1) << "the call allocates";
  EXPECT_LT(n, 5000) << "the sweep ends";
}

}  // namespace
