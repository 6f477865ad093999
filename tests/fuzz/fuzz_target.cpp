// The libFuzzer target: each input is decoded into a session of calls through the interface table
// (tests/fuzz/call_session.h) and recorded into a fresh directory. The library must neither crash
// nor trip a sanitizer, and for a sample of inputs the generated program must compile: it is
// checked with `cc -fsyntax-only -std=gnu11 -I include` (or clang), and a compile error aborts like
// a crash. Sessions whose input switched to another pair of files are left out of that check: the
// recording then lies in several programs whose parts are meant to be joined.
//
// Environment: DOLVAN_FUZZ_COMPILE=all checks every input (with cc and with clang where installed;
// for the seed corpus and for reproducing), =none checks none; by default one input in 64 is
// checked, chosen by a hash of the input so that a finding reproduces. DOLVAN_FUZZ_KEEP=DIR keeps
// what each input recorded: the input's directory is copied to DIR/<n> for the n-th input the
// process runs (from 1; given files, libFuzzer runs them in the order given), so its program can be
// read and its calls counted (scripts/fuzz_nodes.sh counts the nodes that inputs landed).
//
// graphAddNode composes its block before the call lock only when another thread holds it, which
// never happens here: so half of the inputs (by the hash of the input) have every node prepared
// and half none, and both ways meet every input shape.
//
// Between inputs the target puts the library back as the last input found it: every handle the
// input was handed is freed, the loggers it made are freed, the names that blocks have drawn are
// forgotten (the recorder's name registry is restored from a copy taken at start-up), and the
// recording is switched to a new pair of files in the next input's directory. The target changes
// its working directory while it runs an input, so libFuzzer's paths must be absolute
// (scripts/fuzz.sh). The file names that inputs configure can always be opened there (see
// RecordBuilder::fileName): a switch that fails half-way leaves the recording closed for good, as
// the configuration call documents, and no later input could record.
//
// The seed corpus (tests/fuzz/corpus) is what this decoding makes of those bytes: a change to the
// decoding changes what each seed exercises, so refresh the corpus with it (libFuzzer -merge=1;
// README.md beside it tells how the seeds were chosen and how to count the nodes they land).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "core/name_registry.h"
#include "recorders/prepared_node.h"
#include "tests/fuzz/call_session.h"
#include "tests/fuzz/fuzz_input.h"

extern char** environ;

namespace {

constexpr unsigned kMaxCalls = 48;
constexpr std::uint64_t kSampleEvery = 64;

enum class CompileCheck { sample, all, none };

struct Harness {
  std::string baseDirectory;
  std::string workingDirectory;  // libFuzzer's: its corpus and artifact paths are relative to it
  const VYL_INTERFACE_VER_TYPE* table = nullptr;
  dolvan::NameRegistry pristineNames;
  CompileCheck compileCheck = CompileCheck::sample;
  bool clangInstalled = false;
  std::string keepDirectory;  // empty: nothing is kept
  std::uint64_t inputsRun = 0;
};

Harness* harness = nullptr;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "dolvan_fuzz: %s\n", what.c_str());
  std::abort();
}

