#include "tests/replay/replay_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dolvan_replay {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates every parent directory of `path` below `root`.
void makeParents(const std::string& root, const std::string& relative) {
  for (std::size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    mkdir((root + "/" + relative.substr(0, slash)).c_str(), 0755);
  }
}

std::string freshRunDirectory() {
  static unsigned counter = 0;
  for (;;) {
    const std::string dir = absolute("replay_" + std::to_string(counter++));
    if (mkdir(dir.c_str(), 0755) == 0) return dir;
    if (errno != EEXIST) return "";
  }
}

struct ProcessResult {
  bool ended = false;
  int exitCode = -1;
  int signal = 0;
};

// Runs `argv` (argv[0] is looked up in PATH when it holds no '/') in `directory` with standard
// output and error sent to files, one extra environment variable, and a time limit.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::string& stdoutPath, const std::string& stderrPath,
                         const std::string& envName, const std::string& envValue,
                         unsigned timeoutSeconds) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (!envName.empty()) setenv(envName.c_str(), envValue.c_str(), 1);
    alarm(timeoutSeconds);  // survives exec: a hanging program is ended by SIGALRM
    execvp(args[0], args.data());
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

}  // namespace

std::vector<std::string> readTraceLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

ReplayResult replay(const std::string& sourcePath, const std::string& dataPath,
                    const ReplayOptions& options) {
  ReplayResult result;
  result.directory = freshRunDirectory();
  if (result.directory.empty()) {
    result.compilerOutput = "cannot create a run directory";
    return result;
  }
  const std::string dir = result.directory;
  const std::string source = dir + "/dolvan_output.c";
  if (!copyFile(sourcePath, source)) {
    result.compilerOutput = "cannot read " + sourcePath;
    return result;
  }
  if (options.copyDataFile) {
    const std::string name =
        options.dataFileName.empty() ? baseName(dataPath) : options.dataFileName;
    makeParents(dir, name);
    if (!copyFile(dataPath, dir + "/" + name)) {
      result.compilerOutput = "cannot copy the data file " + dataPath;
      return result;
    }
  }

  const std::string program = dir + "/dolvan_replay";
  std::vector<std::string> compile = {"cc", "-std=gnu11"};
  compile.insert(compile.end(), options.compileFlags.begin(), options.compileFlags.end());
  compile.insert(compile.end(), {"-I", std::string(DOLVAN_SOURCE_DIR) + "/include", "-o", program,
                                 source, DOLVAN_TEST_BACKEND_PATH,
                                 std::string("-Wl,-rpath,") + DOLVAN_TEST_BACKEND_DIR, "-lm"});
  const ProcessResult cc = runProcess(compile, dir, dir + "/compile.out", dir + "/compile.err", "",
                                      "", options.timeoutSeconds);
  result.compilerOutput = readAll(dir + "/compile.out") + readAll(dir + "/compile.err");
  result.compiled = cc.ended && cc.exitCode == 0;
  if (!result.compiled) return result;

  // The program is started by a relative name, which is what its usage text prints.
  std::vector<std::string> run = {"./dolvan_replay"};
  run.insert(run.end(), options.args.begin(), options.args.end());
  const std::string tracePath = dir + "/trace.txt";
  const ProcessResult p = runProcess(run, dir, dir + "/stdout.txt", dir + "/stderr.txt",
                                     "DOLVAN_TRACE_FILE", tracePath, options.timeoutSeconds);
  result.ran = p.ended;
  result.exitCode = p.signal != 0 ? -1 : p.exitCode;
  result.signal = p.signal;
  result.output = readAll(dir + "/stdout.txt");
  result.errorOutput = readAll(dir + "/stderr.txt");
  result.trace = readTraceLines(tracePath);
  return result;
}

}  // namespace dolvan_replay
