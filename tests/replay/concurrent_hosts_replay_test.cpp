// Many host threads record at once, end to end. All threads are released together and drive the
// library through its interface table; afterwards the generated program must compile strictly and
// run against the test backend, and the replayed trace restricted to one thread must be exactly
// that thread's calls, in its order, with its data. A torn or interleaved block, a name or handle
// of another thread, or an fread that reads another block's bytes shows up as a difference in some
// thread's lines.
//
// - Independent sessions: each thread builds, runs and frees whole sessions of its own (backend,
//   for some a device and a profile, a context with configurations, context and graph tensors with
//   data, a graph with a node, finalize, executes with input data). Sessions are told apart in the
//   trace by their handles: lines that share a handle belong to one session. The test backend
//   hands out handles of its own, so handles are compared by their symbolic names, renumbered by
//   first appearance within each session on both sides.
// - One shared model: a graph built before the threads start is given tensors and executed by all
//   threads at once, as a server does with one model and many request threads. The threads share
//   the context's and the graph's records (tensor names, execute numbers); their lines are told
//   apart by their tensor names and data.
// - A host log callback that calls back into the library from the logging thread, in the middle of
//   a recording that logs, while other threads record.
//
// The tensor ids of the replay are the test backend's, handed out in the program's order of
// creation, which depends on how the threads interleaved; they are read from the replayed
// tensorCreate lines by tensor name, and every later use of a tensor must carry that id.
//
// Run under ThreadSanitizer (label "threads"). The recording is not configured: the threads' first
// calls race to open the output, and only the end of each test switches the files, alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VylDolvan.h"
#include "core/entries/interface_table.h"
#include "core/records.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/backend_test_fixture.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/recorders/device_profile_test_fixture.h"
#include "tests/recorders/graph_test_fixture.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/device_profile_trace.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/tensor_ids.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::HandleNames;
using dolvan_replay::ReplayResult;
using dolvan_replay::TraceLine;
using dolvan_test::table;
using dolvan_test::TestTensor;

constexpr int kHostThreads = 12;
constexpr int kRoundsPerThread = 2;
constexpr int kExecutesPerRequestThread = 3;
// Generous: each recording takes about a second, also under ThreadSanitizer.
constexpr unsigned kWatchdogSeconds = 120;

// --- Running threads --------------------------------------------------------------------------

// Releases all of `count` threads at once when the last one arrives.
class StartLine {
 public:
  explicit StartLine(int count) : waiting_(count) {}
  void arriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) {
      released_.notify_all();
      return;
    }
    released_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  int waiting_;
};

// Starts `count` threads running `body(i)`, releases them together and joins them, waiting at most
// kWatchdogSeconds. Threads that hang (a deadlock) can no longer be joined, so the process ends
// then, with a message saying what hung.
void runThreadsTogether(const char* what, int count, const std::function<void(int)>& body) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread runner([&] {
    StartLine start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        start.arriveAndWait();
        body(i);
      });
    }
    for (std::thread& thread : threads) thread.join();
    finished.set_value();
  });
  if (done.wait_for(std::chrono::seconds(kWatchdogSeconds)) != std::future_status::ready) {
    std::fprintf(stderr, "DEADLOCK: %s did not finish within %u s\n", what, kWatchdogSeconds);
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
}

// --- Reading the replayed trace ---------------------------------------------------------------

const std::regex& handleNamePattern() {
  static const std::regex pattern("=h([0-9]+)\\b");
  return pattern;
}

// The handle names of `lines` renumbered h1, h2, ... by first appearance within them.
std::vector<std::string> renumberHandles(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> renamed;
  std::vector<std::string> result;
  for (const std::string& line : lines) {
    std::string out;
    auto last = line.cbegin();
    for (std::sregex_iterator it(line.begin(), line.end(), handleNamePattern()), end; it != end;
         ++it) {
      auto [entry, added] = renamed.try_emplace((*it)[1], "");
      if (added) entry->second = std::to_string(renamed.size());
      out.append(last, (*it)[0].first);
      out += "=h" + entry->second;
      last = (*it)[0].second;
    }
    out.append(last, line.cend());
    result.push_back(out);
  }
  return result;
}

// The replayed trace cut into sessions: lines that share a handle are in one session (joined
// transitively), in trace order, handles renumbered per session; lines without a handle apart.
struct SessionLines {
  std::vector<std::vector<std::string>> sessions;
  std::vector<std::string> withoutHandles;
};

SessionLines splitBySession(const std::vector<std::string>& trace) {
  std::map<std::string, std::string> parent;  // union-find over handle names
  const std::function<std::string(const std::string&)> root = [&](const std::string& h) {
    const std::string p = parent.try_emplace(h, h).first->second;
    if (p == h) return p;
    const std::string r = root(p);
    parent[h] = r;
    return r;
  };
  std::vector<std::vector<std::string>> handlesOfLine;
  for (const std::string& line : trace) {
    std::vector<std::string> handles;
    for (std::sregex_iterator it(line.begin(), line.end(), handleNamePattern()), end; it != end;
         ++it) {
      handles.push_back((*it)[1]);
    }
    for (std::size_t i = 1; i < handles.size(); ++i) parent[root(handles[i])] = root(handles[0]);
    handlesOfLine.push_back(handles);
  }
  SessionLines split;
  std::map<std::string, std::size_t> sessionOfRoot;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (handlesOfLine[i].empty()) {
      split.withoutHandles.push_back(trace[i]);
      continue;
    }
    auto [entry, added] =
        sessionOfRoot.try_emplace(root(handlesOfLine[i][0]), split.sessions.size());
    if (added) split.sessions.emplace_back();
    split.sessions[entry->second].push_back(trace[i]);
  }
  for (std::vector<std::string>& lines : split.sessions) lines = renumberHandles(lines);
  return split;
}

