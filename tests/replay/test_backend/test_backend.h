// The test backend: a shared library of the test suite that a replayed program links in place of
// a real backend. It provides VylInterface_getProviders and one provider record whose interface
// members write one canonical trace line per call (tests/replay/trace_line.h) to the file named by
// the environment variable DOLVAN_TRACE_FILE (no trace when it is unset), and return success.
//
// Adding members (one file per API family, e.g. test_backend/graph_members.cpp, listed in
// tests/replay/CMakeLists.txt):
//
//   namespace {
//   Vyl_ErrorHandle_t graphFinalize(Vyl_GraphHandle_t graph, Vyl_ProfileHandle_t profile,
//                                   Vyl_SignalHandle_t signal) {
//     dolvan_replay::traceCall("graphFinalize", [&](dolvan_replay::TraceLine& line) {
//       line.handle("graph", graph).handle("profile", profile).handle("signal", signal);
//     });
//     return 0;
//   }
//   void install(dolvan_replay::InterfaceTable& table) { table.graphFinalize = &graphFinalize; }
//   [[maybe_unused]] const bool installed = dolvan_replay::installMembers(&install);
//   }  // namespace
//
// Every named member that no family file installs is a placeholder that returns 0 and traces only
// its name ("graphFinalize()"), so a test that reaches it fails on the trace comparison instead of
// crashing. The reserved slots stay null: a recording never replays them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "VylInterface.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

using InterfaceTable = VYL_INTERFACE_VER_TYPE;
using MemberInstaller = void (*)(InterfaceTable& table);

// Registers a function that puts members into the table; installers run in registration order
// when the provider list is first asked for, after the placeholders are in place. Returns true, so
// that it can initialise a namespace-scope constant at load time.
bool installMembers(MemberInstaller installer);

// The backend's lock, handle names and trace output. traceCall holds the lock while the line is
// built (handle names are shared by all threads) and written.
std::mutex& backendMutex();
HandleNames& traceHandles();
void writeTraceLine(const std::string& line);

template <typename Fill>
void traceCall(std::string_view member, Fill&& fill) {
  std::lock_guard<std::mutex> lock(backendMutex());
  TraceLine line(traceHandles(), member);
  fill(line);
  writeTraceLine(line.text());
}

// A handle value never handed out before in this process (non-null, distinct), for the handles
// that create members return.
std::uint64_t nextHandleValue();
template <typename Handle>
Handle freshHandle() {
  return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(nextHandleValue()));
}

// The handle that a member handed out through the out-pointer of argument `argument`:
// "*<argument>=<name>", a new name unless `known` (the handle was handed out before, as a
// retrieved graph's); "<argument>=NULL" for a NULL out-pointer.
template <typename Handle>
void traceOutHandle(TraceLine& line, std::string_view argument, const Handle* out,
                    bool known = false) {
  if (out == nullptr) {
    line.pointer(argument, nullptr);
    return;
  }
  const std::string name = "*" + std::string(argument);
  if (known) {
    line.handle(name, *out);
  } else {
    line.createdHandle(name, *out);
  }
}

// For opaque pointers such as callbacks, which TraceLine::pointer takes as const void*.
template <typename Fn>
const void* functionAddress(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

}  // namespace dolvan_replay
