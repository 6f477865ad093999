// DolvanRecorder: the one process-wide state of the recording.
//
// It owns the two output file writers and decides when the output is opened, hands out unique
// variable names, holds the configuration (file names, backend ID, header and footer switches),
// keeps the registries of context, device and profile records with the map from graphs to their
// contexts, and the backend handles with their variable names. Every entry function obtains it
// first; recorders write their finished blocks through it.
//
// Threads. One lock of the recorder serialises every recorded call, from its output check to its
// commit: an entry function takes it for the whole call with lockForCall(), so host threads that
// call at once never interleave names, blocks or data. VylDolvan_initialize takes the same lock.
// The lock is recursive, so a host log callback that calls back into the library on the same
// thread never deadlocks; such a nested call that would touch the output files while the outer
// call is in the middle of opening, switching or committing them is refused instead (see
// ensureOutputOpen, writeBlock and applyConfig). Each operation below also takes the lock itself,
// so it is safe on its own; the call lock makes a whole call one step. How the lock passes from
// call to call (no system call while one waiting thread spins, no waiting thread starved):
// core/call_lock.h.
//
// Lifetime. Created on first use (getInstance) and destroyed when the library is unloaded or the
// process exits: the data file is closed first, then the footer is written (when enabled) and the
// source file closed. What is lost there is said once per file at the error level: a footer that
// cannot be written, an output file that was deleted while recording. The logger registry is made
// to outlive the recorder, so these last messages still reach the host's callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "core/call_lock.h"
#include "core/name_registry.h"
#include "core/records.h"
#include "emit/data_file_writer.h"
#include "emit/model_file_writer.h"
#include "log/handle_registry.h"

namespace dolvan {

// Extra header names that the generated source includes for a backend ID. The library adds no
// names, so every lookup yields an empty list; looking up an ID adds an empty entry for it.
// Built when the library is loaded, destroyed at exit. Used under the call lock.
std::vector<std::string>& backendHeaders(std::uint32_t backendId);

// What DolvanRecorder::writeBlock reports.
enum class BlockWrite {
  written,     // the data runs and the text are in the files
  dataFailed,  // a data run could not be appended: neither file holds anything of the block
  textFailed,  // the text could not be written: neither file holds anything of the block
};

class DolvanRecorder {
 public:
  // Held for the whole of one entry call (see the file comment).
  using CallGuard = std::unique_lock<CallLock>;

  // The one recorder, made on first use (thread-safe).
  static DolvanRecorder& getInstance();

  DolvanRecorder(const DolvanRecorder&) = delete;
  DolvanRecorder& operator=(const DolvanRecorder&) = delete;

  // Takes the recorder lock until the returned guard goes.
  [[nodiscard]] CallGuard lockForCall() { return CallGuard(mutex_); }
  // True when a call holds the lock at the moment of the look (CallLock::isTaken): a hint, for
  // work that is worth doing before the lock only when the caller would wait for it.
  bool callInProgress() const { return mutex_.isTaken(); }

  // Held by every recorded entry, inside its call lock, for the whole body of the call: the names
  // drawn meanwhile are staged (core/staged_names.h) until the call's block is written
  // (writeBlock enters them into the registry then), and whatever is still staged when the scope
  // ends is dropped, with the counters the call started for sub-objects of those names, so a
  // refused or failed call leaves no name taken and costs no memory. Scopes nest for a call made
  // from a log callback inside another call.
  class CallScope {
   public:
    explicit CallScope(DolvanRecorder& recorder);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    DolvanRecorder& recorder_;
  };

  // ----- output -----

  // The output check: 0 when both files are open. On the first call (and after a failure) it
  // opens the source file with the names configured now, writes its header, then opens the data
  // file; if any step fails the result is 4000 (the writers log why) and the pair is taken back
  // (core/output_pair.h): nothing stays open, and a file that the attempt created is removed, so
  // no empty or header-only program is left behind. The next call starts afresh. Also 4000,
  // without a message, for a nested call made from a log callback while the output is being
  // opened, and once the recorder is shutting down.
  Vyl_ErrorHandle_t ensureOutputOpen();
  bool isInitialized() const;

  // Writes one block: its data runs to the data file, then its text to the source file, or
  // nothing at all: when any part fails, both files are taken back to where the block began.
  // Once written, the names the current call has staged are taken for good (see CallScope); when
  // memory to keep them runs out, the block is taken back from both files and std::bad_alloc goes
  // on to the entry's catch-all, so the call fails with nothing of it left.
  // Data goes first so that an interrupted process never leaves text whose fread finds no bytes.
  // The runs point into the caller's memory, which must stay valid until this returns. A nested
  // call from a log callback while another block is being written (or the files are being opened
  // or switched) writes nothing and reports textFailed without a message.
  BlockWrite writeBlock(std::string_view text, const std::vector<DataRun>& runs);
  // The single-file steps of the source-file writer and the data-file writer. writeCode(text) is
  // writeBlock(text, {}); writeData appends at once and so is not for recorders, whose data must
  // follow their block's text (use writeBlock through the block commit).
  bool writeCode(const std::string& text);
  bool writeData(const void* data, std::uint32_t elementSize, std::uint32_t count);