// The test backend's id of every tensor the replayed program created, by tensor name: the n-th
// tensorCreate line of the trace received testTensorId(n).
std::map<std::string, std::uint32_t> replayedTensorIds(const std::vector<std::string>& trace) {
  static const std::regex created(
      "^tensorCreate(Context|Graph)Tensor\\(.*?tensor=\\{version=[0-9]+, id=[0-9]+, "
      "name=\"([^\"]*)\"");
  std::map<std::string, std::uint32_t> ids;
  std::uint32_t n = 0;
  for (const std::string& line : trace) {
    if (line.rfind("tensorCreate", 0) != 0) continue;
    ++n;
    std::smatch match;
    if (std::regex_search(line, match, created)) ids[match[2]] = dolvan_replay::testTensorId(n);
  }
  return ids;
}

// Where two traces first differ, for a failure message that fits on a screen.
std::string firstDifference(const std::vector<std::string>& actual,
                            const std::vector<std::string>& expected) {
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  std::ostringstream text;
  text << "replayed " << actual.size() << " lines, expected " << expected.size()
       << "; first difference at line " << i
       << ":\n  replayed: " << (i < actual.size() ? actual[i] : "(none)")
       << "\n  expected: " << (i < expected.size() ? expected[i] : "(none)");
  return text.str();
}

// --- What a host thread did -------------------------------------------------------------------

// Bytes of one purpose of one host, different from every other host's and purpose's.
std::vector<std::uint8_t> hostBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(generator() >> 24);
  return bytes;
}

// Maps a host tensor id to the id the same tensor has in the replay.
using ReplayId = std::function<std::uint32_t(std::uint32_t hostId)>;

Vyl_Tensor_t withReplayId(Vyl_Tensor_t tensor, const ReplayId& replayId) {
  tensor.v1.id = replayId(tensor.v1.id);  // the id lies at the same place in both versions
  return tensor;
}

// The calls one host thread made through the table. Each call leaves an expectation behind that
// builds the call's trace line once the replay has given the tensors their ids; the host owns
// every record and buffer those expectations point into.
class HostCalls {
 public:
  explicit HostCalls(std::string tag) : tag_(std::move(tag)) {}
  HostCalls(const HostCalls&) = delete;
  HostCalls& operator=(const HostCalls&) = delete;
  virtual ~HostCalls() = default;

  const std::string& tag() const { return tag_; }
  // Host id -> name of the tensors this host created.
  const std::map<std::uint32_t, std::string>& createdTensors() const { return tensorNameOfId_; }

  // The lines of the calls, in call order, with `names` naming the handles.
  std::vector<std::string> expectedLines(HandleNames& names, const ReplayId& replayId) const {
    std::vector<std::string> lines;
    for (const Expectation& e : expected_) lines.push_back(e(names, replayId));
    return lines;
  }

 protected:
  using Expectation = std::function<std::string(HandleNames&, const ReplayId&)>;

  bool succeeded(Vyl_ErrorHandle_t result, const char* member) {
    EXPECT_EQ(result, 0u) << member << " of " << tag_;
    return result == 0;
  }
  void expect(Expectation e) { expected_.push_back(std::move(e)); }

  // A tensor named "<tag>_<role>", kept by the host.
  TestTensor& newTensor(const char* role, std::int32_t type,
                        std::initializer_list<std::uint32_t> dims) {
    names_.push_back(tag_ + "_" + role);
    TestTensor& t = tensors_.emplace_back();
    t.name(names_.back().c_str()).dims(dims);
    t.v1().type = type;
    return t;
  }
  std::vector<std::uint8_t>& newBuffer(std::size_t size, std::uint32_t seed) {
    return buffers_.emplace_back(hostBytes(size, seed));
  }
  // A copy of `tensor` whose client buffer is `bytes`.
  static Vyl_Tensor_t withBuffer(const Vyl_Tensor_t& tensor, std::vector<std::uint8_t>& bytes) {
    Vyl_Tensor_t copy = tensor;
    copy.v1.clientBuf.data = bytes.data();
    copy.v1.clientBuf.dataSize = static_cast<std::uint32_t>(bytes.size());
    return copy;
  }

