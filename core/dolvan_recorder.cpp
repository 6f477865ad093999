#include "core/dolvan_recorder.h"

#include <utility>

#include "core/file_identity.h"
#include "core/output_pair.h"
#include "emit/frame_macro_names.h"
#include "emit/value_text.h"
#include "log/logger.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kSuccess = 0;
constexpr Vyl_ErrorHandle_t kOutputFailure = 4000;  // the output check failed

const char* const kDefaultOutputDirectory = "./dolvan_output/";
const char* const kDefaultModelFileName = "dolvan_output.c";
const char* const kDefaultDataFileName = "params.bin";

// Built at load time, so it outlives the recorder (which is made on first use).
std::unordered_map<std::uint32_t, std::vector<std::string>> backendHeaderTable;

}  // namespace

std::vector<std::string>& backendHeaders(std::uint32_t backendId) {
  return backendHeaderTable[backendId];
}

DolvanRecorder& DolvanRecorder::getInstance() {
  static DolvanRecorder instance;
  return instance;
}

// The names that the program's frame declares in main() and its VALIDATE macro
// (emit/program_frame.cpp) are taken from the start, so that no block can declare one of them
// again; so are the names of the macros that its includes define (a variable of such a name
// would be replaced by the macro's text).
DolvanRecorder::DolvanRecorder()
    : names_({"argc", "argv", "error", "logLevel", "logging", "fp", "providerList", "numProviders",
              "interface", "loghandle", "VALIDATE"}),
      outputDirectory_(kDefaultOutputDirectory),
      modelFileName_(kDefaultModelFileName),
      dataFileName_(kDefaultDataFileName),
      modelWriter_(std::make_unique<ModelFileWriter>(outputDirectory_, modelFileName_)),
      dataWriter_(std::make_unique<DataFileWriter>(outputDirectory_, dataFileName_)) {
  for (std::size_t i = 0; i < kFrameMacroNameCount; ++i) names_.reserve(kFrameMacroNames[i]);
  // Statics are destroyed in the reverse order of their construction: making sure the logger
  // registry exists before this recorder is complete keeps it alive for the exit-time messages.
  (void)vyl::log::loggerRegistry();
}

DolvanRecorder::~DolvanRecorder() {
  // Nothing may escape a destructor; the writers report failures by their result and log them.
  try {
    closeOutputAtExit();
  } catch (...) {
  }
}

// The exit-time order: the data file is closed first, then the source file gets its footer (when
// enabled) and is closed. Done here, while every member still lives, so that a log callback that
// calls back into the library during these last writes finds a recorder that refuses politely.
// Nothing can be done about a loss at this point, but the host is told of it, once per file: a
// file deleted while it was being written is gone with everything in it, and a source file whose
// footer could not be written does not compile.
void DolvanRecorder::closeOutputAtExit() {
  CallGuard guard(mutex_);
  activity_ = OutputActivity::shuttingDown;
  if (dataWriter_->isOpen()) {
    if (wasDeleted(dataWriter_->file)) {
      DOLVAN_LOG_ERROR("Output file %s was deleted while recording: its data is lost",
                       dataWriter_->fileName.c_str());
    }
    dataWriter_->close();
  }
  if (modelWriter_->isOpen()) {
    const bool deleted = wasDeleted(modelWriter_->file);
    const bool footerWritten = modelWriter_->emitFooter();
    if (deleted) {
      DOLVAN_LOG_ERROR("Output file %s was deleted while recording: its program is lost",
                       modelWriter_->fileName.c_str());
    } else if (!footerWritten) {
      DOLVAN_LOG_ERROR("Could not write the footer to %s: the generated program is incomplete",
                       modelWriter_->fileName.c_str());
    }
    modelWriter_->close();
  }
}

// ---------------------------------------------------------------------------------------------
// Output

Vyl_ErrorHandle_t DolvanRecorder::ensureOutputOpen() {
  CallGuard guard(mutex_);
  if (activity_ == OutputActivity::shuttingDown) return kOutputFailure;
  if (initialized_) return kSuccess;
  if (activity_ != OutputActivity::idle) return kOutputFailure;  // nested, mid-opening
  ActivityScope scope(*this, OutputActivity::opening);

  // The names configured until now take effect here.
  modelWriter_->directory = outputDirectory_;
  dataWriter_->directory = outputDirectory_;
  modelWriter_->fileName = modelFileName_;
  dataWriter_->fileName = dataFileName_;

  if (openOutputPair(*modelWriter_, *dataWriter_, backendHeaders(backendId_), dataFileName_) !=
      PairOpen::opened) {
    return kOutputFailure;
  }
  initialized_ = true;
  return kSuccess;
}

