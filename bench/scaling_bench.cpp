// The cost of recording against its floor, and how it holds up over a long session and under host
// threads. Every figure is printed beside a baseline measured in the same run, as a ratio:
//
//   node     graphAddNode of one node (3 tensors, 3 scalar parameters) against fwrite + fflush of
//            the same block's bytes through a 32 KiB stream buffer into a file of the same
//            directory; the two alternate, round by round (the order alternating too), and the
//            medians are compared. The mean user and system CPU per call of each side show where
//            the difference lies (the system time is the write, the same bytes on both sides).
//   session  one session of N nodes (1M by default): the mean cost per call in windows of W calls,
//            calls 900k to 1M against calls 1k to 10k, the largest single call, and the resident
//            bytes per node at the end.
//   threads  T host threads (8 by default), each recording nodes into a graph of its own context,
//            total calls/s against one thread; the two alternate, round by round, medians; with
//            the context switches per call. Beside it, measured in the same rounds, the floor:
//            the node's block written alone (fwrite + fflush under a mutex, into one file) by T
//            threads against 1, and the ceiling it sets, T threads' writes alone against the
//            library's one thread: no recording whose calls each write their block before they
//            return can pass it.
//
// Each part runs in a child process that starts with a fresh recorder (the parent never touches
// the library), so one part's names and memory do not carry into the next. Blocks go to files in a
// scratch directory; a full pair (64 MiB of text) is switched for a fresh one and deleted, outside
// the timing.
//
// Usage: dolvan_scaling_bench [node] [session] [threads] [--nodes N] [--window W] [--rounds R]
//                              [--threads T] [--calls C] [--one-op-name] [--show-block]
// With no part named, all three run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "bench/bench_files.h"

namespace {

using Clock = std::chrono::steady_clock;
using dolvan_bench::api;
using dolvan_bench::OutputFiles;

struct Options {
  std::vector<std::string> parts;
  std::uint64_t nodes = 1000000;   // session: calls in the session
  std::uint64_t window = 10000;    // session: calls per window
  int rounds = 15;                 // node and threads: alternating rounds
  unsigned threads = 8;            // threads: host threads
  std::uint64_t calls = 5000;      // threads: calls per thread and round
  std::uint64_t nodeCalls = 2000;  // node: calls per round and side
  bool oneOpName = false;          // session: every node has the same op name
  bool showBlock = false;          // node: print the measured block
};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool check(Vyl_ErrorHandle_t result, const char* what) {
  if (result == 0) return true;
  std::fprintf(stderr, "%s failed with %llu\n", what, static_cast<unsigned long long>(result));
  return false;
}

// Switches the recorder to a fresh pair of output files once the current one holds 64 MiB of
// text, so that a million blocks do not pile up gigabytes. Called outside any timing.
bool rotateWhenFull() {
  if (OutputFiles::modelFileSize() < (64u << 20)) return true;
  if (OutputFiles::rotate()) return true;
  std::fprintf(stderr, "switching to a new pair of output files was refused\n");
  return false;
}

// ---------------------------------------------------------------------------------------------
// The node: a convolution with 3 scalar parameters (u32, float, bool), two inputs and one output,
// the three tensors created in the graph beforehand and named by id (no client buffers).

class NodeFixture {
 public:
  NodeFixture() = default;
  NodeFixture(const NodeFixture&) = delete;
  NodeFixture& operator=(const NodeFixture&) = delete;

  // Creates a context, a graph named `graphName` and its three tensors. False on any failure.
  bool setUp(const char* graphName) {
    if (!check(api().contextCreate(nullptr, nullptr, nullptr, &context_), "contextCreate") ||
        !check(api().graphCreate(context_, graphName, nullptr, &graph_), "graphCreate")) {
      return false;
    }
    tensors_[0] = tensor("input", 0, dims_);
    tensors_[1] = tensor("residual", 0, dims_);
    tensors_[2] = tensor("output", 3, dims_);
    for (Vyl_Tensor_t& t : tensors_) {
      if (!check(api().tensorCreateGraphTensor(graph_, &t), "tensorCreateGraphTensor")) {
        return false;
      }
    }
    scalar(params_[0], "group", VYL_DATATYPE_UINT_32).uint32Value = 1;
    scalar(params_[1], "alpha", VYL_DATATYPE_FLOAT_32).floatValue = 0.1f;
    scalar(params_[2], "use_bias", VYL_DATATYPE_BOOL_8).bool8Value = 1;
    op_.version = VYL_OPCONFIG_VERSION_1;
    op_.v1.name = "conv";
    op_.v1.packageName = "vyl.aisw";
    op_.v1.typeName = "Conv2d";
    op_.v1.numOfParams = 3;
    op_.v1.params = params_;
    op_.v1.numOfInputs = 2;
    op_.v1.inputTensors = tensors_;
    op_.v1.numOfOutputs = 1;
    op_.v1.outputTensors = tensors_ + 2;
    return true;
  }