  // Creates `tensor` in `context` or, when that is null, in `graph`.
  bool createTensor(TestTensor& tensor, Vyl_ContextHandle_t context, Vyl_GraphHandle_t graph) {
    const Vyl_Tensor_t passed = tensor.get();
    const bool inContext = context != nullptr;
    const Vyl_ErrorHandle_t result = inContext
                                         ? table().tensorCreateContextTensor(context, &tensor.get())
                                         : table().tensorCreateGraphTensor(graph, &tensor.get());
    if (!succeeded(result, inContext ? "tensorCreateContextTensor" : "tensorCreateGraphTensor")) {
      return false;
    }
    EXPECT_NE(tensor.get().v1.id, 0u) << tensor.get().v1.name;
    tensorNameOfId_[tensor.get().v1.id] = tensor.get().v1.name;
    const void* owner = inContext ? static_cast<const void*>(context) : graph;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, inContext ? "tensorCreateContextTensor" : "tensorCreateGraphTensor");
      l.handle(inContext ? "context" : "graph", owner);
      dolvan_replay::appendTensor(l, "tensor", &passed);
      return l.text();
    });
    return true;
  }

  bool execute(Vyl_GraphHandle_t graph, const std::vector<Vyl_Tensor_t>& inputs,
               const std::vector<Vyl_Tensor_t>& outputs, Vyl_ProfileHandle_t profile) {
    std::vector<Vyl_Tensor_t> in = inputs;  // the table takes a mutable output array
    std::vector<Vyl_Tensor_t> out = outputs;
    if (!succeeded(table().graphExecute(graph, in.data(), static_cast<std::uint32_t>(in.size()),
                                        out.data(), static_cast<std::uint32_t>(out.size()), profile,
                                        nullptr),
                   "graphExecute")) {
      return false;
    }
    expect([=](HandleNames& n, const ReplayId& replayId) {
      std::vector<Vyl_Tensor_t> replayedIn, replayedOut;
      for (const Vyl_Tensor_t& t : in) replayedIn.push_back(withReplayId(t, replayId));
      for (const Vyl_Tensor_t& t : out) replayedOut.push_back(withReplayId(t, replayId));
      TraceLine l(n, "graphExecute");
      l.handle("graph", graph);
      dolvan_replay::appendTensorArray(l, "inputs", replayedIn.data(),
                                       static_cast<std::uint32_t>(replayedIn.size()));
      l.u32("numInputs", static_cast<std::uint32_t>(replayedIn.size()));
      dolvan_replay::appendTensorArray(l, "outputs", replayedOut.data(),
                                       static_cast<std::uint32_t>(replayedOut.size()));
      return l.u32("numOutputs", static_cast<std::uint32_t>(replayedOut.size()))
          .handle("profile", profile)
          .handle("signal", nullptr)
          .text();
    });
    return true;
  }

  // One fully connected node on `inputs` and `outputs`, with a scalar and a static tensor
  // parameter with data (never created: its id 0 is passed as it is).
  bool addNode(Vyl_GraphHandle_t graph, const std::vector<Vyl_Tensor_t>& inputs,
               const std::vector<Vyl_Tensor_t>& outputs, std::uint8_t keepDims,
               std::uint32_t biasSeed) {
    TestTensor& bias = newTensor("bias", 4, {4});
    bias.rawData(hostBytes(16, biasSeed));
    Vyl_Param_t scalar{};
    scalar.paramType = VYL_PARAMTYPE_SCALAR;
    scalar.name = "keep_dims";
    scalar.scalarParam.dataType = VYL_DATATYPE_BOOL_8;
    scalar.scalarParam.bool8Value = keepDims;
    Vyl_Param_t tensorParam{};
    tensorParam.paramType = VYL_PARAMTYPE_TENSOR;
    tensorParam.name = "bias";
    tensorParam.tensorParam = bias.get();
    names_.push_back("fc_" + tag_);
    const char* opName = names_.back().c_str();

    std::vector<Vyl_Param_t> params = {scalar, tensorParam};
    std::vector<Vyl_Tensor_t> in = inputs;
    std::vector<Vyl_Tensor_t> out = outputs;
    if (!succeeded(table().graphAddNode(graph, opConfig(opName, params, in, out)),
                   "graphAddNode")) {
      return false;
    }
    expect([=](HandleNames& n, const ReplayId& replayId) {
      std::vector<Vyl_Param_t> replayedParams = params;
      for (Vyl_Param_t& p : replayedParams) {
        if (p.paramType == VYL_PARAMTYPE_TENSOR) {
          p.tensorParam = withReplayId(p.tensorParam, replayId);
        }
      }
      std::vector<Vyl_Tensor_t> replayedIn, replayedOut;
      for (const Vyl_Tensor_t& t : in) replayedIn.push_back(withReplayId(t, replayId));
      for (const Vyl_Tensor_t& t : out) replayedOut.push_back(withReplayId(t, replayId));
      TraceLine l(n, "graphAddNode");
      l.handle("graph", graph);
      dolvan_replay::appendOpConfig(l, "opConfig",
                                    opConfig(opName, replayedParams, replayedIn, replayedOut));
      return l.text();
    });
    return true;
  }

  bool finalize(Vyl_GraphHandle_t graph, Vyl_ProfileHandle_t profile) {
    if (!succeeded(table().graphFinalize(graph, profile, nullptr), "graphFinalize")) return false;
    expect([=](HandleNames& n, const ReplayId&) {
      return TraceLine(n, "graphFinalize")
          .handle("graph", graph)
          .handle("profile", profile)
          .handle("signal", nullptr)
          .text();
    });
    return true;
  }

  bool freeContext(Vyl_ContextHandle_t context, Vyl_ProfileHandle_t profile) {
    if (!succeeded(table().contextFree(context, profile), "contextFree")) return false;
    expect([=](HandleNames& n, const ReplayId&) {
      return TraceLine(n, "contextFree")
          .handle("context", context)
          .handle("profile", profile)
          .text();
    });
    return true;
  }

  bool freeBackend(Vyl_BackendHandle_t backend) {
    if (!succeeded(table().backendFree(backend), "backendFree")) return false;
    expect([=](HandleNames& n, const ReplayId&) {
      return TraceLine(n, "backendFree").handle("backend", backend).text();
    });
    return true;
  }

  std::deque<std::string> names_;  // deques: what they hold is pointed to
  std::deque<TestTensor> tensors_;
  std::deque<std::vector<std::uint8_t>> buffers_;

 private:
  static Vyl_OpConfig_t opConfig(const char* name, std::vector<Vyl_Param_t>& params,
                                 std::vector<Vyl_Tensor_t>& inputs,
                                 std::vector<Vyl_Tensor_t>& outputs) {
    Vyl_OpConfig_t op{};
    op.version = VYL_OPCONFIG_VERSION_1;
    op.v1.name = name;
    op.v1.packageName = "vyl.aisw";
    op.v1.typeName = "FullyConnected";
    op.v1.numOfParams = static_cast<std::uint32_t>(params.size());
    op.v1.params = params.data();
    op.v1.numOfInputs = static_cast<std::uint32_t>(inputs.size());
    op.v1.inputTensors = inputs.data();
    op.v1.numOfOutputs = static_cast<std::uint32_t>(outputs.size());
    op.v1.outputTensors = outputs.data();
    return op;
  }

  const std::string tag_;
  std::map<std::uint32_t, std::string> tensorNameOfId_;
  std::vector<Expectation> expected_;
};

