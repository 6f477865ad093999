// Compiles and runs a small C program with the system C compiler, for tests that check that
// generated text is C and reads back as intended.
#pragma once

#include <string>

namespace dolvan_test {

struct CProgramResult {
  bool compiled = false;
  std::string compilerOutput;  // diagnostics, when it did not compile
  int exitCode = -1;
  std::string output;  // the program's standard output
};

// Writes `source` to <dir>/<stem>.c, compiles it with `cc <flags> -I <repo>/include` into
// <dir>/<stem> and, when that succeeds, runs it with its standard output captured.
CProgramResult compileAndRunC(const std::string& dir, const std::string& stem,
                              const std::string& source,
                              const std::string& flags = "-std=gnu11 -Wall -Wextra -Werror");

}  // namespace dolvan_test