  // ----- names (core/name_registry.h) -----
  //
  // Every identifier that a block declares is drawn through uniqueName or claimName. Both mark
  // the name taken in the one registry of the process, which also holds the names the program's
  // frame declares in main(), so no two declarations of the generated program share a name,
  // whatever names the client passes. The registry is never cleared, not even when the recording
  // switches to a new pair of files: names stay unique across files, like the counters. Inside a
  // recorded call (CallScope) a drawn name is only staged until the call's block is written: a
  // recording that fails leaves the name free again, while its counter value stays used up.
  // Outside a call scope (tests that drive recorders directly) a drawn name is taken at once.

  // "<base>_<n>", n counting from 0 per base and never reset (context_0, context_1, profile_0).
  // A value whose name is taken already is skipped; the counter still advances past it, so no
  // number is handed out twice.
  std::string uniqueName(const std::string& base);
  // The same draw written into `out`, whose buffer it reuses (a printer's scratch string); `base`
  // must not be `out`.
  void uniqueName(const std::string& base, std::string& out);
  // A name used as it stands ("<owner>_<role>", such as "context_0_buffer"): `candidate` itself
  // (moved, not copied) when it is free, else the fresh name uniqueName(candidate). Either way the
  // result is taken.
  std::string claimName(std::string candidate);
  // claimName of the candidate composed in `name`, whose buffer is kept (a printer's scratch
  // string): `name` is left as it is when free, else it holds the fresh name.
  void claimInPlace(std::string& name);
  // Inside a recorded call, makes the claims "<owner>_<role>" that follow members of the family of
  // `owner`, a name this call has just drawn (core/name_registry.h): the same names, kept for a
  // few bytes instead of one hash each. No effect outside a call, or where the registry declines.
  void openNameFamily(const std::string& owner);
  // Ends the family of the current call: later claims are names of their own.
  void closeNameFamily();
  // Inside a recorded call, opens the family of `owner` and claims its members "<owner>_<role>"
  // (`roles`, each followed by '\n', in the order a printer would claim them) in one step: true
  // when each came out as it stands, exactly as those claims one by one would have left them;
  // false, with nothing claimed and the family not opened, when any of them would not (the
  // registry declined the family, or a member is taken), and then the printer claims them.
  // `memberHashes` as NameRegistry::claimFamily takes them, or null.
  bool claimFamily(const std::string& owner, std::string_view roles,
                   const std::uint64_t* memberHashes = nullptr);
  // True when `name` has been drawn (or is one of the frame's names), staged names included;
  // rarely also for a free name whose hash another taken name shares (a false "taken", see
  // core/name_registry.h).
  bool isNameTaken(const std::string& name) const;
  // The registry itself, for tests that print blocks off the record and put the names back
  // afterwards (copy it, assign the copy back). Recorders draw through the two calls above, which
  // take the lock.
  NameRegistry& nameRegistry() { return names_; }

  // ----- backends (handles 1, 2, 3 ... never reused) -----

  // The variable name of a live backend handle, or "" (also for 0 and freed handles).
  std::string getBackendName(Handle backend) const;
  // Stores `varName` under the next backend handle, advances the counter and returns the handle
  // (call it only after the backendCreate block was written).
  Handle addBackend(const std::string& varName);
  // The handle that the next addBackend will hand out.
  Handle getNextBackendHandle() const;
  // Forgets a backend's name; true when there was one.
  bool removeBackendName(Handle backend);
  // The configured backend ID, 0 when none.
  std::uint32_t getBackendId() const;

  // ----- records -----

  // A new record named by uniqueName("context"/"profile"/"device"), not yet registered: the
  // create entries record its block first and register it only once the block is written, so a
  // refused or failed create leaves no record (its name's number stays used up).
  std::shared_ptr<DolvanContext> newContextRecord();
  std::shared_ptr<DolvanProfile> newProfileRecord();
  std::shared_ptr<DolvanDevice> newDeviceRecord();
  // Registers a record and returns its handle, 0 when none was registered.
  Handle addContext(std::shared_ptr<DolvanContext> record);
  Handle addProfile(std::shared_ptr<DolvanProfile> record);
  Handle addDevice(std::shared_ptr<DolvanDevice> record);
  // Both at once: a registered record's handle, 0 when none was made.
  Handle createContext() { return addContext(newContextRecord()); }
  Handle createProfile() { return addProfile(newProfileRecord()); }
  Handle createDevice() { return addDevice(newDeviceRecord()); }
  std::shared_ptr<DolvanContext> getContext(Handle context) const;
  std::shared_ptr<DolvanProfile> getProfile(Handle profile) const;
  std::shared_ptr<DolvanDevice> getDevice(Handle device) const;
  // Removal for the free entries: 1 when an entry was erased, else 0.
  std::uint32_t removeContext(Handle context);
  std::uint32_t removeProfile(Handle profile);
  std::uint32_t removeDevice(Handle device);