// Runs `argv` (looked up in PATH) with its standard output and error in `outputPath`; its exit
// status (128 + the signal when a signal ended it), or -1 when it could not be started.
int run(const std::vector<std::string>& argv, const std::string& outputPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // libFuzzer's timers interrupt the wait with signals of their own.
  while (waitpid(pid, &status, 0) != pid) {
    if (errno != EINTR) return -1;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// Ends the input's recording: its program gets its footer and is closed. The input may have
// switched to any names; of these three pairs of six names at least one shares no name with the
// files open now, so a switch that refuses to truncate a file it closes still finds a pair.
void closeRecording() {
  const char* const pairs[][2] = {{"dolvan_fuzz_end_1.c", "dolvan_fuzz_end_1.bin"},
                                  {"dolvan_fuzz_end_2.c", "dolvan_fuzz_end_2.bin"},
                                  {"dolvan_fuzz_end_3.c", "dolvan_fuzz_end_3.bin"}};
  for (const auto& pair : pairs) {
    if (dolvan_fuzz::switchRecordingTo(pair[0], pair[1]) == 0) return;
  }
  fail("the recording could not be switched to a new pair of files");
}

std::uint64_t hashOf(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// Compiles the input's program; a compile error is a finding.
void checkCompiles(const std::string& compiler, const std::string& program) {
  const std::string include = std::string(DOLVAN_SOURCE_DIR) + "/include";
  const int status =
      run({compiler, "-fsyntax-only", "-std=gnu11", "-I", include, program}, "compiler.txt");
  if (status == 0) return;
  const std::string kept = harness->baseDirectory + "/failed_program.c";
  std::filesystem::copy_file(program, kept, std::filesystem::copy_options::overwrite_existing);
  fail(compiler + " does not compile the generated program (status " + std::to_string(status) +
       ", kept as " + kept + "):\n" + readFile("compiler.txt"));
}

// Copies the input's directory to DOLVAN_FUZZ_KEEP/<n>, replacing what a former run left there.
void keepRecording(const std::string& directory) {
  const std::filesystem::path kept =
      std::filesystem::path(harness->keepDirectory) / std::to_string(harness->inputsRun);
  std::error_code error;
  std::filesystem::remove_all(kept, error);
  std::filesystem::create_directories(kept.parent_path(), error);
  std::filesystem::copy(directory, kept, std::filesystem::copy_options::recursive, error);
  if (error) fail("cannot keep the recording in " + kept.string() + ": " + error.message());
}

void removeBaseDirectory() {
  if (harness != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(harness->baseDirectory, ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new Harness;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dolvan_fuzz_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("no scratch directory");
  harness->baseDirectory = pattern;
  std::atexit(removeBaseDirectory);
  harness->workingDirectory = std::filesystem::current_path().string();
  if (chdir(harness->baseDirectory.c_str()) != 0) fail("cannot enter the scratch directory");

  const VylInterface_t** providers = nullptr;
  std::uint32_t count = 0;
  if (VylInterface_getProviders(&providers, &count) != 0 || count == 0) fail("no provider");
  harness->table = &providers[0]->VYL_INTERFACE_VER_NAME;

  // Open the output once here, so that every input finds it open and its configuration calls
  // behave alike (a tensor call on no context runs the output check and is refused).
  Vyl_Tensor_t tensor{};
  harness->table->tensorCreateContextTensor(nullptr, &tensor);
  if (!dolvan::DolvanRecorder::getInstance().isInitialized()) fail("the output did not open");
  harness->pristineNames = dolvan::DolvanRecorder::getInstance().nameRegistry();

  const char* mode = std::getenv("DOLVAN_FUZZ_COMPILE");
  if (mode != nullptr && std::strcmp(mode, "all") == 0) harness->compileCheck = CompileCheck::all;
  if (mode != nullptr && std::strcmp(mode, "none") == 0) {
    harness->compileCheck = CompileCheck::none;
  }
  harness->clangInstalled = run({"clang", "--version"}, "/dev/null") == 0;
  if (const char* keep = std::getenv("DOLVAN_FUZZ_KEEP"); keep != nullptr && *keep != '\0') {
    harness->keepDirectory = std::filesystem::absolute(keep).string();
  }
  if (chdir(harness->workingDirectory.c_str()) != 0)
    fail("cannot go back to the working directory");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string directory = harness->baseDirectory + "/input";
  if (mkdir(directory.c_str(), 0755) != 0 || chdir(directory.c_str()) != 0) {
    fail("cannot make the input's directory");
  }
  if (dolvan_fuzz::switchRecordingTo("dolvan_output.c", "params.bin") != 0)
    fail("the recording did not start");
  dolvan::DolvanRecorder::getInstance().nameRegistry() = harness->pristineNames;

  const std::uint64_t hash = hashOf(data, size);
  dolvan::PreparedNode::setWhen((hash >> 40) % 2 == 0 ? dolvan::PreparedNode::When::always
                                                      : dolvan::PreparedNode::When::never);
  bool switched = false;
  {
    dolvan_fuzz::FuzzInput input(data, size);
    dolvan_fuzz::CallSession session(input, *harness->table);
    session.run(kMaxCalls);
    session.freeEverything();
    switched = session.switchedFiles();
  }
  closeRecording();

  const bool check = harness->compileCheck == CompileCheck::all ||
                     (harness->compileCheck == CompileCheck::sample && hash % kSampleEvery == 0);
  if (check && !switched) {
    if (harness->compileCheck == CompileCheck::all) {
      checkCompiles("cc", "dolvan_output.c");
      if (harness->clangInstalled) checkCompiles("clang", "dolvan_output.c");
    } else {
      const bool clang = harness->clangInstalled && (hash / kSampleEvery) % 2 == 1;
      checkCompiles(clang ? "clang" : "cc", "dolvan_output.c");
    }
  }

  if (chdir(harness->workingDirectory.c_str()) != 0) fail("cannot leave the input's directory");
  ++harness->inputsRun;
  if (!harness->keepDirectory.empty()) keepRecording(directory);
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return 0;
}
