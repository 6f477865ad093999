#include "core/recording_config.h"

#include <cstring>
#include <memory>
#include <utility>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "core/export.h"
#include "core/file_identity.h"
#include "core/output_pair.h"
#include "log/logger.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kSuccess = 0;
constexpr Vyl_ErrorHandle_t kRefused = 1004;        // unknown option, bad file names
constexpr Vyl_ErrorHandle_t kOutOfSequence = 4951;  // refused by a sequencing rule
constexpr Vyl_ErrorHandle_t kSwitchFailed = 4999;   // switching to new files failed

const char* const kDefaultDirectory = "./dolvan_output/";
const char* const kDefaultModelFileName = "dolvan_output.c";
const char* const kDefaultDataFileName = "params.bin";

// What one call collects in phase 1, before anything is applied.
struct CollectedConfig {
  bool directoryGiven = false;
  std::string directory;
  bool timestampGiven = false;
  std::string timestamp;
  bool backendIdGiven = false;
  std::uint32_t backendId = 0;
  bool filesGiven = false;
  std::string modelFileName = kDefaultModelFileName;
  std::string dataFileName = kDefaultDataFileName;
  bool headerGiven = false;
  bool header = true;
  bool footerGiven = false;
  bool footer = true;
};

bool holdsSlash(const char* name) {
  return std::strpbrk(name, "/\\") != nullptr;
}

// Phase 1 for one entry: 0, or 1004 after logging why.
Vyl_ErrorHandle_t collectOption(const VylDolvan_Config_t& entry, CollectedConfig& out) {
  switch (entry.option) {
    case VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY:
      out.directoryGiven = true;
      if (entry.outputDirectory == nullptr) {
        DOLVAN_LOG_WARN("NULL output path provided, defaulting to ./dolvan_output/");
        out.directory = kDefaultDirectory;
      } else if (entry.outputDirectory[0] == '\0') {
        DOLVAN_LOG_WARN("Empty output path provided, defaulting to ./dolvan_output/");
        out.directory = kDefaultDirectory;
      } else {
        out.directory = entry.outputDirectory;
      }
      return kSuccess;
    case VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP:
      if (entry.appendTimestamp != 0) {
        out.timestamp = formatFileTimestamp(std::time(nullptr));
        out.timestampGiven = true;
      }
      return kSuccess;
    case VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID:
      out.backendId = entry.backendId;
      out.backendIdGiven = true;
      return kSuccess;
    case VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG: {
      const char* model = entry.fileConfig.modelFileName;
      const char* data = entry.fileConfig.dataFileName;
      if (model == nullptr || data == nullptr) {
        DOLVAN_LOG_ERROR("Model filename or data filename are NULL");
        return kRefused;
      }
      out.modelFileName = model;
      out.dataFileName = data;
      out.filesGiven = true;
      if (holdsSlash(model) || holdsSlash(data)) {
        DOLVAN_LOG_ERROR("Model filename or data filename contain slashes");
        return kRefused;
      }
      // The data would be written over the program text.
      if (sameFile(identifyFile(out.modelFileName), identifyFile(out.dataFileName))) {
        DOLVAN_LOG_ERROR("Model filename and data filename refer to the same file: %s, %s", model,
                         data);
        return kRefused;
      }
      return kSuccess;
    }
    case VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER:
      out.header = entry.writeOutputHeader != 0;
      out.headerGiven = true;
      return kSuccess;
    case VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER:
      out.footer = entry.writeOutputFooter != 0;
      out.footerGiven = true;
      return kSuccess;
    default:
      DOLVAN_LOG_ERROR("Unknown Dolvan config option provided: %ld",
                       static_cast<long>(entry.option));
      return kRefused;
  }
}

