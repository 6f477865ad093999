// The fixture of the family replay tests: a host drives the library through its interface table in
// a scratch directory and builds the trace it expects (what the host did, in TraceLine form); at
// the end the recording is finished, compiled with the system C compiler, run against the test
// backend, and the backend's trace is compared with the host's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VylDolvan.h"
#include "tests/core/core_test_support.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/trace_line.h"
#include "tests/support/test_support.h"

namespace dolvan_replay {

// True when the program `source` declares `name` (`<type> <name> = `, `<type> <name>;` or
// `<name>[`).
inline bool declares(const std::string& source, const std::string& name) {
  for (const char* after : {" =", ";", "["}) {
    if (source.find(" " + name + after) != std::string::npos) return true;
  }
  return false;
}

class FamilyReplay : public ::testing::Test {
 protected:
  // Ends the recording (switching to another pair of files writes the footer and closes both),
  // then compiles the program strictly (-Wall -Wextra -Werror; without them when `strict` is
  // false) and runs it against the test backend.
  ReplayResult finishAndReplay(bool strict = true) {
    EXPECT_EQ(switchFiles(), 0u);
    return replayRecording(strict);
  }

  // Ends the recording and replays it strictly; the replay must be exact: compiled without a
  // diagnostic, exit status 0, and the backend's trace the one the host expected.
  void checkReplay() {
    ASSERT_EQ(switchFiles(), 0u);
    const ReplayResult r = replayRecording(true);
    ASSERT_TRUE(r.compiled) << r.compilerOutput;
    EXPECT_EQ(r.compilerOutput, "");
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    EXPECT_EQ(r.trace, expected_);
  }

  TraceLine line(const char* member) { return TraceLine(names_, member); }
  void expect(const std::string& exact) { expected_.push_back(exact); }

  dolvan_test::ScratchDir scratch_;
  HandleNames names_;
  std::vector<std::string> expected_;

 private:
  static Vyl_ErrorHandle_t switchFiles() {
    dolvan_test::DolvanConfigList next;
    return VylDolvan_initialize(next.files("after.c", "after.bin").get());
  }
  static ReplayResult replayRecording(bool strict) {
    ReplayOptions options;
    if (strict) options.compileFlags = kStrictFlags;
    return replay("dolvan_output.c", "params.bin", options);
  }
};

}  // namespace dolvan_replay
