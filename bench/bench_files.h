// What every benchmark executable shares, Google Benchmark or not: the interface table as a host
// reaches it, a scratch working directory for the output files, switching the recorder to a fresh
// pair of files, and the resident-memory readouts.
#pragma once

#include <cstdint>
#include <string>

#include "VylInterface.h"

namespace dolvan_bench {

// The library's interface table, exactly as a host reaches it through its provider record.
const VYL_INTERFACE_VER_TYPE& api();

// A fresh empty directory below `root`, made the working directory for the lifetime of the
// object (the recorder opens its files by bare name, so they land here); removed with everything
// in it on destruction, after the previous working directory is restored.
class ScratchWorkingDir {
 public:
  explicit ScratchWorkingDir(const std::string& root);
  ~ScratchWorkingDir();
  ScratchWorkingDir(const ScratchWorkingDir&) = delete;
  ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool ok_ = false;
};

// The output files of the recording. Every recorded call appends to both, so a benchmark that
// records 64 MiB tensors for half a second would leave gigabytes behind; the rotation switches the
// recorder to a fresh pair of files (VylDolvan_initialize with new file names, as a host may) once
// a pair holds its budget, and deletes the full pair. The switch runs with the timer paused.
class OutputFiles {
 public:
  // Names the first pair; call before the first recorded call opens the output.
  static bool configureFirstPair();
  // Current byte sizes of the open pair (stat of the files on disk; every block is flushed).
  static std::uint64_t modelFileSize();
  static std::uint64_t dataFileSize();
  // The name of the current source file (relative to the working directory).
  static const std::string& modelFileName();
  // Switches to the next pair and deletes the previous one. False when the switch was refused.
  static bool rotate();
};

// Resident set size of this process and its peak, in KiB (from /proc/self/status); -1 when
// unavailable. resetPeakRss() sets the peak to the current size (false where the kernel refuses).
long currentRssKiB();
long peakRssKiB();
bool resetPeakRss();

}  // namespace dolvan_bench
