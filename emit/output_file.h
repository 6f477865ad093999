// The stream operations that both output file writers share: open, close, and the mark and
// rollback that keep a file free of half-written blocks. Internal to emit/; the writers' headers
// state the contracts that callers rely on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "emit/data_file_writer.h"

namespace dolvan {
namespace output_file {

// The size of each output stream's buffer. Every write is flushed, so the buffer holds one block at
// a time: a block up to this size reaches the file in one write(2) at its flush (the C library's
// default of 4 KiB split a 6 KiB block into two writes and gave every run of 4 KiB or more a write
// of its own). Larger runs still go from the caller's memory straight to write(2), apart from the
// first buffer's worth.
constexpr std::size_t kStreamBufferSize = 32 * 1024;

// fopen of `fileName` in `mode` into `file`, then the stream is given `buffer` as its buffer
// (kStreamBufferSize bytes, made here on the first open and kept by the caller for later opens;
// it must outlive the stream, so the writers close their stream before their buffer goes). When
// no buffer can be had the stream keeps the C library's own. `end` is read from the opened file
// (its length: 0 after "wb", the existing length after "ab"); when it cannot be read it is left
// unknown, for the first block to read. Logs and returns false when `file` is already set (left
// untouched) or when fopen fails (`file` stays null).
bool open(FILE*& file, const std::string& fileName, const char* mode,
          std::unique_ptr<char[]>& buffer, FileEnd& end);

// fclose; `file` is null afterwards whatever fclose reports. Logs and returns false when `file` is
// null or fclose fails.
bool close(FILE*& file);

// The end of the file read from the kernel, without flushing: the byte length of a regular file,
// 0 for any other kind of file, into `end` (known afterwards). Every write flushes, so between
// writes nothing is buffered and this is where the next write begins. Logs and returns false
// when the size cannot be read.
bool endOf(FILE* file, const std::string& fileName, FileEnd& end);

// The two halves of writeBlock. beginBlock: the null check, then `start` = the end kept in `end`
// (read with endOf first when it is not known). finishBlock: when `written`, the flush, and `end`
// moves on by `bytes`; when not written or the flush failed, truncateTo(`start`).
bool beginBlock(FILE* file, const std::string& fileName, FileEnd& end, FilePosition& start);
bool finishBlock(FILE* file, const std::string& fileName, FileEnd& end, FilePosition start,
                 bool written, std::uint64_t bytes);

// One block written all or nothing: `writeBody(file, bytes)` puts the block's bytes into the
// stream, sets `bytes` to how many it put, and returns false, having logged why, when a write fell
// short; the stream is then flushed. False
// (logged) when `file` is null ("Could not write data, FILE* is NULL"; nothing is written), when
// the body fell short, or when the flush fails ("Failed to flush the file stream"); in the last
// two cases the file is taken back to where the block began, so that it never holds the front
// half of a block.
// `start` receives where the block begins (the end of the file before it, read once), for a
// caller that may have to take the block back later; it is set whenever the null check passed and
// the end could be read.
template <typename WriteBody>
bool writeBlock(FILE* file, const std::string& fileName, FileEnd& end, FilePosition& start,
                WriteBody&& writeBody) {
  if (!beginBlock(file, fileName, end, start)) return false;
  std::uint64_t bytes = 0;
  const bool written = writeBody(file, bytes);
  return finishBlock(file, fileName, end, start, written, bytes);
}
template <typename WriteBody>
bool writeBlock(FILE* file, const std::string& fileName, FileEnd& end, WriteBody&& writeBody) {
  FilePosition start = 0;
  return writeBlock(file, fileName, end, start, writeBody);
}

// Flushes, then the end kept in `end` (read with endOf when not known). Logs and returns false
// when `file` is null or the flush fails.
bool position(FILE* file, const std::string& fileName, FileEnd& end, FilePosition& out);

// Drops buffered bytes, truncates a regular file to `position` and moves the stream to the new end;
// the stream's error flag is cleared so that the next write starts clean. A file that is not a
// regular file keeps what reached it (only the buffer is dropped). `end` is `position` afterwards,
// or unknown when the truncation failed. Logs and returns false when `file` is null or the file
// cannot be truncated or repositioned.
bool truncateTo(FILE* file, const std::string& fileName, FileEnd& end, FilePosition position);

}  // namespace output_file
}  // namespace dolvan
