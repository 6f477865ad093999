/*
 * Builds a generated program and then runs it as two shell commands, keeping each one's exit
 * status and redirected text in a CProgramResult.
 */
#include "tests/emit/c_program.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/test_support.h"

namespace dolvan_test {

namespace {
int runShell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell that ended on a signal has no exit status to read, so -1 stands outside the range 0 to
  // 255.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
}  // namespace

CProgramResult compileAndRunC(const std::string& dir, const std::string& stem,
                              const std::string& source, const std::string& flags) {
  CProgramResult result;
  const std::string base = dir + "/" + stem;
  writeFile(base + ".c", source);
  const std::string compile = "cc " + flags + " -I '" + std::string(DOLVAN_SOURCE_DIR) +
                              "/include' -o '" + base + "' '" + base + ".c' -lm > '" + base +
                              ".cc.txt' 2>&1";
  result.compiled = runShell(compile) == 0;
  result.compilerOutput = readFile(base + ".cc.txt");
  // exitCode stays -1 and output stays empty, since nothing was run.
  if (!result.compiled) return result;
  result.exitCode = runShell("'" + base + "' > '" + base + ".out.txt' 2>&1");
  result.output = readFile(base + ".out.txt");
  return result;
}

}  // namespace dolvan_test