bool DolvanRecorder::isInitialized() const {
  CallGuard guard(mutex_);
  return initialized_;
}

BlockWrite DolvanRecorder::writeBlock(std::string_view text, const std::vector<DataRun>& runs) {
  CallGuard guard(mutex_);
  if (activity_ != OutputActivity::idle) return BlockWrite::textFailed;
  ActivityScope scope(*this, OutputActivity::committing);

  // Each writer takes back its own failed write; what is left is to take back the data when the
  // text fails after it. writeRuns reports where the runs began (it reads the end of the data
  // file once, for its own rollback and for this one) and logs why it fails, a closed data writer
  // included.
  FilePosition dataMark = 0;
  const bool haveData = !runs.empty();
  if (haveData && !dataWriter_->writeRuns(runs, dataMark)) return BlockWrite::dataFailed;
  FilePosition textMark = 0;
  if (!modelWriter_->write(text, textMark)) {
    if (haveData) dataWriter_->truncateTo(dataMark);
    return BlockWrite::textFailed;
  }
  if (StagedNames* staged = currentStaging()) {
    try {
      names_.adopt(*staged);
    } catch (...) {
      // No memory to keep the block's names: the block goes too, as for a failed write, or the
      // program would declare names that the registry hands out again. The call then fails as
      // out of memory, with nothing of it left.
      modelWriter_->truncateTo(textMark);
      if (haveData) dataWriter_->truncateTo(dataMark);
      throw;
    }
  }
  return BlockWrite::written;
}

bool DolvanRecorder::writeCode(const std::string& text) {
  return writeBlock(text, {}) == BlockWrite::written;
}

bool DolvanRecorder::writeData(const void* data, std::uint32_t elementSize, std::uint32_t count) {
  CallGuard guard(mutex_);
  if (activity_ != OutputActivity::idle) return false;
  return dataWriter_->write(data, elementSize, count);
}

// ---------------------------------------------------------------------------------------------
// Names and backends

DolvanRecorder::CallScope::CallScope(DolvanRecorder& recorder) : recorder_(recorder) {
  CallGuard guard(recorder_.mutex_);
  std::vector<std::unique_ptr<StagedNames>>& frames = recorder_.stagingFrames_;
  if (frames.size() == recorder_.openScopes_) frames.push_back(std::make_unique<StagedNames>());
  const StagedNames* outer = recorder_.currentStaging();
  StagedNames& frame = *frames[recorder_.openScopes_];
  frame.clear();
  frame.setOuter(outer);
  ++recorder_.openScopes_;
}

DolvanRecorder::CallScope::~CallScope() {
  CallGuard guard(recorder_.mutex_);
  recorder_.names_.discard(*recorder_.currentStaging());  // what never landed is dropped
  --recorder_.openScopes_;
}

StagedNames* DolvanRecorder::currentStaging() {
  return openScopes_ == 0 ? nullptr : stagingFrames_[openScopes_ - 1].get();
}

const StagedNames* DolvanRecorder::currentStaging() const {
  return openScopes_ == 0 ? nullptr : stagingFrames_[openScopes_ - 1].get();
}

std::string DolvanRecorder::uniqueName(const std::string& base) {
  CallGuard guard(mutex_);
  StagedNames* staged = currentStaging();
  return staged != nullptr ? names_.uniqueName(base, *staged) : names_.uniqueName(base);
}

void DolvanRecorder::uniqueName(const std::string& base, std::string& out) {
  CallGuard guard(mutex_);
  if (StagedNames* staged = currentStaging()) {
    names_.uniqueName(base, *staged, out);
  } else {
    out = names_.uniqueName(base);
  }
}

std::string DolvanRecorder::claimName(std::string candidate) {
  CallGuard guard(mutex_);
  StagedNames* staged = currentStaging();
  return staged != nullptr ? names_.claimName(std::move(candidate), *staged)
                           : names_.claimName(std::move(candidate));
}

void DolvanRecorder::claimInPlace(std::string& name) {
  CallGuard guard(mutex_);
  if (StagedNames* staged = currentStaging()) {
    names_.claimInPlace(name, *staged);
  } else {
    claimOutsideCall(name);
  }
}

void DolvanRecorder::claimOutsideCall(std::string& name) {
  name = names_.claimName(std::move(name));
}

void DolvanRecorder::openNameFamily(const std::string& owner) {
  CallGuard guard(mutex_);
  if (StagedNames* staged = currentStaging()) names_.openFamily(owner, *staged);
}

bool DolvanRecorder::claimFamily(const std::string& owner, std::string_view roles,
                                 const std::uint64_t* memberHashes) {
  CallGuard guard(mutex_);
  StagedNames* staged = currentStaging();
  return staged != nullptr && names_.claimFamily(owner, roles, memberHashes, *staged);
}