  // Records one node, named `opName` (the fixture's one op name when null).
  Vyl_ErrorHandle_t addNode(const char* opName = nullptr) {
    Vyl_OpConfig_t op = op_;
    if (opName != nullptr) op.v1.name = opName;
    return api().graphAddNode(graph_, op);
  }

 private:
  static Vyl_Tensor_t tensor(const char* name, std::int32_t type, std::uint32_t* dims) {
    Vyl_Tensor_t t{};
    t.version = VYL_TENSOR_VERSION_1;
    t.v1.name = name;
    t.v1.type = type;
    t.v1.dataType = VYL_DATATYPE_FLOAT_32;
    t.v1.quantizeParams.encodingDefinition = VYL_DEFINITION_UNDEFINED;
    t.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
    t.v1.rank = 4;
    t.v1.dimensions = dims;
    t.v1.memType = VYL_TENSORMEMTYPE_CLIENT_BUFFER;
    return t;
  }
  static Vyl_Scalar_t& scalar(Vyl_Param_t& p, const char* name, Vyl_DataType_t type) {
    p.paramType = VYL_PARAMTYPE_SCALAR;
    p.name = name;
    p.scalarParam.dataType = type;
    return p.scalarParam;
  }

  Vyl_ContextHandle_t context_ = nullptr;
  Vyl_GraphHandle_t graph_ = nullptr;
  std::uint32_t dims_[4] = {1, 64, 56, 56};
  Vyl_Tensor_t tensors_[3] = {};
  Vyl_Param_t params_[3] = {};
  Vyl_OpConfig_t op_{};
};

// ---------------------------------------------------------------------------------------------
// node: graphAddNode against fwrite + fflush of its block

// The `size` bytes at `offset` of the current source file.
bool readBack(std::uint64_t offset, std::uint64_t size, std::string& out) {
  FILE* model = std::fopen(OutputFiles::modelFileName().c_str(), "rb");
  if (model == nullptr) return false;
  out.resize(size);
  const bool ok = std::fseek(model, static_cast<long>(offset), SEEK_SET) == 0 &&
                  std::fread(&out[0], 1, size, model) == size;
  std::fclose(model);
  return ok;
}

// Records one node of `node` and reads back its block as the library wrote it: what the source
// file grew by over the call.
bool recordSampleBlock(NodeFixture& node, std::string& block) {
  const std::uint64_t before = OutputFiles::modelFileSize();
  if (!check(node.addNode(), "graphAddNode")) return false;
  return readBack(before, OutputFiles::modelFileSize() - before, block);
}

// The baseline's file, with a stream buffer of the library's writers' size; null on failure.
FILE* openBaselineFile(const char* name) {
  static char buffer[32 * 1024];
  FILE* file = std::fopen(name, "wb");
  if (file != nullptr && std::setvbuf(file, buffer, _IOFBF, sizeof buffer) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

// Empties a baseline file between rounds, outside the timing, so that it stays as small as the
// library's files.
bool emptyBaselineFile(FILE* file) {
  if (ftruncate(fileno(file), 0) != 0) return false;
  std::rewind(file);
  return true;
}

// The process's CPU time so far, user and system apart, in microseconds.
struct CpuTime {
  double user = 0;
  double system = 0;
};
CpuTime cpuTimeNow() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return {};
  const auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
  return {us(usage.ru_utime), us(usage.ru_stime)};
}

int runNode(const Options& o) {
  NodeFixture node;
  if (!node.setUp("net")) return 1;
  std::string block;
  if (!recordSampleBlock(node, block)) return 1;
  if (o.showBlock) std::fwrite(block.data(), 1, block.size(), stdout);

  FILE* baseline = openBaselineFile("baseline.c");
  if (baseline == nullptr) return 1;

  const auto timeLibrary = [&]() -> double {
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < o.nodeCalls; ++i) {
      if (!check(node.addNode(), "graphAddNode")) return -1;
    }
    return seconds(Clock::now() - start) / static_cast<double>(o.nodeCalls);
  };
  const auto timeBaseline = [&]() -> double {
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < o.nodeCalls; ++i) {
      if (std::fwrite(block.data(), 1, block.size(), baseline) != block.size() ||
          std::fflush(baseline) != 0) {
        return -1;
      }
    }
    const double perCall = seconds(Clock::now() - start) / static_cast<double>(o.nodeCalls);
    return emptyBaselineFile(baseline) ? perCall : -1;
  };

