#include "core/output_pair.h"

namespace dolvan {

namespace {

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
                        const std::string& dataFileName, OpenedPair& opened) {
  if (!openNoting(model, opened.model)) return PairOpen::modelOpenFailed;
  if (!model.emitHeader(extraHeaders, dataFileName)) {
    takeBack(model, opened.model);
    return PairOpen::headerFailed;
  }
  if (!openNoting(data, opened.data)) {
    takeBack(model, opened.model);
    return PairOpen::dataOpenFailed;
  }
  return PairOpen::opened;
}

void abandonOutputPair(ModelFileWriter& model, DataFileWriter& data, const OpenedPair& opened) {
  takeBack(data, opened.data);
  takeBack(model, opened.model);
}

}  // namespace dolvan