// The replay id of every tensor the hosts created, looked up by its name in the replay.
ReplayId replayIdsOf(const std::vector<const HostCalls*>& hosts,
                     const std::map<std::string, std::uint32_t>& replayedIds) {
  auto nameOfId = std::make_shared<std::map<std::uint32_t, std::string>>();
  for (const HostCalls* host : hosts) {
    for (const auto& [id, name] : host->createdTensors()) {
      EXPECT_TRUE(nameOfId->emplace(id, name).second) << "tensor id " << id << " handed out twice";
    }
  }
  return [nameOfId, replayedIds](std::uint32_t hostId) {
    const auto name = nameOfId->find(hostId);
    if (name == nameOfId->end()) return hostId;  // never created: passed as it is
    const auto id = replayedIds.find(name->second);
    return id != replayedIds.end() ? id->second : 0u;
  };
}

// One whole session of one thread: device, backend, profile and context with configurations,
// tensors with data, a graph with a node, finalize, executes, frees.
class Session : public HostCalls {
 public:
  Session(int thread, int round)
      : HostCalls("t" + std::to_string(thread) + "_r" + std::to_string(round)),
        thread_(thread),
        round_(round),
        graphName_("net_" + tag()),
        platformText_("soc " + tag()),
        oemText_("oem " + tag()) {}

  const std::string& graphName() const { return graphName_; }

  // Makes all calls of the session; stops at the first that fails (the comparison shows it).
  void run() {
    if (withDevice() && !createDevice()) return;
    if (!createBackend()) return;
    if (withProfile() && !createProfile()) return;
    if (!createContextAndGraph()) return;
    TestTensor& weights = newTensor("weights", 4, {4, 4});  // static, with data
    weights.rawData(hostBytes(64, seed(1)));
    TestTensor& input = newTensor("input", 0, {1, 4});
    TestTensor& output = newTensor("output", 1, {1, 4});
    if (!createTensor(weights, context_, nullptr) || !createTensor(input, nullptr, graph_) ||
        !createTensor(output, nullptr, graph_)) {
      return;
    }
    if (!addNode(graph_, {input.get(), weights.get()}, {output.get()},
                 static_cast<std::uint8_t>(thread_ % 2), seed(2))) {
      return;
    }
    if (!finalize(graph_, profile_)) return;
    for (std::uint32_t e = 0; e < 2; ++e) {
      Vyl_GraphHandle_t graph = graph_;
      if (e == 1 && retrievesGraph() && !retrieve(graph)) return;
      std::vector<std::uint8_t>& frame = newBuffer(16, seed(10 + e));
      std::vector<std::uint8_t>& result = newBuffer(16, seed(20 + e));
      if (!execute(graph, {withBuffer(input.get(), frame)}, {withBuffer(output.get(), result)},
                   profile_)) {
        return;
      }
    }
    if (!freeContext(context_, profile_)) return;
    if (withProfile() && !freeProfile()) return;
    if (!freeBackend(backend_)) return;
    if (withDevice()) freeDevice();
  }

 private:
  bool withDevice() const { return thread_ % 2 == 0; }
  bool withProfile() const { return thread_ % 3 == 0; }
  bool retrievesGraph() const { return thread_ % 4 == 1; }
  std::uint32_t number() const { return static_cast<std::uint32_t>(thread_ * 10 + round_); }
  std::uint32_t seed(std::uint32_t purpose) const { return number() * 1000u + purpose; }

