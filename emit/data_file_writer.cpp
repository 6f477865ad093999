#include "emit/data_file_writer.h"

#include <algorithm>
#include <utility>

#include "emit/output_file.h"
#include "log/logger.h"

namespace dolvan {

std::uint64_t appendPaddedRuns(std::vector<DataRun>& runs, const void* data, std::uint64_t byteSize,
                               std::uint32_t elementSize) {
  if (elementSize == 0) elementSize = 1;
  const std::uint64_t whole = byteSize / elementSize;
  const std::uint32_t rest = static_cast<std::uint32_t>(byteSize % elementSize);
  if (data == nullptr) {  // no client bytes to point into: zero bytes of the same length
    const std::uint64_t elements = whole + (rest != 0 ? 1 : 0);
    if (elements > 0) runs.push_back(DataRun{nullptr, elementSize, elements});
    return elements;
  }
  if (whole > 0) runs.push_back(DataRun{data, elementSize, whole});
  if (rest == 0) return whole;
  const auto* tail = static_cast<const unsigned char*>(data) + whole * elementSize;
  runs.push_back(DataRun{tail, 1, rest});
  runs.push_back(DataRun{nullptr, 1, elementSize - rest});
  return whole + 1;
}

namespace {

// fwrite of `count` zero elements; the number of whole elements written, as fwrite counts them.
std::uint64_t writeZeros(FILE* file, std::uint32_t elementSize, std::uint64_t count) {
  static const unsigned char zeros[4096] = {};
  if (elementSize == 0) return 0;  // as fwrite: no element of size 0 is ever written
  const std::uint64_t total = std::uint64_t{elementSize} * count;
  std::uint64_t written = 0;
  while (written < total) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(total - written, sizeof zeros));
    const std::size_t n = std::fwrite(zeros, 1, chunk, file);
    written += n;
    if (n != chunk) break;
  }
  return written / elementSize;
}

// The block body of writeRuns: the runs in order, false (logged) at the first that falls short.
// `bytes` receives the bytes of all the runs when they all went in.
bool putRuns(FILE* stream, const DataRun* runs, std::size_t runCount, std::uint64_t& bytes) {
  bytes = 0;
  for (std::size_t i = 0; i < runCount; ++i) {
    const DataRun& run = runs[i];
    if (run.count == 0) continue;
    const std::uint64_t n = run.data != nullptr
                                ? std::fwrite(run.data, run.elementSize, run.count, stream)
                                : writeZeros(stream, run.elementSize, run.count);
    if (n != run.count) {
      DOLVAN_LOG_ERROR(
          "Number of elements written(%ld) does not match number of elements requested(%ld)",
          static_cast<long>(n), static_cast<long>(run.count));
      return false;
    }
    bytes += std::uint64_t{run.elementSize} * run.count;
  }
  return true;
}

}  // namespace

DataFileWriter::DataFileWriter(std::string directory_, std::string fileName_)
    : file(nullptr),
      directory(std::move(directory_)),
      fileName(std::move(fileName_)),
      append(false) {}

DataFileWriter::~DataFileWriter() {
  if (file != nullptr) close();
}

bool DataFileWriter::open() {
  return output_file::open(file, fileName, append ? "ab" : "wb", streamBuffer, end);
}

bool DataFileWriter::write(const void* data, std::uint32_t elementSize, std::uint32_t count) {
  if (data == nullptr && count > 0 && elementSize > 0) {
    // A DataRun without data means zero bytes; here it can only be a caller's mistake.
    DOLVAN_LOG_ERROR("Could not write data, the data pointer is NULL");
    return false;
  }
  const DataRun run{data, elementSize, count};
  return writeRuns(&run, 1);
}

bool DataFileWriter::writeRuns(const DataRun* runs, std::size_t runCount) {
  return output_file::writeBlock(file, fileName, end, [&](FILE* stream, std::uint64_t& bytes) {
    return putRuns(stream, runs, runCount, bytes);
  });
}

bool DataFileWriter::writeRuns(const std::vector<DataRun>& runs, FilePosition& start) {
  return output_file::writeBlock(file, fileName, end, start,
                                 [&](FILE* stream, std::uint64_t& bytes) {
                                   return putRuns(stream, runs.data(), runs.size(), bytes);
                                 });
}

bool DataFileWriter::close() {
  return output_file::close(file);
}

bool DataFileWriter::position(FilePosition& out) {
  return output_file::position(file, fileName, end, out);
}

bool DataFileWriter::truncateTo(FilePosition position) {
  return output_file::truncateTo(file, fileName, end, position);
}

}  // namespace dolvan