// Phase 2: the first rule that holds is logged and refuses the call.
Vyl_ErrorHandle_t checkSequence(const CollectedConfig& config, bool outputOpen) {
  const char* refusal = nullptr;
  if (outputOpen && config.timestampGiven) {
    refusal =
        "VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP must be provided before any other VYL APIs are "
        "called";
  } else if (outputOpen && !config.filesGiven && config.backendIdGiven) {
    refusal =
        "VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID must be provided concurrently with "
        "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG if provided after any other VYL APIs have been "
        "called";
  } else if (outputOpen && !config.filesGiven && config.directoryGiven) {
    refusal =
        "VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY must be provided concurrently with "
        "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG if provided after any other VYL APIs have been "
        "called";
  } else if (!config.filesGiven && config.headerGiven) {
    refusal =
        "VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER must be provided concurrently with "
        "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG";
  } else if (!config.filesGiven && config.footerGiven) {
    refusal =
        "VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER must be provided concurrently with "
        "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG";
  }
  if (refusal == nullptr) return kSuccess;
  DOLVAN_LOG_ERROR("%s", refusal);
  return kOutOfSequence;
}

}  // namespace

std::string formatFileTimestamp(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::string();
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%m-%d-%Y_%H:%M:%S", &local);
  return std::string(text, length);
}

Vyl_ErrorHandle_t DolvanRecorder::applyConfig(const VylDolvan_Config_t* const* configs) {
  CallGuard guard(mutex_);
  // Reached from a log callback while the files are being opened, switched or written: changing
  // names or files now would tear that step apart.
  if (activity_ != OutputActivity::idle) return kOutOfSequence;

  // Phase 1: collect.
  CollectedConfig config;
  if (configs != nullptr) {
    for (const VylDolvan_Config_t* const* entry = configs; *entry != nullptr; ++entry) {
      const Vyl_ErrorHandle_t result = collectOption(**entry, config);
      if (result != kSuccess) return result;
    }
  }

  // Phase 2: sequencing rules.
  const Vyl_ErrorHandle_t sequence = checkSequence(config, initialized_);
  if (sequence != kSuccess) return sequence;

  // Phase 3: apply. The file names are always set: time-stamped, given, or the defaults.
  std::string modelFileName = config.modelFileName;
  std::string dataFileName = config.dataFileName;
  if (config.timestampGiven) {
    modelFileName = "dolvan_output_" + config.timestamp + ".c";
    dataFileName = "params_" + config.timestamp + ".bin";
  }
  if (!initialized_ || !config.filesGiven) {
    // The names and switches take effect when the output check opens the files. (With the output
    // open, only a call that collected nothing gets here.)
    if (config.directoryGiven) outputDirectory_ = config.directory;
    if (config.backendIdGiven) backendId_ = config.backendId;
    modelFileName_ = std::move(modelFileName);
    dataFileName_ = std::move(dataFileName);
    if (config.headerGiven) {
      modelWriter_->writeHeader = config.header;
      dataWriter_->append = !config.header;  // no header: both files are appended to
    }
    if (config.footerGiven) modelWriter_->writeFooter = config.footer;
    return kSuccess;
  }

  OutputTarget target{config.directoryGiven ? config.directory : outputDirectory_,
                      std::move(modelFileName),
                      std::move(dataFileName),
                      config.backendIdGiven ? config.backendId : backendId_,
                      config.headerGiven ? config.header : modelWriter_->writeHeader,
                      config.footerGiven ? config.footer : modelWriter_->writeFooter,
                      config.headerGiven ? !config.header : dataWriter_->append};
  const Vyl_ErrorHandle_t keeps = checkSwitchKeepsRecording(
      target.modelFileName, target.dataFileName, target.writeHeader, target.append);
  if (keeps != kSuccess) return keeps;
  return switchOutputFiles(target);
}