  bool createDevice() {
    cores_ = {dolvan_test::coreInfo(0, static_cast<std::uint32_t>(thread_ % 3)),
              dolvan_test::coreInfo(1, 2)};
    hardware_ = {dolvan_test::hardwareDevice(number(), 7, cores_.data(), 2)};
    platform_ = dolvan_test::platformInfo(hardware_.data(), 1);
    deviceConfigs_.platformInfo(&platform_);
    const VylDevice_Config_t** list = deviceConfigs_.get();
    if (!succeeded(table().deviceCreate(nullptr, list, &device_), "deviceCreate")) return false;
    const Vyl_DeviceHandle_t device = device_;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "deviceCreate");
      l.handle("logger", nullptr);
      dolvan_replay::appendDeviceConfigs(l, "config", list);
      return l.createdHandle("*device", device).text();
    });
    return true;
  }

  bool createBackend() {
    backendConfigs_.errorReporting(thread_ % 3, number()).platform(platformText_.c_str());
    const VylBackend_Config_t** list = backendConfigs_.get();
    if (!succeeded(table().backendCreate(nullptr, list, &backend_), "backendCreate")) return false;
    const Vyl_BackendHandle_t backend = backend_;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "backendCreate");
      l.handle("logger", nullptr);
      dolvan_replay::appendBackendConfigs(l, "config", list);
      return l.createdHandle("*backend", backend).text();
    });
    return true;
  }

  bool createProfile() {
    const VylProfile_Level_t level = 1 + static_cast<VylProfile_Level_t>(round_);
    if (!succeeded(table().profileCreate(backend_, level, &profile_), "profileCreate")) {
      return false;
    }
    const Vyl_BackendHandle_t backend = backend_;
    const Vyl_ProfileHandle_t profile = profile_;
    expect([=](HandleNames& n, const ReplayId&) {
      return TraceLine(n, "profileCreate")
          .handle("backend", backend)
          .u32("level", level)
          .createdHandle("*profile", profile)
          .text();
    });
    profileConfigs_.maxEvents(1000 + number());
    const VylProfile_Config_t** list = profileConfigs_.get();
    if (!succeeded(table().profileSetConfig(profile_, list), "profileSetConfig")) return false;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "profileSetConfig");
      l.handle("profile", profile);
      dolvan_replay::appendProfileConfigs(l, "config", list);
      return l.text();
    });
    return true;
  }

  bool createContextAndGraph() {
    contextConfigs_.priority(thread_)
        .oemString(oemText_.c_str())
        .memoryLimitHint(4096ull * number());
    const VylContext_Config_t** list = contextConfigs_.get();
    if (!succeeded(table().contextCreate(backend_, device_, list, &context_), "contextCreate")) {
      return false;
    }
    const Vyl_BackendHandle_t backend = backend_;
    const Vyl_DeviceHandle_t device = device_;
    const Vyl_ContextHandle_t context = context_;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "contextCreate");
      l.handle("backend", backend).handle("device", device);
      dolvan_replay::appendContextConfigs(l, "config", list);
      return l.createdHandle("*context", context).text();
    });

    graphConfigs_.priority(-thread_);
    const VylGraph_Config_t** graphList = graphConfigs_.get();
    if (!succeeded(table().graphCreate(context_, graphName_.c_str(), graphList, &graph_),
                   "graphCreate")) {
      return false;
    }
    const Vyl_GraphHandle_t graph = graph_;
    const char* graphName = graphName_.c_str();
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "graphCreate");
      l.handle("context", context).str("graphName", graphName);
      dolvan_replay::appendGraphConfigs(l, "config", graphList);
      return l.createdHandle("*graph", graph).text();
    });
    return true;
  }

  bool retrieve(Vyl_GraphHandle_t& graph) {
    Vyl_GraphHandle_t retrieved = nullptr;
    if (!succeeded(table().graphRetrieve(context_, graphName_.c_str(), &retrieved),
                   "graphRetrieve")) {
      return false;
    }
    EXPECT_EQ(retrieved, graph_) << tag();
    const Vyl_ContextHandle_t context = context_;
    const char* graphName = graphName_.c_str();
    expect([=](HandleNames& n, const ReplayId&) {
      return TraceLine(n, "graphRetrieve")
          .handle("context", context)
          .str("graphName", graphName)
          .handle("*graph", retrieved)
          .text();
    });
    graph = retrieved;
    return true;
  }

  bool freeProfile() {
    const Vyl_ProfileHandle_t profile = profile_;
    if (!succeeded(table().profileFree(profile), "profileFree")) return false;
    expect([=](HandleNames& n, const ReplayId&) {
      return TraceLine(n, "profileFree").handle("profile", profile).text();
    });
    return true;
  }

  void freeDevice() {
    const Vyl_DeviceHandle_t device = device_;
    if (!succeeded(table().deviceFree(device), "deviceFree")) return;
    expect([=](HandleNames& n, const ReplayId&) {
      return TraceLine(n, "deviceFree").handle("device", device).text();
    });
  }

  const int thread_;
  const int round_;
  const std::string graphName_;
  const std::string platformText_;
  const std::string oemText_;

  Vyl_DeviceHandle_t device_ = nullptr;
  Vyl_BackendHandle_t backend_ = nullptr;
  Vyl_ProfileHandle_t profile_ = nullptr;
  Vyl_ContextHandle_t context_ = nullptr;
  Vyl_GraphHandle_t graph_ = nullptr;

  std::vector<VylDevice_CoreInfo_t> cores_;
  std::vector<VylDevice_HardwareDeviceInfo_t> hardware_;
  VylDevice_PlatformInfo_t platform_{};
  dolvan_test::DeviceConfigs deviceConfigs_;
  dolvan_test::BackendConfigs backendConfigs_;
  dolvan_test::ProfileConfigs profileConfigs_;
  dolvan_test::ContextConfigs contextConfigs_;
  dolvan_test::GraphConfigs graphConfigs_;
};

// --- The fixture ------------------------------------------------------------------------------

class ConcurrentHostsReplay : public ::testing::Test {
 protected:
  ConcurrentHostsReplay() {
    for (int t = 0; t < kHostThreads; ++t) {
      for (int r = 0; r < kRoundsPerThread; ++r) {
        sessions_.push_back(std::make_unique<Session>(t, r));
      }
    }
  }

  // The sessions of thread `t`, one after the other.
  void runSessionsOf(int t) {
    for (int r = 0; r < kRoundsPerThread; ++r) sessions_[t * kRoundsPerThread + r]->run();
  }

