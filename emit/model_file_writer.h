// ModelFileWriter: writes the generated C program: the header when the file is opened, one text
// block per recorded call, the footer when it is closed.
//
// Open modes run opposite to the data file's flag: `writeHeader` set means a fresh program ("wb",
// the header written by emitHeader); clear means the blocks are appended to an existing program
// ("ab", no header). `writeFooter` decides whether emitFooter (and the destructor) write the
// footer.
//
// Otherwise the contract is DataFileWriter's (emit/data_file_writer.h): bare file name, directory
// stored only, buffered stream flushed after every write, failures logged and reported as false,
// and all or nothing: a block whose write fails part-way is truncated away again, so that the
// program on disk stays compilable; position()/truncateTo() let the recorder take back a block
// whose data could not be written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emit/data_file_writer.h"

namespace dolvan {

// A plain record: the owner reads and sets the fields; no base class, no virtual operations.
struct ModelFileWriter {
  ModelFileWriter(std::string directory, std::string fileName);
  // When the file is open: emitFooter, then close. Nothing escapes.
  ~ModelFileWriter();
  ModelFileWriter(const ModelFileWriter&) = delete;
  ModelFileWriter& operator=(const ModelFileWriter&) = delete;

  // Opens `fileName` with "wb" when `writeHeader` is set, else "ab". Failures as
  // DataFileWriter::open.
  bool open();
  // Writes the whole text, then flushes. An empty text writes nothing, flushes and succeeds. False
  // (logged) when closed ("Could not write data, FILE* is NULL"), on a short write ("Size of string
  // written(<n>) does not match size of original string(<length>)") or a failed flush ("Failed to
  // flush the file stream"); on both failures the file is taken back to where the text began.
  bool write(std::string_view text);
  // The same, with `start` set to where the text begins once the end of the file is known (for a
  // caller that may have to take the text back with truncateTo).
  bool write(std::string_view text, FilePosition& start);
  // As DataFileWriter::close.
  bool close();

  // With `writeHeader` set, writes the generated program's header (emit/program_frame.h) naming
  // `extraHeaders` and the data file, in one write; otherwise writes nothing and returns true.
  bool emitHeader(const std::vector<std::string>& extraHeaders, const std::string& dataFileName);
  // With `writeFooter` set, writes the footer in one write; otherwise writes nothing, true.
  bool emitFooter();

  bool isOpen() const { return file != nullptr; }
  // As DataFileWriter::position / truncateTo.
  bool position(FilePosition& out);
  bool truncateTo(FilePosition position);

  FILE* file;             // the open stream; null while closed
  std::string directory;  // the configured output directory: stored, never read
  std::string fileName;   // handed to fopen unchanged
  bool writeHeader;       // emitHeader writes the header and open truncates ("wb")
  bool writeFooter;       // emitFooter writes the footer
  // As DataFileWriter::streamBuffer and DataFileWriter::end.
  std::unique_ptr<char[]> streamBuffer;
  FileEnd end;
};

}  // namespace dolvan
