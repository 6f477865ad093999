#include "emit/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>

#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#define DOLVAN_HAVE_FPURGE 1
#endif

#include "log/logger.h"

namespace dolvan {
namespace output_file {

bool open(FILE*& file, const std::string& fileName, const char* mode,
          std::unique_ptr<char[]>& buffer) {
  if (file != nullptr) {
    DOLVAN_LOG_ERROR("File has already been opened");
    return false;
  }
  file = std::fopen(fileName.c_str(), mode);
  if (file == nullptr) {
    DOLVAN_LOG_ERROR("Could not open file: %s", fileName.c_str());
    return false;
  }
  // Before any other operation on the stream, as setvbuf requires. Without a buffer of our own
  // (no memory) or when setvbuf refuses, the stream keeps the default one: slower, as correct.
  if (!buffer) buffer.reset(new (std::nothrow) char[kStreamBufferSize]);
  if (buffer) std::setvbuf(file, buffer.get(), _IOFBF, kStreamBufferSize);
  return true;
}

bool close(FILE*& file) {
  if (file == nullptr) {
    DOLVAN_LOG_ERROR("Could not close file, FILE* is NULL");
    return false;
  }
  const int result = std::fclose(file);
  file = nullptr;  // the stream is gone whatever fclose reports
  if (result != 0) {
    DOLVAN_LOG_ERROR("Failed to close the file");
    return false;
  }
  return true;
}

namespace {

// Size of a regular file, or 0 (with `regular` false) for a device, pipe or socket.
bool fileSize(FILE* file, FilePosition& size, bool& regular) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return false;
  regular = S_ISREG(st.st_mode);
  size = regular ? static_cast<FilePosition>(st.st_size) : 0;
  return true;
}

}  // namespace

bool endOf(FILE* file, const std::string& fileName, FilePosition& out) {
  bool regular = false;
  if (!fileSize(file, out, regular)) {
    DOLVAN_LOG_ERROR("Could not find the end of file: %s", fileName.c_str());
    return false;
  }
  return true;
}

bool beginBlock(FILE* file, const std::string& fileName, FilePosition& start) {
  if (file == nullptr) {
    DOLVAN_LOG_ERROR("Could not write data, FILE* is NULL");
    return false;
  }
  return endOf(file, fileName, start);  // on failure nothing is written yet
}

bool finishBlock(FILE* file, const std::string& fileName, FilePosition start, bool written) {
  if (written && std::fflush(file) == 0) return true;
  if (written) DOLVAN_LOG_ERROR("Failed to flush the file stream");
  truncateTo(file, fileName, start);
  return false;
}

bool position(FILE* file, const std::string& fileName, FilePosition& out) {
  if (file == nullptr) {
    DOLVAN_LOG_ERROR("Could not find the end of file, FILE* is NULL");
    return false;
  }
  if (std::fflush(file) != 0) {
    DOLVAN_LOG_ERROR("Failed to flush the file stream");
    return false;
  }
  return endOf(file, fileName, out);
}

bool truncateTo(FILE* file, const std::string& fileName, FilePosition position) {
  if (file == nullptr) {
    DOLVAN_LOG_ERROR("Could not truncate file, FILE* is NULL");
    return false;
  }
  // What is still buffered belongs to the write being taken back: drop it rather than write it.
  // Without __fpurge a flush does: the C libraries in use discard the buffer when its write
  // fails, and what it did write is truncated below.
#ifdef DOLVAN_HAVE_FPURGE
  __fpurge(file);
#else
  std::fflush(file);
#endif
  std::clearerr(file);
  FilePosition size = 0;
  bool regular = false;
  bool ok = fileSize(file, size, regular);
  if (ok && regular) {
    if (size != position) ok = ftruncate(fileno(file), static_cast<off_t>(position)) == 0;
    // "wb" streams write at their own offset, which must not stay beyond the new end (that would
    // leave a hole of zero bytes in front of the next block).
    ok = ok && fseeko(file, 0, SEEK_END) == 0 && ftello(file) == static_cast<off_t>(position);
  }
  std::clearerr(file);
  if (!ok) {
    DOLVAN_LOG_ERROR("Could not truncate file %s back to %llu bytes", fileName.c_str(),
                     static_cast<unsigned long long>(position));
  }
  return ok;
}

}  // namespace output_file
}  // namespace dolvan
