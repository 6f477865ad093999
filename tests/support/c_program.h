// Compiling C with the system C compiler against include/ and running programs, for the tests that
// check that generated text is C and does what it should: the one way the test suite starts a
// process. No shell is involved: file names and arguments reach the compiler and the program
// unchanged.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dolvan_test {

struct ProcessResult {
  bool ended = false;  // the process was started and ended
  int exitCode = -1;   // its exit status; -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 when it exited
};

// Runs `argv` (argv[0] is looked up in PATH when it holds no '/') in `directory` with standard
// output sent to `stdoutPath` and standard error to `stderrPath` (one file, in order, when the two
// paths are the same), `environment` added to the process's own, and a time limit (SIGALRM).
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::string& stdoutPath, const std::string& stderrPath,
                         const std::vector<std::pair<std::string, std::string>>& environment = {},
                         unsigned timeoutSeconds = 60);

// `cc <flags...> -I <repo>/include -o <program> <inputs...> -lm`, run in `directory`, with its
// diagnostics (standard output and error) stored in `diagnosticsPath`. True when it exited 0.
bool compileC(const std::vector<std::string>& flags, const std::string& program,
              const std::vector<std::string>& inputs, const std::string& directory,
              const std::string& diagnosticsPath, unsigned timeoutSeconds = 60);

struct CProgramResult {
  bool compiled = false;
  std::string compilerOutput;  // diagnostics, when it did not compile
  int exitCode = -1;
  std::string output;  // the program's standard output and error
};

// Writes `source` to <dir>/<stem>.c, compiles it with `cc <flags> -I <repo>/include` (`flags`
// separated by spaces) into <dir>/<stem> and, when that succeeds, runs it in the working directory
// with its output captured.
CProgramResult compileAndRunC(const std::string& dir, const std::string& stem,
                              const std::string& source,
                              const std::string& flags = "-std=gnu11 -Wall -Wextra -Werror");

}  // namespace dolvan_test