// A switch opens its files before it closes the current ones, so a file it would open with "wb"
// and is also closing would lose the recording just finished in it. Appending to the current
// files ("ab" for both, the header off) is how a recording continues one program, and is allowed.
Vyl_ErrorHandle_t DolvanRecorder::checkSwitchKeepsRecording(const std::string& modelFileName,
                                                            const std::string& dataFileName,
                                                            bool writeHeader, bool append) const {
  FileIdentity closing[2];
  const bool known[2] = {identifyStream(modelWriter_->file, closing[0]),
                         identifyStream(dataWriter_->file, closing[1])};
  const struct {
    const std::string& name;
    bool truncated;
  } opening[2] = {{modelFileName, writeHeader}, {dataFileName, !append}};
  for (const auto& next : opening) {
    if (!next.truncated) continue;
    const FileIdentity identity = identifyFile(next.name);
    for (int i = 0; i < 2; ++i) {
      if (!known[i] || !sameFile(identity, closing[i])) continue;
      DOLVAN_LOG_ERROR(
          "Switching files would truncate %s, which holds the recording so far: name other files, "
          "or turn VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER off to append to it",
          next.name.c_str());
      return kOutOfSequence;
    }
  }
  return kSuccess;
}

// Ends the current pair of files and starts the next, all or nothing as far as the files allow:
// the footer goes into the current source file first; then the new pair is opened with its
// header, and only then is the current pair closed and replaced. When the footer cannot be written
// or the new pair cannot be opened, the footer is taken back, the new pair is taken back
// (core/output_pair.h) and the recording goes on in the current pair with every setting as it
// was. A current file that fails to close is gone all the same: the switch is then complete, and
// only the answer (4999) says that the old file may be incomplete.
Vyl_ErrorHandle_t DolvanRecorder::switchOutputFiles(const OutputTarget& target) {
  ActivityScope scope(*this, OutputActivity::switching);
  auto model = std::make_unique<ModelFileWriter>(target.directory, target.modelFileName);
  model->writeHeader = target.writeHeader;
  model->writeFooter = target.writeFooter;
  auto data = std::make_unique<DataFileWriter>(target.directory, target.dataFileName);
  data->append = target.append;

  FilePosition endOfBlocks = 0;
  if (!modelWriter_->position(endOfBlocks) || !modelWriter_->emitFooter()) {
    DOLVAN_LOG_ERROR("Failure when writing model footer");
    return kSwitchFailed;
  }
  const PairOpen result =
      openOutputPair(*model, *data, backendHeaders(target.backendId), target.dataFileName);
  if (result != PairOpen::opened) {
    modelWriter_->truncateTo(endOfBlocks);  // the current program goes on without its footer
    switch (result) {
      case PairOpen::modelOpenFailed:
        DOLVAN_LOG_ERROR("Failure when opening model file");
        break;
      case PairOpen::headerFailed:
        DOLVAN_LOG_ERROR("Failure when writing model header");
        break;
      default:
        DOLVAN_LOG_ERROR("Failure when opening data file");
        break;
    }
    return kSwitchFailed;
  }

  const bool modelClosed = modelWriter_->close();
  const bool dataClosed = dataWriter_->close();
  modelWriter_ = std::move(model);
  dataWriter_ = std::move(data);
  outputDirectory_ = target.directory;
  modelFileName_ = target.modelFileName;
  dataFileName_ = target.dataFileName;
  backendId_ = target.backendId;
  if (!modelClosed) {
    DOLVAN_LOG_ERROR("Failure when closing model file");
    return kSwitchFailed;
  }
  if (!dataClosed) {
    DOLVAN_LOG_ERROR("Failure when closing data file");
    return kSwitchFailed;
  }
  return kSuccess;
}

}  // namespace dolvan

DOLVAN_EXPORT Vyl_ErrorHandle_t VylDolvan_initialize(const VylDolvan_Config_t** config) {
  try {
    dolvan::DolvanRecorder& recorder = dolvan::DolvanRecorder::getInstance();
    const dolvan::DolvanRecorder::CallGuard guard = recorder.lockForCall();
    return recorder.applyConfig(config);
  } catch (...) {
    DOLVAN_LOG_ERROR("Unexpected failure while applying the Dolvan configuration");
    return 4999;
  }
}