  // Ends the recording (switching files writes the footer and closes both), compiles the program
  // strictly and runs it against the test backend.
  ReplayResult finishAndReplay() {
    dolvan_test::DolvanConfigList next;
    EXPECT_EQ(VylDolvan_initialize(next.files("after.c", "after.bin").get()), 0u);
    dolvan_replay::ReplayOptions options;
    options.compileFlags = {"-Wall", "-Wextra", "-Werror"};
    return dolvan_replay::replay("dolvan_output.c", "params.bin", options);
  }

  // Compares each session's part of the trace with the session's calls; `withoutHandles` are the
  // lines that belong to no session, in order.
  void checkSessions(const ReplayResult& r, const std::vector<std::string>& withoutHandles) {
    std::vector<const HostCalls*> hosts;
    for (const std::unique_ptr<Session>& session : sessions_) hosts.push_back(session.get());
    const ReplayId replayId = replayIdsOf(hosts, replayedTensorIds(r.trace));
    const SessionLines split = splitBySession(r.trace);
    EXPECT_EQ(split.withoutHandles, withoutHandles);
    EXPECT_EQ(split.sessions.size(), sessions_.size());
    std::size_t expectedLines = withoutHandles.size();
    for (const std::unique_ptr<Session>& session : sessions_) {
      HandleNames names;
      const std::vector<std::string> expected =
          renumberHandles(session->expectedLines(names, replayId));
      expectedLines += expected.size();
      // The session's part of the trace: the one that names its graph.
      const std::string mark = "graphName=\"" + session->graphName() + "\"";
      std::vector<const std::vector<std::string>*> found;
      for (const std::vector<std::string>& lines : split.sessions) {
        for (const std::string& line : lines) {
          if (line.find(mark) != std::string::npos) {
            found.push_back(&lines);
            break;
          }
        }
      }
      ASSERT_EQ(found.size(), 1u) << "parts of the trace that name " << session->graphName();
      EXPECT_TRUE(*found[0] == expected)
          << "session " << session->tag() << ": " << firstDifference(*found[0], expected);
    }
    EXPECT_EQ(r.trace.size(), expectedLines);
  }

  dolvan_test::ScratchDir scratch_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

// The program compiled without a diagnostic and ran to its end without an error.
void expectReplayed(const ReplayResult& r) {
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.compilerOutput, "");
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
}

TEST_F(ConcurrentHostsReplay, EachThreadsSessionsReplayInItsOrderWithItsData) {
  dolvan_test::captureLogs();
  runThreadsTogether("the session threads", kHostThreads, [&](int t) { runSessionsOf(t); });
  // Every call was accepted and nothing was dropped: not a single message.
  EXPECT_EQ(dolvan_test::takeLogTexts(), std::vector<std::string>{});
  const ReplayResult r = finishAndReplay();
  ASSERT_NO_FATAL_FAILURE(expectReplayed(r));
  checkSessions(r, {});
}

// --- One model shared by all threads ----------------------------------------------------------

// The model that the main thread builds before the threads start and frees after they ended.
class SharedModel : public HostCalls {
 public:
  SharedModel() : HostCalls("shared") {}

  void build() {
    backendConfigs_.platform("shared soc");
    const VylBackend_Config_t** backendList = backendConfigs_.get();
    ASSERT_TRUE(succeeded(table().backendCreate(nullptr, backendList, &backend_), "backendCreate"));
    const Vyl_BackendHandle_t backend = backend_;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "backendCreate");
      l.handle("logger", nullptr);
      dolvan_replay::appendBackendConfigs(l, "config", backendList);
      return l.createdHandle("*backend", backend).text();
    });
    contextConfigs_.priority(1);
    const VylContext_Config_t** contextList = contextConfigs_.get();
    ASSERT_TRUE(succeeded(table().contextCreate(backend_, nullptr, contextList, &context_),
                          "contextCreate"));
    const Vyl_ContextHandle_t context = context_;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "contextCreate");
      l.handle("backend", backend).handle("device", nullptr);
      dolvan_replay::appendContextConfigs(l, "config", contextList);
      return l.createdHandle("*context", context).text();
    });
    graphConfigs_.priority(0);
    const VylGraph_Config_t** graphList = graphConfigs_.get();
    ASSERT_TRUE(
        succeeded(table().graphCreate(context_, "shared_net", graphList, &graph_), "graphCreate"));
    const Vyl_GraphHandle_t graph = graph_;
    expect([=](HandleNames& n, const ReplayId&) {
      TraceLine l(n, "graphCreate");
      l.handle("context", context).str("graphName", "shared_net");
      dolvan_replay::appendGraphConfigs(l, "config", graphList);
      return l.createdHandle("*graph", graph).text();
    });
    TestTensor& weights = newTensor("weights", 4, {4, 4});
    weights.rawData(hostBytes(64, 1));
    input_ = &newTensor("input", 0, {1, 4});
    output_ = &newTensor("output", 1, {1, 4});
    ASSERT_TRUE(createTensor(weights, context_, nullptr));
    ASSERT_TRUE(createTensor(*input_, nullptr, graph_));
    ASSERT_TRUE(createTensor(*output_, nullptr, graph_));
    ASSERT_TRUE(addNode(graph_, {input_->get(), weights.get()}, {output_->get()}, 1, 2));
    ASSERT_TRUE(finalize(graph_, nullptr));
  }
  void free() {
    ASSERT_TRUE(freeContext(context_, nullptr));
    ASSERT_TRUE(freeBackend(backend_));
  }

  Vyl_ContextHandle_t context() const { return context_; }
  Vyl_GraphHandle_t graph() const { return graph_; }
  const Vyl_Tensor_t& input() const { return input_->get(); }
  const Vyl_Tensor_t& output() const { return output_->get(); }

 private:
  Vyl_BackendHandle_t backend_ = nullptr;
  Vyl_ContextHandle_t context_ = nullptr;
  Vyl_GraphHandle_t graph_ = nullptr;
  TestTensor* input_ = nullptr;
  TestTensor* output_ = nullptr;
  dolvan_test::BackendConfigs backendConfigs_;
  dolvan_test::ContextConfigs contextConfigs_;
  dolvan_test::GraphConfigs graphConfigs_;
};