  std::vector<double> recorded;
  std::vector<double> written;
  CpuTime libraryCpu;  // summed over the rounds
  CpuTime baselineCpu;
  for (int round = 0; round < o.rounds; ++round) {
    if (!rotateWhenFull()) return 1;
    // The order alternates too, so that neither side always runs first.
    const bool libraryFirst = round % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      const bool library = (side == 0) == libraryFirst;
      const CpuTime cpuBefore = cpuTimeNow();
      (library ? recorded : written).push_back(library ? timeLibrary() : timeBaseline());
      const CpuTime cpuAfter = cpuTimeNow();
      CpuTime& spent = library ? libraryCpu : baselineCpu;
      spent.user += cpuAfter.user - cpuBefore.user;
      spent.system += cpuAfter.system - cpuBefore.system;
    }
    if (recorded.back() < 0 || written.back() < 0) {
      std::fprintf(stderr, "a timed call failed\n");
      return 1;
    }
  }
  std::fclose(baseline);
  std::remove("baseline.c");

  const double r = median(recorded);
  const double w = median(written);
  std::printf("node: a block of %zu bytes in %ld lines; %d alternating rounds of %llu calls each\n",
              block.size(), static_cast<long>(std::count(block.begin(), block.end(), '\n')),
              o.rounds, static_cast<unsigned long long>(o.nodeCalls));
  std::printf("  graphAddNode            %9.2f us/call (median)\n", r * 1e6);
  std::printf("  fwrite + fflush         %9.2f us/call (median)\n", w * 1e6);
  std::printf("  ratio                   %9.2f x       (goal <= 1.5)\n", r / w);
  // Where the difference lies: the kernel's share is the write, the same on both sides.
  const double calls = static_cast<double>(o.rounds) * static_cast<double>(o.nodeCalls);
  std::printf(
      "  CPU per call (mean)     graphAddNode %.2f us user + %.2f us system, "
      "fwrite + fflush %.2f us user + %.2f us system\n",
      libraryCpu.user / calls, libraryCpu.system / calls, baselineCpu.user / calls,
      baselineCpu.system / calls);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// session: the cost per call over one long session, and the memory it keeps

