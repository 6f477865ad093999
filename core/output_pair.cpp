#include "core/output_pair.h"

#include "core/file_identity.h"

namespace dolvan {

namespace {

// What opening one file did on disk, for taking it back.
struct OpenedFile {
  bool created = false;    // no file of that name was there before the open
  FileIdentity identity;   // the file the stream was opened on
  FilePosition start = 0;  // its length once opened
};

// Opens one writer and notes what the open did; false (the writer closed again, a file it created
// removed) when it cannot be opened or its length cannot be read.
template <typename Writer>
bool openNoting(Writer& writer, OpenedFile& opened) {
  opened = OpenedFile();
  opened.created = !nameExists(writer.fileName);
  if (!writer.open()) return false;
  if (identifyStream(writer.file, opened.identity) && writer.position(opened.start)) return true;
  writer.close();
  if (opened.created) removeIfStill(writer.fileName, opened.identity);
  return false;
}

// Closes a writer that openNoting opened, leaving its file as the open found it.
template <typename Writer>
void takeBack(Writer& writer, const OpenedFile& opened) {
  if (!writer.isOpen()) return;
  writer.truncateTo(opened.start);
  writer.close();
  if (opened.created) removeIfStill(writer.fileName, opened.identity);
}

}  // namespace

PairOpen openOutputPair(ModelFileWriter& model, DataFileWriter& data,
                        const std::vector<std::string>& extraHeaders,
                        const std::string& dataFileName) {
  OpenedFile openedModel;
  if (!openNoting(model, openedModel)) return PairOpen::modelOpenFailed;
  try {
    if (!model.emitHeader(extraHeaders, dataFileName)) {
      takeBack(model, openedModel);
      return PairOpen::headerFailed;
    }
    OpenedFile openedData;
    if (!openNoting(data, openedData)) {
      takeBack(model, openedModel);
      return PairOpen::dataOpenFailed;
    }
  } catch (...) {
    // Composing the header ran out of memory: the source file must not stay open half-written,
    // or every later open would find it open already.
    takeBack(model, openedModel);
    throw;
  }
  return PairOpen::opened;
}

}  // namespace dolvan
