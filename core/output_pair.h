// Opening the pair of output files, all or nothing: the source file, its header, then the data
// file. When a step fails, what was opened is taken back: it is closed, a file that the open
// created is removed again, and a file that was there already is cut back to the length it had
// once opened (empty after "wb", its earlier content after "ab"). So a failed open leaves no file
// behind that was not there before it, and no source file that holds a truncated header or a
// header without its footer.
#pragma once

#include <string>
#include <vector>

#include "emit/data_file_writer.h"
#include "emit/model_file_writer.h"

namespace dolvan {

// How far openOutputPair got.
enum class PairOpen { opened, modelOpenFailed, headerFailed, dataOpenFailed };

// Opens `model` with the writers' names and flags as set, writes its header (`extraHeaders`, and
// `dataFileName` for the program to read), then opens `data`. On success both are open; on
// failure the pair is taken back already and nothing is open. Logs nothing of its own (the
// writers log why a step failed).
PairOpen openOutputPair(ModelFileWriter& model, DataFileWriter& data,
                        const std::vector<std::string>& extraHeaders,
                        const std::string& dataFileName);

}  // namespace dolvan