int runSession(const Options& o) {
  NodeFixture node;
  if (!node.setUp("net")) return 1;
  const long rssBefore = dolvan_bench::currentRssKiB();
  dolvan_bench::resetPeakRss();

  const std::uint64_t windows = (o.nodes + o.window - 1) / o.window;
  std::vector<double> windowSeconds(windows, 0.0);
  // The reference: calls 1k to 10k (the first thousand warm caches and tables up); the late
  // stretch: the last tenth of the session (900k to 1M of a million).
  const std::uint64_t earlyFrom = std::min<std::uint64_t>(1000, o.nodes);
  const std::uint64_t earlyTo = std::min<std::uint64_t>(10000, o.nodes);
  const std::uint64_t lateFrom = o.nodes - o.nodes / 10;
  double early = 0;
  double late = 0;
  double largest = 0;
  std::uint64_t largestAt = 0;
  std::string opName;
  for (std::uint64_t i = 0; i < o.nodes; ++i) {
    if (i % 1024 == 0 && !rotateWhenFull()) return 1;
    if (!o.oneOpName) opName = "conv_" + std::to_string(i);
    const Clock::time_point start = Clock::now();
    const Vyl_ErrorHandle_t result = node.addNode(o.oneOpName ? nullptr : opName.c_str());
    const double took = seconds(Clock::now() - start);
    if (!check(result, "graphAddNode")) return 1;
    windowSeconds[i / o.window] += took;
    if (i >= earlyFrom && i < earlyTo) early += took;
    if (i >= lateFrom) late += took;
    if (took > largest) {
      largest = took;
      largestAt = i;
    }
  }
  const long rssAfter = dolvan_bench::currentRssKiB();
  const long peak = dolvan_bench::peakRssKiB();

  const double earlyPerCall =
      early / static_cast<double>(std::max<std::uint64_t>(1, earlyTo - earlyFrom));
  const double latePerCall =
      late / static_cast<double>(std::max<std::uint64_t>(1, o.nodes - lateFrom));
  std::printf("session: %llu nodes, %s, us per call in windows of %llu calls\n",
              static_cast<unsigned long long>(o.nodes),
              o.oneOpName ? "one op name" : "a name per op",
              static_cast<unsigned long long>(o.window));
  const std::uint64_t every = std::max<std::uint64_t>(1, windows / 10);
  for (std::uint64_t w = 0; w < windows; ++w) {
    if (w < 3 || w + 3 >= windows || w % every == 0) {
      const std::uint64_t from = w * o.window;
      const std::uint64_t to = std::min(o.nodes, from + o.window);
      std::printf("  %8llu - %-8llu %9.2f\n", static_cast<unsigned long long>(from),
                  static_cast<unsigned long long>(to),
                  windowSeconds[w] / static_cast<double>(to - from) * 1e6);
    }
  }
  std::printf("  calls %llu-%llu        %9.2f us/call\n",
              static_cast<unsigned long long>(earlyFrom), static_cast<unsigned long long>(earlyTo),
              earlyPerCall * 1e6);
  std::printf("  calls %llu-%llu  %9.2f us/call\n", static_cast<unsigned long long>(lateFrom),
              static_cast<unsigned long long>(o.nodes), latePerCall * 1e6);
  std::printf("  ratio                   %9.2f x       (goal 0.8 to 1.2)\n",
              latePerCall / earlyPerCall);
  std::printf("  largest single call     %9.2f ms      at call %llu (goal <= 5)\n", largest * 1e3,
              static_cast<unsigned long long>(largestAt));
  std::printf(
      "  resident growth         %9.1f B/node  (%ld KiB -> %ld KiB, peak %ld KiB; goal <= 200)\n",
      static_cast<double>(rssAfter - rssBefore) * 1024.0 / static_cast<double>(o.nodes), rssBefore,
      rssAfter, peak);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// threads: total calls/s of T threads against one

long contextSwitches() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

struct ThreadRound {
  double callsPerSecond = 0;
  double switchesPerCall = 0;
};

// `threads` threads, each with a node fixture of its own (set up before the timing), record
// `calls` nodes each, released together.
bool runThreadRound(unsigned threads, std::uint64_t calls, ThreadRound& out) {
  std::vector<NodeFixture> fixtures(threads);
  for (unsigned t = 0; t < threads; ++t) {
    if (!fixtures[t].setUp(("graph " + std::to_string(t)).c_str())) return false;
  }
  if (!rotateWhenFull()) return false;
  std::atomic<unsigned> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (std::uint64_t i = 0; i < calls; ++i) {
        if (fixtures[t].addNode() != 0) failed.store(true);
      }
    });
  }
  while (ready.load() != threads) std::this_thread::yield();
  const long switchesBefore = contextSwitches();
  const Clock::time_point start = Clock::now();
  go.store(true);
  for (std::thread& w : workers) w.join();
  const double took = seconds(Clock::now() - start);
  const double total = static_cast<double>(threads) * static_cast<double>(calls);
  out.callsPerSecond = total / took;
  out.switchesPerCall = static_cast<double>(contextSwitches() - switchesBefore) / total;
  return !failed.load();
}

// The floor of a threads round: `threads` threads each write `block` `calls` times with fwrite +
// fflush into one shared file, one write at a time under a mutex (as the library writes each
// call's block before the call returns); total writes/s, or a negative value on failure.
double writeFloorRound(unsigned threads, std::uint64_t calls, const std::string& block,
                       FILE* file) {
  std::mutex lock;
  std::atomic<unsigned> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (std::uint64_t i = 0; i < calls; ++i) {
        const std::lock_guard<std::mutex> hold(lock);
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size() ||
            std::fflush(file) != 0) {
          failed.store(true);
        }
      }
    });
  }
  while (ready.load() != threads) std::this_thread::yield();
  const Clock::time_point start = Clock::now();
  go.store(true);
  for (std::thread& w : workers) w.join();
  const double took = seconds(Clock::now() - start);
  if (failed.load() || !emptyBaselineFile(file)) return -1;
  return static_cast<double>(threads) * static_cast<double>(calls) / took;
}

