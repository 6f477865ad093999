#include "core/recording_config.h"

#include <cstring>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "core/export.h"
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

  // Phase 3: apply.
  if (config.directoryGiven) outputDirectory_ = config.directory;
  if (config.backendIdGiven) backendId_ = config.backendId;
  if (config.timestampGiven) {
    modelFileName_ = "dolvan_output_" + config.timestamp + ".c";
    dataFileName_ = "params_" + config.timestamp + ".bin";
  } else {
    modelFileName_ = config.modelFileName;
    dataFileName_ = config.dataFileName;
  }

  if (!initialized_) {
    // The names and switches take effect when the output check opens the files.
    if (config.headerGiven) {
      modelWriter_.writeHeader = config.header;
      dataWriter_.append = !config.header;  // no header: both files are appended to
    }
    if (config.footerGiven) modelWriter_.writeFooter = config.footer;
    return kSuccess;
  }
  if (!config.filesGiven) return kSuccess;
  return switchOutputFiles(config.headerGiven, config.header, config.footerGiven, config.footer);
}

// Ends the current pair of files and starts the next; the output stays initialized throughout,
// and a failed step leaves the steps before it done.
Vyl_ErrorHandle_t DolvanRecorder::switchOutputFiles(bool headerGiven, bool header, bool footerGiven,
                                                    bool footer) {
  ActivityScope scope(*this, OutputActivity::switching);
  if (!modelWriter_.emitFooter()) {
    DOLVAN_LOG_ERROR("Failure when writing model footer");
    return kSwitchFailed;
  }
  if (!modelWriter_.close()) {
    DOLVAN_LOG_ERROR("Failure when closing model file");
    return kSwitchFailed;
  }
  if (!dataWriter_.close()) {
    DOLVAN_LOG_ERROR("Failure when closing data file");
    return kSwitchFailed;
  }
  modelWriter_.fileName = modelFileName_;
  dataWriter_.fileName = dataFileName_;
  modelWriter_.directory = outputDirectory_;
  dataWriter_.directory = outputDirectory_;
  if (headerGiven) {
    modelWriter_.writeHeader = header;
    dataWriter_.append = !header;
  }
  if (footerGiven) modelWriter_.writeFooter = footer;
  if (!modelWriter_.open()) {
    DOLVAN_LOG_ERROR("Failure when opening model file");
    return kSwitchFailed;
  }
  if (!modelWriter_.emitHeader(backendHeaders(backendId_), dataFileName_)) {
    DOLVAN_LOG_ERROR("Failure when writing model header");
    return kSwitchFailed;
  }
  if (!dataWriter_.open()) {
    DOLVAN_LOG_ERROR("Failure when opening data file");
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
