/*
 * Gives the benchmarks a private directory, a pair of output files that can be swapped for a new
 * one, and memory figures read from the kernel. The current pair's names are file-level state:
 * they start at index 0, are handed to the recorder by selectFiles, and are read back by the size
 * queries. The names are relative, so the scratch directory must be entered before the first pair
 * is configured or measured.
 */
#include "bench/bench_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "VylDolvan.h"
#include "core/entries/interface_table.h"

namespace dolvan_bench {

const VYL_INTERFACE_VER_TYPE& api() {
  return dolvan::dolvanInterfaceTable();
}

// ---------------------------------------------------------------------------------------------
// Scratch working directory

ScratchWorkingDir::ScratchWorkingDir(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  previous_ = fs::current_path(ec).string();
  path_ = root + "/run." + std::to_string(getpid());
  // Clears what an earlier process with the same id may have left. Its error is overwritten by
  // create_directories, so only creation and chdir decide ok_.
  fs::remove_all(path_, ec);
  fs::create_directories(path_, ec);
  ok_ = !ec && chdir(path_.c_str()) == 0;
}

ScratchWorkingDir::~ScratchWorkingDir() {
  std::error_code ec;
  // Leaving comes first, so that the directory being deleted is not the current one and a relative
  // path_ resolves from where it was built.
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) return;  // keep what we cannot leave
  std::filesystem::remove_all(path_, ec);
}

// ---------------------------------------------------------------------------------------------
// Output files

namespace {

unsigned pairIndex = 0;
std::string modelName = "bench_0.c";
std::string dataName = "bench_0.bin";

std::uint64_t sizeOf(const std::string& name) {
  struct stat st;
  // A file that does not exist yet counts as 0 bytes, so sizes can be asked for before any output.
  return stat(name.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool selectFiles(const std::string& model, const std::string& data) {
  VylDolvan_Config_t files{};
  files.option = VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG;
  files.fileConfig.modelFileName = model.c_str();
  files.fileConfig.dataFileName = data.c_str();
  const VylDolvan_Config_t* list[] = {&files, nullptr};
  return VylDolvan_initialize(list) == 0;
}

}  // namespace

bool OutputFiles::configureFirstPair() {
  return selectFiles(modelName, dataName);
}

std::uint64_t OutputFiles::modelFileSize() {
  return sizeOf(modelName);
}

std::uint64_t OutputFiles::dataFileSize() {
  return sizeOf(dataName);
}

const std::string& OutputFiles::modelFileName() {
  return modelName;
}

bool OutputFiles::rotate() {
  const std::string oldModel = modelName;
  const std::string oldData = dataName;
  ++pairIndex;
  modelName = "bench_" + std::to_string(pairIndex) + ".c";
  dataName = "bench_" + std::to_string(pairIndex) + ".bin";
  if (!selectFiles(modelName, dataName)) return false;
  // The old pair is deleted only once the recorder has accepted the new names; a refusal leaves it
  // on disk.
  std::remove(oldModel.c_str());
  std::remove(oldData.c_str());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Resident set size

namespace {

long statusField(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The colon check stops a field from matching a longer one that it prefixes. For "VmRSS:  5120
    // kB", strtol skips the blanks and stops at the unit, giving 5120.
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      value = std::strtol(line + length + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return value;
}

}  // namespace

long currentRssKiB() {
  return statusField("VmRSS");
}

long peakRssKiB() {
  return statusField("VmHWM");
}

bool resetPeakRss() {
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool written = std::fputs("5", refs) >= 0;
  // The stream is buffered, so a refusal by the kernel may surface only in fclose, which runs even
  // when fputs failed.
  return std::fclose(refs) == 0 && written;
}

}  // namespace dolvan_bench