int runThreads(const Options& o) {
  NodeFixture probe;
  std::string block;
  if (!probe.setUp("probe") || !recordSampleBlock(probe, block)) return 1;
  FILE* floorFile = openBaselineFile("baseline.c");
  if (floorFile == nullptr) return 1;

  std::vector<double> one;
  std::vector<double> many;
  std::vector<double> switchesMany;
  std::vector<double> floorOne;
  std::vector<double> floorMany;
  for (int round = 0; round < o.rounds; ++round) {
    const bool oneFirst = round % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      const bool single = (side == 0) == oneFirst;
      const unsigned threads = single ? 1 : o.threads;
      ThreadRound r;
      const double floor = writeFloorRound(threads, o.calls, block, floorFile);
      if (floor < 0 || !runThreadRound(threads, o.calls, r)) {
        std::fprintf(stderr, "a threads round failed\n");
        return 1;
      }
      (single ? one : many).push_back(r.callsPerSecond);
      (single ? floorOne : floorMany).push_back(floor);
      if (!single) switchesMany.push_back(r.switchesPerCall);
    }
  }
  std::fclose(floorFile);
  std::remove("baseline.c");
  const double a = median(one);
  const double b = median(many);
  std::printf(
      "threads: %u threads against 1, each on a graph of its own, %llu calls per thread; "
      "%d alternating rounds\n",
      o.threads, static_cast<unsigned long long>(o.calls), o.rounds);
  std::printf("  1 thread                %9.0f calls/s (median)\n", a);
  std::printf("  %u threads               %9.0f calls/s (median), %.2f context switches per call\n",
              o.threads, b, median(switchesMany));
  std::printf("  ratio                   %9.2f x       (goal >= 1.0)\n", b / a);
  // The floor: the same block's write alone, one at a time into one file.
  const double fa = median(floorOne);
  const double fb = median(floorMany);
  std::printf(
      "  write alone, 1 thread   %9.0f writes/s (median; fwrite + fflush of the block under "
      "a mutex)\n",
      fa);
  std::printf("  write alone, %u threads  %9.0f writes/s (median), %.2f x one thread\n", o.threads,
              fb, fb / fa);
  std::printf(
      "  ceiling                 %9.2f x       (%u threads' writes alone against the "
      "library's 1 thread)\n",
      fb / a, o.threads);
  return 0;
}

// ---------------------------------------------------------------------------------------------

// Runs `part` in a child process with a fresh recorder; its exit status.
int inChild(int (*part)(const Options&), const Options& o) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    int status = OutputFiles::configureFirstPair() ? part(o) : 1;
    std::fflush(stdout);
    std::_Exit(status);  // the recorder's exit-time footer is not needed
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](std::uint64_t& out) {
      if (i + 1 >= argc) return false;
      out = std::strtoull(argv[++i], nullptr, 10);
      return out > 0;
    };
    std::uint64_t n = 0;
    if (a == "node" || a == "session" || a == "threads") {
      o.parts.push_back(a);
    } else if (a == "--nodes") {
      if (!value(o.nodes)) return false;
    } else if (a == "--window") {
      if (!value(o.window)) return false;
    } else if (a == "--calls") {
      if (!value(o.calls)) return false;
    } else if (a == "--rounds") {
      if (!value(n)) return false;
      o.rounds = static_cast<int>(n);
    } else if (a == "--threads") {
      if (!value(n)) return false;
      o.threads = static_cast<unsigned>(n);
    } else if (a == "--one-op-name") {
      o.oneOpName = true;
    } else if (a == "--show-block") {
      o.showBlock = true;
    } else {
      return false;
    }
  }
  if (o.parts.empty()) o.parts = {"node", "session", "threads"};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s [node] [session] [threads] [--nodes N] [--window W] [--rounds R] "
                 "[--threads T] [--calls C] [--one-op-name] [--show-block]\n",
                 argv[0]);
    return 2;
  }
  const dolvan_bench::ScratchWorkingDir scratch(DOLVAN_BENCH_SCRATCH_ROOT);
  if (!scratch.ok()) {
    std::fprintf(stderr, "cannot enter the scratch directory %s\n", scratch.path().c_str());
    return 1;
  }
  int status = 0;
  for (const std::string& part : o.parts) {
    int (*run)(const Options&) = part == "node"      ? runNode
                                 : part == "session" ? runSession
                                                     : runThreads;
    if (inChild(run, o) != 0) {
      std::fprintf(stderr, "%s: failed\n", part.c_str());
      status = 1;
    }
  }
  return status;
}
