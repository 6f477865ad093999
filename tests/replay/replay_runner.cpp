/*
 * Builds a generated C program against the test backend, runs it in a directory of its own and
 * gathers what it left behind. The steps depend on each other: the run directory must exist before
 * the copies go in, the copies before the compile, and a successful compile before the run. A
 * setup step that fails returns early with `compiled` still false and its reason in
 * `compilerOutput`, so a caller that prints that field on failure sees it. Compiler output,
 * standard output, standard error and trace all pass through files in the run directory.
 */
#include "tests/replay/replay_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>

#include "tests/support/c_program.h"
#include "tests/support/test_support.h"

namespace dolvan_replay {
namespace {

using dolvan_test::readFile;

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

// The run directory must be absolute because the program starts inside it: a relative trace path
// in its environment would be resolved from there, not from the test's working directory.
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
  // For "a/b/c.bin" this makes "a", then "a/b"; a name without a slash makes nothing. The result
  // of mkdir is ignored, since a parent may already exist and a real failure shows when the copy
  // cannot be opened.
  for (std::size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    mkdir((root + "/" + relative.substr(0, slash)).c_str(), 0755);
  }
}

std::string freshRunDirectory() {
  static unsigned counter = 0;
  for (;;) {
    const std::string dir = absolute("replay_" + std::to_string(counter++));
    // mkdir both tests and claims the name, so directories left by earlier runs are skipped, not
    // reused. Any error other than EEXIST ends the loop, as trying further numbers might never
    // succeed.
    if (mkdir(dir.c_str(), 0755) == 0) return dir;
    if (errno != EEXIST) return "";
  }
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

  std::vector<std::string> flags = {"-std=gnu11"};
  flags.insert(flags.end(), options.compileFlags.begin(), options.compileFlags.end());
  // The rpath lets the loader find the backend's shared library at run time without an environment
  // variable.
  const std::vector<std::string> inputs = {source, DOLVAN_TEST_BACKEND_PATH,
                                           std::string("-Wl,-rpath,") + DOLVAN_TEST_BACKEND_DIR};
  result.compiled = dolvan_test::compileC(flags, dir + "/dolvan_replay", inputs, dir,
                                          dir + "/compile.txt", options.timeoutSeconds);
  // Read before the check, so that diagnostics are returned for a failed build and warnings for a
  // successful one.
  result.compilerOutput = readFile(dir + "/compile.txt");
  if (!result.compiled) return result;

  // The program is started by a relative name, which is what its usage text prints.
  std::vector<std::string> run = {"./dolvan_replay"};
  run.insert(run.end(), options.args.begin(), options.args.end());
  const std::string tracePath = dir + "/trace.txt";
  const dolvan_test::ProcessResult p =
      dolvan_test::runProcess(run, dir, dir + "/stdout.txt", dir + "/stderr.txt",
                              {{"DOLVAN_TRACE_FILE", tracePath}}, options.timeoutSeconds);
  result.ran = p.ended;
  result.exitCode = p.signal != 0 ? -1 : p.exitCode;
  result.signal = p.signal;
  result.output = readFile(dir + "/stdout.txt");
  result.errorOutput = readFile(dir + "/stderr.txt");
  result.trace = readTraceLines(tracePath);
  return result;
}

}  // namespace dolvan_replay
