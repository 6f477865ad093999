/*
 * Puts a generated C program on disk as text, with header, blocks and footer all passing through
 * write(). The functions in output_file do the stream work on the shared `file` and `end`. open()
 * writes no header itself, so emitHeader must follow it before the first block.
 */
#include "emit/model_file_writer.h"

#include <utility>

#include "emit/output_file.h"
#include "emit/program_frame.h"
#include "log/logger.h"

namespace dolvan {

// Both flags start true, so unless the owner clears `writeHeader`, open() replaces an existing
// file.
ModelFileWriter::ModelFileWriter(std::string directory_, std::string fileName_)
    : file(nullptr),
      directory(std::move(directory_)),
      fileName(std::move(fileName_)),
      writeHeader(true),
      writeFooter(true) {}

ModelFileWriter::~ModelFileWriter() {
  if (file == nullptr) return;
  // Needs the stream still open, so it precedes close(). An owner that calls emitFooter itself
  // must also close, or the footer is written twice.
  emitFooter();
  close();
}

bool ModelFileWriter::open() {
  return output_file::open(file, fileName, writeHeader ? "wb" : "ab", streamBuffer, end);
}

bool ModelFileWriter::write(std::string_view text) {
  FilePosition start = 0;
  return write(text, start);
}

bool ModelFileWriter::write(std::string_view text, FilePosition& start) {
  return output_file::writeBlock(
      file, fileName, end, start, [&](FILE* stream, std::uint64_t& bytes) {
        // Elements are one byte, so `n` is a byte count; empty text gives 0 == 0 and succeeds.
        const std::size_t n = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), stream);
        bytes = n;
        if (n == text.size()) return true;
        DOLVAN_LOG_ERROR("Size of string written(%ld) does not match size of original string(%ld)",
                         static_cast<long>(n), static_cast<long>(text.size()));
        return false;
      });
}

bool ModelFileWriter::close() {
  return output_file::close(file);
}

bool ModelFileWriter::emitHeader(const std::vector<std::string>& extraHeaders,
                                 const std::string& dataFileName) {
  if (!writeHeader) return true;
  return write(programHeader(extraHeaders, dataFileName));
}

bool ModelFileWriter::emitFooter() {
  if (!writeFooter) return true;
  return write(programFooter());
}

bool ModelFileWriter::position(FilePosition& out) {
  return output_file::position(file, fileName, end, out);
}

bool ModelFileWriter::truncateTo(FilePosition position) {
  return output_file::truncateTo(file, fileName, end, position);
}

}  // namespace dolvan
