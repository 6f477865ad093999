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

namespace {

// The end of the file from the kernel: the length of a regular file, 0 (`regular` false) for a
// device, pipe or socket. `end` is known afterwards, or untouched when fstat fails.
bool readEnd(FILE* file, FileEnd& end) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return false;
  end.regular = S_ISREG(st.st_mode);
  end.offset = end.regular ? static_cast<FilePosition>(st.st_size) : 0;
  end.known = true;
  return true;
}

}  // namespace

bool open(FILE*& file, const std::string& fileName, const char* mode,
          std::unique_ptr<char[]>& buffer, FileEnd& end) {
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
  end = FileEnd{};
  readEnd(file, end);  // left unknown when it fails: the first block reads it, and logs why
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

bool endOf(FILE* file, const std::string& fileName, FileEnd& end) {
  if (!readEnd(file, end)) {
    DOLVAN_LOG_ERROR("Could not find the end of file: %s", fileName.c_str());
    return false;
  }
  return true;
}

namespace {

// The end kept in `end`, read from the file first when it is not known.
bool keptEnd(FILE* file, const std::string& fileName, FileEnd& end, FilePosition& out) {
  if (!end.known && !endOf(file, fileName, end)) return false;
  out = end.offset;
  return true;
}

}  // namespace

bool beginBlock(FILE* file, const std::string& fileName, FileEnd& end, FilePosition& start) {
  if (file == nullptr) {
    DOLVAN_LOG_ERROR("Could not write data, FILE* is NULL");
    return false;
  }
  return keptEnd(file, fileName, end, start);  // on failure nothing is written yet
}

bool finishBlock(FILE* file, const std::string& fileName, FileEnd& end, FilePosition start,
                 bool written, std::uint64_t bytes) {
  if (written && std::fflush(file) == 0) {
    if (end.regular) end.offset = start + bytes;
    return true;
  }
  if (written) DOLVAN_LOG_ERROR("Failed to flush the file stream");
  truncateTo(file, fileName, end, start);
  return false;
}

bool position(FILE* file, const std::string& fileName, FileEnd& end, FilePosition& out) {
  if (file == nullptr) {
    DOLVAN_LOG_ERROR("Could not find the end of file, FILE* is NULL");
    return false;
  }
  if (std::fflush(file) != 0) {
    DOLVAN_LOG_ERROR("Failed to flush the file stream");
    return false;
  }
  return keptEnd(file, fileName, end, out);
}

bool truncateTo(FILE* file, const std::string& fileName, FileEnd& end, FilePosition position) {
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
  FileEnd now;
  bool ok = readEnd(file, now);
  if (ok && now.regular) {
    if (now.offset != position) ok = ftruncate(fileno(file), static_cast<off_t>(position)) == 0;
    // "wb" streams write at their own offset, which must not stay beyond the new end (that would
    // leave a hole of zero bytes in front of the next block).
    ok = ok && fseeko(file, 0, SEEK_END) == 0 && ftello(file) == static_cast<off_t>(position);
  }
  std::clearerr(file);
  // Where the file ends now: `position`, or unsure after a failure (read again by the next block).
  end = now;
  if (ok && now.regular) end.offset = position;
  end.known = ok;
  if (!ok) {
    DOLVAN_LOG_ERROR("Could not truncate file %s back to %llu bytes", fileName.c_str(),
                     static_cast<unsigned long long>(position));
  }
  return ok;
}

}  // namespace output_file
}  // namespace dolvan
