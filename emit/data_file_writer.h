// DataFileWriter: appends raw bytes (tensor contents, context binaries) to the data file that the
// generated program reads back with fread, front to back.
//
// Contract shared with ModelFileWriter (see emit/model_file_writer.h):
// - The owner assigns `directory`, `fileName` and `append` directly, then calls open(). The file is
//   opened by `fileName` unchanged (a bare name is relative to the working directory); `directory`
//   is stored only, never joined to the name, and no directory is created.
// - Buffered C stream (a 32 KiB buffer, so a block up to that size is one write(2)), flushed after
//   every write, so the file on disk is complete up to the last recorded call.
// - Every failure is logged at the error level and reported as false; nothing throws.
// - All or nothing: a write that fails part-way (short write, failed flush) takes back what it
//   wrote, truncating the file to where the write began, so the file never holds the front half of
//   a block. The writer stays open. This is stronger than keeping whatever reached the file: a
//   half-written data run would shift every later fread of the generated program.
// - The end of the file is kept in memory from the open on (FileEnd), so a block costs no look at
//   the kernel for where it begins.
// - Mark and rollback: position() is the current end of the file (after a flush), and
//   writeRuns(runs, start) reports where its runs began; truncateTo() takes the file back to such
//   a position. The recorder uses them to make one block's commit atomic across both files: if
//   the text fails after the data went in, the data goes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dolvan {

// A position in an output file, as returned by position(): the byte length of the file.
using FilePosition = std::uint64_t;

// Where an open output file ends, kept in memory: read from the file once when it is opened, then
// moved on by every write and rollback of its writer (nothing else writes to the file), so that a
// block does not ask the kernel where it begins. A file that is not a regular file (a device, a
// pipe) has no end to return to: its end stays 0. When the end could not be read, or a rollback
// failed and left it unsure, `known` is false and the next block reads it from the file again.
struct FileEnd {
  FilePosition offset = 0;
  bool regular = false;
  bool known = false;
};

// One run of a data append: `count` elements of `elementSize` bytes read from `data`, which is the
// caller's own memory (nothing is copied; it must stay valid until the write returns). A null
// `data` stands for `elementSize * count` zero bytes.
struct DataRun {
  const void* data;
  std::uint32_t elementSize;
  std::uint64_t count;
};

// Appends to `runs` the runs that store `byteSize` bytes at `data` as whole elements of
// `elementSize` bytes: the whole elements, then, when `byteSize` is not a multiple of the element
// size, the remaining bytes and zero bytes up to a whole element (no byte of the client's data is
// lost, and the generated program reads whole elements). Returns the number of elements the runs
// hold (`byteSize / elementSize` rounded up). An `elementSize` of 0 is taken as 1; a null `data`
// gives one run of zero bytes of that many elements.
std::uint64_t appendPaddedRuns(std::vector<DataRun>& runs, const void* data, std::uint64_t byteSize,
                               std::uint32_t elementSize);

// A plain record: the owner reads and sets the fields; no base class, no virtual operations.
struct DataFileWriter {
  DataFileWriter(std::string directory, std::string fileName);
  // Closes the file when it is open (a failure is logged by close()). Nothing escapes.
  ~DataFileWriter();
  DataFileWriter(const DataFileWriter&) = delete;
  DataFileWriter& operator=(const DataFileWriter&) = delete;

  // Opens `fileName` with "ab" when `append` is set, else "wb". False (logged) when already open
  // ("File has already been opened", the open stream untouched) or when fopen fails ("Could not
  // open file: <name>", the writer stays closed).
  bool open();
  // Appends `count` elements of `elementSize` bytes, then flushes. Count 0 writes nothing, flushes
  // and succeeds. False (logged) when closed, when `data` is null with bytes to write, on a short
  // write ("Number of elements written(<n>) does not match number of elements requested(<count>)")
  // or a failed flush ("Failed to flush the file stream"); after a short write or a failed flush
  // the file is taken back to where the write began.
  bool write(const void* data, std::uint32_t elementSize, std::uint32_t count);
  // Appends the runs in order, then flushes once: the data of one block in one write. Failure
  // messages as write(); a short write reports the elements of the run that fell short. All runs
  // are taken back on failure.
  bool writeRuns(const DataRun* runs, std::size_t runCount);
  bool writeRuns(const std::vector<DataRun>& runs) { return writeRuns(runs.data(), runs.size()); }
  // As writeRuns, and `start` receives where the runs begin: the mark for truncateTo when what
  // follows them fails (the same value position() gives before the write, without reading the
  // end of the file a second time). Set whenever the file is open and its end could be read.
  bool writeRuns(const std::vector<DataRun>& runs, FilePosition& start);
  // Closes the stream; the writer is closed afterwards whatever fclose reports. False (logged)
  // when not open ("Could not close file, FILE* is NULL") or when fclose fails ("Failed to close
  // the file").
  bool close();

  bool isOpen() const { return file != nullptr; }
  // Flushes and stores the current end of the file in `out`. A file that is not a regular file (a
  // device such as /dev/null, a pipe) has no end to return to: its position is 0. False (logged)
  // when closed or when the flush or the size query fails.
  bool position(FilePosition& out);
  // Takes the file back to `position` (a value from position()) and continues writing there.
  // Buffered bytes not yet written are dropped. On a file that is not a regular file nothing can
  // be taken back and only the buffer is dropped (true). False (logged) when closed or when the
  // file cannot be truncated.
  bool truncateTo(FilePosition position);

  FILE* file;             // the open stream; null while closed
  std::string directory;  // the configured output directory: stored, never read
  std::string fileName;   // handed to fopen unchanged
  bool append;            // open with "ab" instead of "wb"
  // The stream's buffer (emit/output_file.h), made on the first open and reused by later ones;
  // it outlives the stream, which close() and the destructor end first.
  std::unique_ptr<char[]> streamBuffer;
  // Where the open file ends (see FileEnd); set by open().
  FileEnd end;
};

}  // namespace dolvan