  // The graph of a handed-out graph handle: through graphToContext, the context's record and its
  // graph registry; empty at any miss (never mapped, or the context is gone).
  std::shared_ptr<DolvanGraph> getGraph(Handle graph) const;
  // Maps a graph handle to its context, replacing an earlier mapping.
  void setGraphContext(Handle graph, Handle context);
  // The context handle mapped to a graph handle, or 0.
  Handle getContextOfGraph(Handle graph) const;
  // Erases every mapping to `context` (the context free entry, after the context is removed).
  void eraseGraphsOfContext(Handle context);

  // ----- configuration (core/recording_config.cpp) -----

  // The body of VylDolvan_initialize: collects the options of the NULL-terminated array (which
  // may itself be NULL), checks the sequencing rules, then applies them, switching to a new pair
  // of files when the output is open and file names are given. 0, 1004, 4951 or 4999 (see
  // core/recording_config.h for what each leaves). Called from a log callback while the output
  // is being opened, switched or written, it changes nothing and returns 4951 without a message.
  Vyl_ErrorHandle_t applyConfig(const VylDolvan_Config_t* const* configs);

  const std::string& getOutputDirectory() const { return outputDirectory_; }
  const std::string& getModelFileName() const { return modelFileName_; }
  const std::string& getDataFileName() const { return dataFileName_; }

  // The writers themselves. Recorded blocks go through writeBlock (the block commit); direct
  // writes bypass its all-or-nothing rule. A file switch replaces both writers, so a reference
  // is good until the next VylDolvan_initialize.
  ModelFileWriter& modelWriter() { return *modelWriter_; }
  DataFileWriter& dataWriter() { return *dataWriter_; }

 private:
  // What the output files are in the middle of; a nested call (from a log callback on the same
  // thread) that would touch them meanwhile is refused.
  enum class OutputActivity { idle, opening, committing, switching, shuttingDown };
  // Marks the output files as busy with one activity for a scope, then restores the state before.
  class ActivityScope {
   public:
    ActivityScope(DolvanRecorder& recorder, OutputActivity activity)
        : recorder_(recorder), previous_(recorder.activity_) {
      recorder_.activity_ = activity;
    }
    ~ActivityScope() { recorder_.activity_ = previous_; }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

   private:
    DolvanRecorder& recorder_;
    OutputActivity previous_;
  };

  DolvanRecorder();
  ~DolvanRecorder();

  // What a file switch moves the recording to.
  struct OutputTarget {
    std::string directory;
    std::string modelFileName;
    std::string dataFileName;
    std::uint32_t backendId;
    bool writeHeader;
    bool writeFooter;
    bool append;
  };
  // The file switch of applyConfig (core/recording_config.cpp): opens the new pair with its
  // header, then ends the current pair (footer, close) and records on in the new one, taking on
  // the target's names, directory and backend ID. When the new pair cannot be opened or the
  // footer cannot be written, nothing changes. 0 or 4999.
  Vyl_ErrorHandle_t switchOutputFiles(const OutputTarget& target);
  // The refusal of a switch that would open anew (truncate) a file it closes: 0 or 4951.
  Vyl_ErrorHandle_t checkSwitchKeepsRecording(const std::string& modelFileName,
                                              const std::string& dataFileName, bool writeHeader,
                                              bool append) const;
  void closeOutputAtExit();
  // claimInPlace outside a call scope: the name is taken at once.
  void claimOutsideCall(std::string& name);
  // The staging frame of the innermost open call scope, or null outside every call.
  StagedNames* currentStaging();
  const StagedNames* currentStaging() const;

  mutable CallLock mutex_;
  OutputActivity activity_ = OutputActivity::idle;

  bool initialized_ = false;
  HandleRegistry<DolvanContext> contexts_;
  HandleRegistry<DolvanProfile> profiles_;
  HandleRegistry<DolvanDevice> devices_;
  std::unordered_map<Handle, Handle> graphToContext_;
  NameRegistry names_;
  // One frame per open call scope, innermost last; frames are kept for reuse by later calls.
  std::vector<std::unique_ptr<StagedNames>> stagingFrames_;
  std::size_t openScopes_ = 0;
  std::string outputDirectory_;
  std::string modelFileName_;
  std::string dataFileName_;
  // Held by pointer, so that a file switch can open the new pair beside the current one and then
  // take its place.
  std::unique_ptr<ModelFileWriter> modelWriter_;
  std::unique_ptr<DataFileWriter> dataWriter_;
  std::uint32_t backendId_ = 0;
  Handle nextBackendHandle_ = 1;
  std::unordered_map<Handle, std::string> backendNames_;
};

}  // namespace dolvan
