// The replay runner: compiles a generated program with the system C compiler against include/,
// links it with the test backend, runs it in a fresh directory beside a copy of its data file, and
// returns its exit status, output and trace (tests/replay/trace_line.h).
//
//   dolvan_replay::ReplayResult r = dolvan_replay::replay("dolvan_output.c", "params.bin");
//   ASSERT_TRUE(r.compiled) << r.compilerOutput;
//   EXPECT_EQ(r.exitCode, 0) << r.output;
//   EXPECT_EQ(r.trace, expectedLines);   // built with TraceLine from what the host did
//
// No shell is involved: file names and arguments reach the compiler and the program unchanged.
#pragma once

#include <string>
#include <vector>

namespace dolvan_replay {

// The warnings that a generated program must compile without, as ReplayOptions::compileFlags.
inline const std::vector<std::string> kStrictFlags = {"-Wall", "-Wextra", "-Werror"};

struct ReplayOptions {
  // Arguments of the program (after its name).
  std::vector<std::string> args;
  // The name under which the data file is placed in the run directory (the name the program was
  // recorded with); empty: the data file's own base name. Parent directories are created.
  std::string dataFileName;
  // false: no data file is placed in the run directory (the program must fail to open it).
  bool copyDataFile = true;
  // Added to `cc -std=gnu11 -I <repo>/include`, e.g. {"-Wall", "-Wextra", "-Werror"}.
  std::vector<std::string> compileFlags;
  // The program is killed (SIGALRM) when it runs longer.
  unsigned timeoutSeconds = 60;
};

struct ReplayResult {
  std::string directory;  // the run directory: program, copies, outputs, trace
  bool compiled = false;
  std::string compilerOutput;      // the compiler's diagnostics
  bool ran = false;                // the program was started and ended
  int exitCode = -1;               // its exit status (a `return -1` gives 255); -1 when killed
  int signal = 0;                  // the signal that ended it, 0 when it exited
  std::string output;              // its standard output
  std::string errorOutput;         // its standard error
  std::vector<std::string> trace;  // the test backend's lines, in call order
};

// `sourcePath`: the generated program; `dataPath`: its data file (may be empty when
// options.copyDataFile is false). Relative paths are taken from the working directory. The run
// directory is a fresh directory below the working directory ("replay_<n>").
ReplayResult replay(const std::string& sourcePath, const std::string& dataPath,
                    const ReplayOptions& options = {});

// The lines of a trace file, without their newlines; empty when the file does not exist.
std::vector<std::string> readTraceLines(const std::string& path);

}  // namespace dolvan_replay
