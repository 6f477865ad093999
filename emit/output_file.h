// The stream operations that both output file writers share: open, close, and the mark and
// rollback that keep a file free of half-written blocks. Internal to emit/; the writers' headers
// state the contracts that callers rely on.
#pragma once

#include <cstdio>
#include <string>

#include "emit/data_file_writer.h"

namespace dolvan {
namespace output_file {

// fopen of `fileName` in `mode` into `file`. Logs and returns false when `file` is already set
// (left untouched) or when fopen fails (`file` stays null).
bool open(FILE*& file, const std::string& fileName, const char* mode);

// fclose; `file` is null afterwards whatever fclose reports. Logs and returns false when `file` is
// null or fclose fails.
bool close(FILE*& file);

// The end of the file without flushing: the byte length of a regular file, 0 for any other kind
// of file. Every write flushes, so between writes nothing is buffered and this is where the next
// write begins. Logs and returns false when the size cannot be read.
bool endOf(FILE* file, const std::string& fileName, FilePosition& out);

// The two halves of writeBlock. beginBlock: the null check, then `start` = endOf. finishBlock:
// when `written`, the flush; when not written or the flush failed, truncateTo(`start`).
bool beginBlock(FILE* file, const std::string& fileName, FilePosition& start);
bool finishBlock(FILE* file, const std::string& fileName, FilePosition start, bool written);

// One block written all or nothing: `writeBody(file)` puts the block's bytes into the stream and
// returns false, having logged why, when a write fell short; the stream is then flushed. False
// (logged) when `file` is null ("Could not write data, FILE* is NULL"; nothing is written), when
// the body fell short, or when the flush fails ("Failed to flush the file stream"); in the last
// two cases the file is taken back to where the block began, so that it never holds the front
// half of a block.
template <typename WriteBody>
bool writeBlock(FILE* file, const std::string& fileName, WriteBody&& writeBody) {
  FilePosition start = 0;
  if (!beginBlock(file, fileName, start)) return false;
  const bool written = writeBody(file);
  return finishBlock(file, fileName, start, written);
}

// Flushes, then endOf. Logs and returns false when `file` is null or the flush fails.
bool position(FILE* file, const std::string& fileName, FilePosition& out);

// Drops buffered bytes, truncates a regular file to `position` and moves the stream to the new end;
// the stream's error flag is cleared so that the next write starts clean. A file that is not a
// regular file keeps what reached it (only the buffer is dropped). Logs and returns false when
// `file` is null or the file cannot be truncated or repositioned.
bool truncateTo(FILE* file, const std::string& fileName, FilePosition position);

}  // namespace output_file
}  // namespace dolvan
