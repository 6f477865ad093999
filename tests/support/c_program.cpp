/*
 * Starts child processes with fork and exec, waits for them, and builds compiling and running C
 * programs on top of that. Output travels through files: the child's descriptors are redirected to
 * the given paths, and compileAndRunC reads the files back once the child has ended. A failed fork
 * or wait is reported as a result whose `ended` is false, while a failure inside the child shows
 * up as an exit code.
 */
#include "tests/support/c_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/test_support.h"

namespace dolvan_test {

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::string& stdoutPath, const std::string& stderrPath,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         unsigned timeoutSeconds) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Equal paths share one descriptor and so one file offset; two separate opens would overwrite
    // each other's output.
    const int err = stderrPath == stdoutPath
                        ? out
                        : open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    // Done after the opens, so relative output paths are resolved against the caller's directory,
    // while a relative program path containing '/' is resolved against `directory`.
    if (chdir(directory.c_str()) != 0) _exit(126);
    for (const auto& variable : environment) {
      setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
    alarm(timeoutSeconds);  // survives exec: a hanging program is ended by SIGALRM
    execvp(args[0], args.data());
    // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers inherited from
    // the parent.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {};
  }
  ProcessResult result;
  result.ended = true;
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

bool compileC(const std::vector<std::string>& flags, const std::string& program,
              const std::vector<std::string>& inputs, const std::string& directory,
              const std::string& diagnosticsPath, unsigned timeoutSeconds) {
  std::vector<std::string> command = {"cc"};
  command.insert(command.end(), flags.begin(), flags.end());
  command.insert(command.end(), {"-I", std::string(DOLVAN_SOURCE_DIR) + "/include", "-o", program});
  command.insert(command.end(), inputs.begin(), inputs.end());
  // Libraries follow the inputs because a linker may resolve symbols from left to right.
  command.push_back("-lm");
  const ProcessResult cc =
      runProcess(command, directory, diagnosticsPath, diagnosticsPath, {}, timeoutSeconds);
  return cc.ended && cc.exitCode == 0;
}

CProgramResult compileAndRunC(const std::string& dir, const std::string& stem,
                              const std::string& source, const std::string& flags) {
  CProgramResult result;
  const std::string base = dir + "/" + stem;
  writeFile(base + ".c", source);
  std::vector<std::string> flagList;
  std::istringstream words(flags);
  // Splits on whitespace without any quoting, so a single flag cannot contain a space.
  for (std::string flag; words >> flag;) flagList.push_back(flag);
  result.compiled = compileC(flagList, base, {base + ".c"}, ".", base + ".cc.txt");
  result.compilerOutput = readFile(base + ".cc.txt");
  if (!result.compiled) return result;
  const ProcessResult run = runProcess({base}, ".", base + ".out.txt", base + ".out.txt");
  // A crash, a timeout or a failed start gives -1, which no real exit status (0 to 255) can equal.
  result.exitCode = run.signal != 0 || !run.ended ? -1 : run.exitCode;
  result.output = readFile(base + ".out.txt");
  return result;
}

}  // namespace dolvan_test