// A request thread of the shared model: a lookup table in the shared context and a state tensor
// in the shared graph, both its own, then executes with inputs and output buffers of its own.
class RequestThread : public HostCalls {
 public:
  explicit RequestThread(int thread) : HostCalls("t" + std::to_string(thread)), thread_(thread) {}

  void run(const SharedModel& model) {
    TestTensor& lut = newTensor("lut", 4, {8});
    lut.rawData(hostBytes(32, seed(1)));
    TestTensor& state = newTensor("state", 0, {1, 4});
    if (!createTensor(lut, model.context(), nullptr) ||
        !createTensor(state, nullptr, model.graph())) {
      return;
    }
    for (std::uint32_t e = 0; e < kExecutesPerRequestThread; ++e) {
      std::vector<std::uint8_t>& frame = newBuffer(16, seed(10 + e));
      std::vector<std::uint8_t>& stateData = newBuffer(16, seed(20 + e));
      std::vector<std::uint8_t>& result = newBuffer(16, seed(30 + e));
      if (!execute(
              model.graph(),
              {withBuffer(model.input(), frame), withBuffer(state.get(), stateData), lut.get()},
              {withBuffer(model.output(), result)}, nullptr)) {
        return;
      }
    }
  }

 private:
  std::uint32_t seed(std::uint32_t purpose) const {
    return static_cast<std::uint32_t>(100 + thread_) * 1000u + purpose;
  }
  const int thread_;
};

TEST_F(ConcurrentHostsReplay, OneModelExecutedByAllThreadsReplaysEachThreadsRequests) {
  dolvan_test::captureLogs();
  SharedModel model;
  ASSERT_NO_FATAL_FAILURE(model.build());
  std::vector<std::unique_ptr<RequestThread>> requests;
  for (int t = 0; t < kHostThreads; ++t) requests.push_back(std::make_unique<RequestThread>(t));
  runThreadsTogether("the request threads", kHostThreads, [&](int t) { requests[t]->run(model); });
  ASSERT_NO_FATAL_FAILURE(model.free());
  EXPECT_EQ(dolvan_test::takeLogTexts(), std::vector<std::string>{});
  const ReplayResult r = finishAndReplay();
  ASSERT_NO_FATAL_FAILURE(expectReplayed(r));

  // The model's lines are the trace's first and last; every line between them is one thread's,
  // and each thread's lines are its calls in order. All lines name the same few handles, created
  // by the model's first lines, so one naming serves all.
  std::vector<const HostCalls*> hosts = {&model};
  for (const std::unique_ptr<RequestThread>& request : requests) hosts.push_back(request.get());
  const ReplayId replayId = replayIdsOf(hosts, replayedTensorIds(r.trace));
  HandleNames names;
  const std::vector<std::string> modelLines = model.expectedLines(names, replayId);
  constexpr std::size_t kModelLinesAtEnd = 2;  // contextFree, backendFree
  ASSERT_GT(r.trace.size(), modelLines.size());
  const std::vector<std::string> first(r.trace.begin(),
                                       r.trace.begin() + (modelLines.size() - kModelLinesAtEnd));
  const std::vector<std::string> last(r.trace.end() - kModelLinesAtEnd, r.trace.end());
  EXPECT_EQ(first,
            std::vector<std::string>(modelLines.begin(), modelLines.end() - kModelLinesAtEnd));
  EXPECT_EQ(last, std::vector<std::string>(modelLines.end() - kModelLinesAtEnd, modelLines.end()));

  std::map<std::string, int> threadOfLine;
  std::vector<std::vector<std::string>> expected;
  for (int t = 0; t < kHostThreads; ++t) {
    HandleNames threadNames = names;  // the model's handles, named as in the model's lines
    expected.push_back(requests[t]->expectedLines(threadNames, replayId));
    for (const std::string& line : expected.back()) {
      EXPECT_TRUE(threadOfLine.emplace(line, t).second) << "a line of two threads: " << line;
    }
  }
  std::vector<std::vector<std::string>> replayed(kHostThreads);
  for (auto it = r.trace.begin() + static_cast<std::ptrdiff_t>(first.size());
       it != r.trace.end() - kModelLinesAtEnd; ++it) {
    const auto owner = threadOfLine.find(*it);
    EXPECT_NE(owner, threadOfLine.end()) << "a replayed line of no thread: " << *it;
    if (owner != threadOfLine.end()) replayed[owner->second].push_back(*it);
  }
  for (int t = 0; t < kHostThreads; ++t) {
    EXPECT_TRUE(replayed[t] == expected[t])
        << "thread " << t << ": " << firstDifference(replayed[t], expected[t]);
  }
}

// --- A log callback that calls back into the library ------------------------------------------

// What the calling-back thread saw: its messages and the results of the calls its callback made.
struct CallbackRecord {
  std::vector<std::string> messages;
  std::vector<std::uint32_t> capabilityKeys;     // keys of the recorded queries, in order
  std::vector<Vyl_ErrorHandle_t> nestedResults;  // propertyHasCapability, backendQueryApiVersion
};