void DolvanRecorder::closeNameFamily() {
  CallGuard guard(mutex_);
  if (StagedNames* staged = currentStaging()) staged->closeFamily();
}

bool DolvanRecorder::isNameTaken(const std::string& name) const {
  CallGuard guard(mutex_);
  if (names_.isTaken(name)) return true;
  const StagedNames* staged = currentStaging();
  return staged != nullptr && staged->contains(fnv1a64(name));
}

std::string DolvanRecorder::getBackendName(Handle backend) const {
  CallGuard guard(mutex_);
  const auto it = backendNames_.find(backend);
  return it == backendNames_.end() ? std::string() : it->second;
}

Handle DolvanRecorder::addBackend(const std::string& varName) {
  CallGuard guard(mutex_);
  const Handle handle = nextBackendHandle_++;
  backendNames_[handle] = varName;
  return handle;
}

Handle DolvanRecorder::getNextBackendHandle() const {
  CallGuard guard(mutex_);
  return nextBackendHandle_;
}

bool DolvanRecorder::removeBackendName(Handle backend) {
  CallGuard guard(mutex_);
  return backendNames_.erase(backend) != 0;
}

std::uint32_t DolvanRecorder::getBackendId() const {
  CallGuard guard(mutex_);
  return backendId_;
}

// ---------------------------------------------------------------------------------------------
// Records

namespace {

template <typename Record>
Handle addRecord(HandleRegistry<Record>& registry, std::shared_ptr<Record> record) {
  const Handle handle = registry.add(std::move(record));
  return handle == nullObjectHandle ? 0 : handle;
}

}  // namespace

std::shared_ptr<DolvanContext> DolvanRecorder::newContextRecord() {
  return std::make_shared<DolvanContext>(uniqueName("context"));
}
std::shared_ptr<DolvanProfile> DolvanRecorder::newProfileRecord() {
  return std::make_shared<DolvanProfile>(uniqueName("profile"));
}
std::shared_ptr<DolvanDevice> DolvanRecorder::newDeviceRecord() {
  return std::make_shared<DolvanDevice>(uniqueName("device"));
}

Handle DolvanRecorder::addContext(std::shared_ptr<DolvanContext> record) {
  return addRecord(contexts_, std::move(record));
}
Handle DolvanRecorder::addProfile(std::shared_ptr<DolvanProfile> record) {
  return addRecord(profiles_, std::move(record));
}
Handle DolvanRecorder::addDevice(std::shared_ptr<DolvanDevice> record) {
  return addRecord(devices_, std::move(record));
}

std::shared_ptr<DolvanContext> DolvanRecorder::getContext(Handle context) const {
  return contexts_.get(context);
}
std::shared_ptr<DolvanProfile> DolvanRecorder::getProfile(Handle profile) const {
  return profiles_.get(profile);
}
std::shared_ptr<DolvanDevice> DolvanRecorder::getDevice(Handle device) const {
  return devices_.get(device);
}

std::uint32_t DolvanRecorder::removeContext(Handle context) {
  return contexts_.remove(context);
}
std::uint32_t DolvanRecorder::removeProfile(Handle profile) {
  return profiles_.remove(profile);
}
std::uint32_t DolvanRecorder::removeDevice(Handle device) {
  return devices_.remove(device);
}

std::shared_ptr<DolvanGraph> DolvanRecorder::getGraph(Handle graph) const {
  Handle contextHandle = 0;
  {
    CallGuard guard(mutex_);
    const auto it = graphToContext_.find(graph);
    if (it == graphToContext_.end()) return nullptr;
    contextHandle = it->second;
  }
  const std::shared_ptr<DolvanContext> context = contexts_.get(contextHandle);
  if (!context) return nullptr;
  const std::shared_ptr<DolvanGraph> record = context->getGraph(graph);
  if (!record) return nullptr;
  // Graphs live as long as their context: the result shares ownership of the context, so the
  // graph and its owner pointer stay valid while the caller holds it, even if the context is
  // freed meanwhile.
  return std::shared_ptr<DolvanGraph>(context, record.get());
}

void DolvanRecorder::setGraphContext(Handle graph, Handle context) {
  CallGuard guard(mutex_);
  graphToContext_[graph] = context;
}

Handle DolvanRecorder::getContextOfGraph(Handle graph) const {
  CallGuard guard(mutex_);
  const auto it = graphToContext_.find(graph);
  return it == graphToContext_.end() ? 0 : it->second;
}

void DolvanRecorder::eraseGraphsOfContext(Handle context) {
  CallGuard guard(mutex_);
  for (auto it = graphToContext_.begin(); it != graphToContext_.end();) {
    if (it->second == context) {
      it = graphToContext_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace dolvan