thread_local CallbackRecord* tCallingBack = nullptr;  // set on the thread whose callback calls in
thread_local bool tInCallback = false;
thread_local std::uint32_t tNextKey = 500;

std::mutex gOtherMessagesMutex;
std::vector<std::string> gOtherMessages;  // messages of every other thread (there must be none)

// The host's callback: keeps the message and, on the calling-back thread (not from within its own
// nested calls), calls a recorded query and an answered one of the table, on the thread that is
// logging, which may be in the middle of a recording and hold the recorder's lock.
void callingBackCallback(const char* format, VylLog_Level_t /*level*/, std::uint64_t /*timestamp*/,
                         va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  if (tCallingBack == nullptr) {
    std::lock_guard<std::mutex> lock(gOtherMessagesMutex);
    gOtherMessages.push_back(text);
    return;
  }
  tCallingBack->messages.push_back(text);
  if (tInCallback) return;
  tInCallback = true;
  const std::uint32_t key = tNextKey++;
  tCallingBack->capabilityKeys.push_back(key);
  tCallingBack->nestedResults.push_back(table().propertyHasCapability(key));
  Vyl_ApiVersion_t version{};
  tCallingBack->nestedResults.push_back(table().backendQueryApiVersion(&version));
  tInCallback = false;
}

// The calling-back thread makes at least this many refused calls, and goes on while any session
// thread still records.
constexpr int kMinRefusedCalls = 40;

// Refused calls that log: three inside the recording (the recorder's lock held: an unknown
// backend met by the profile and context recorders, an unknown context met by the tensor entry),
// one before it (a NULL out-pointer, checked before the lock).
struct RefusedCall {
  const char* message;
  Vyl_ErrorHandle_t result;
  std::function<Vyl_ErrorHandle_t()> call;
};

std::vector<RefusedCall> refusedCalls() {
  const auto unknownBackend = dolvan::toApiHandle<Vyl_BackendHandle_t>(0x7FFF0001u);
  const auto unknownContext = dolvan::toApiHandle<Vyl_ContextHandle_t>(0x5A5A5A5A5A5Aull);
  return {
      {"No backend associated with the provided handle", 4011,
       [=] {
         Vyl_ProfileHandle_t profile = nullptr;
         const Vyl_ErrorHandle_t r = table().profileCreate(unknownBackend, 1, &profile);
         EXPECT_EQ(profile, nullptr);
         return r;
       }},
      {"No context associated with the provided handle", 5002,
       [=] {
         TestTensor tensor;
         tensor.name("refused").dims({2}).data(8);
         return table().tensorCreateContextTensor(unknownContext, &tensor.get());
       }},
      {"No backend associated with the provided handle", 4011,
       [=] {
         dolvan_test::ContextConfigs configs;
         configs.priority(3);
         Vyl_ContextHandle_t context = nullptr;
         const Vyl_ErrorHandle_t r =
             table().contextCreate(unknownBackend, nullptr, configs.get(), &context);
         EXPECT_EQ(context, nullptr);
         return r;
       }},
      {"Provided backend handle pointer is NULL", 4004,
       [] { return table().backendCreate(nullptr, nullptr, nullptr); }},
  };
}

TEST_F(ConcurrentHostsReplay, LogCallbackCallingBackInDoesNotDeadlockWhileOthersRecord) {
  Vyl_LogHandle_t log = nullptr;
  ASSERT_EQ(table().logCreate(callingBackCallback, VYL_LOG_LEVEL_DEBUG, &log), 0u);
  const std::vector<RefusedCall> calls = refusedCalls();
  CallbackRecord record;
  int refusedMade = 0;
  std::atomic<int> sessionThreadsRunning(kHostThreads);
  runThreadsTogether(
      "the session threads and the calling-back thread", kHostThreads + 1, [&](int t) {
        if (t < kHostThreads) {
          runSessionsOf(t);
          --sessionThreadsRunning;
          return;
        }
        tCallingBack = &record;
        for (int& i = refusedMade; i < kMinRefusedCalls || sessionThreadsRunning.load() > 0; ++i) {
          const RefusedCall& refused = calls[static_cast<std::size_t>(i) % calls.size()];
          EXPECT_EQ(refused.call(), refused.result) << refused.message;
          std::this_thread::yield();
        }
        tCallingBack = nullptr;
      });

  // One message per refused call, each answered by a recorded query and an answered one.
  std::vector<std::string> expectedMessages;
  std::vector<std::string> expectedQueries;
  HandleNames none;
  for (int i = 0; i < refusedMade; ++i) {
    expectedMessages.push_back(calls[static_cast<std::size_t>(i) % calls.size()].message);
    expectedQueries.push_back(TraceLine(none, "propertyHasCapability").u32("key", 500u + i));
  }
  EXPECT_EQ(record.messages, expectedMessages);
  EXPECT_EQ(record.capabilityKeys.size(), static_cast<std::size_t>(refusedMade));
  for (std::size_t i = 0; i < record.nestedResults.size(); ++i) {
    EXPECT_EQ(record.nestedResults[i], i % 2 == 0 ? 4950u : 0u) << "nested call " << i;
  }
  {
    std::lock_guard<std::mutex> lock(gOtherMessagesMutex);
    EXPECT_EQ(gOtherMessages, std::vector<std::string>{});
  }
  // The refused calls recorded nothing; the queries made inside them did, in their order.
  const ReplayResult r = finishAndReplay();
  ASSERT_NO_FATAL_FAILURE(expectReplayed(r));
  checkSessions(r, expectedQueries);
}

}  // namespace
