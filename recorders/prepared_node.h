// PreparedNode: a graphAddNode block composed before the call lock.
//
// Composing a node's block is most of a graphAddNode call, and the whole of it but its names and
// its tensor references is a function of the op config alone. So graphAddNode composes it first,
// on the calling thread and touching nothing of the recorder, while other threads may hold the
// call lock:
//   - the op variable, which only the registry can draw, is written as a mark;
//   - every name a printer claims is then "<mark>_<role>", and is noted as its role instead of
//     being claimed (the printers' claim functions, recorders/recorder_pattern.h);
//   - each tensor id that may print as a reference to a tensor registered in the graph is written
//     as a mark holding the id (printTensor);
//   - nothing is logged (vyl::log::LogHold).
// Under the lock the recorder draws the op variable as before and claims every noted member at
// once (DolvanRecorder::claimFamily); when each of them comes out as it stands, the block is the
// prepared text with the marks filled in: the op variable, and each id's text as printTensor
// writes it from the graph's records then. That is byte for byte the block the printers compose
// under the lock, with the same names staged in the same order, because the printers' text
// depends on the registry only through the names claimed and on the records only through those
// ids. Whenever that cannot be shown the preparation is dropped and the printers compose the
// block under the lock as before: the op config is of another version, a printer failed or would
// have logged, a claimed name was not a member of the op variable, or the registry did not give
// every member as it stands.
//
// The marks are bytes that no other text of a block holds: control bytes, which every literal of
// a client's string writes escaped and no name, number or fixed text contains.
//
// The op variable guessed: a thread that adds nodes to a graph draws "<graph>_<op base>_<n>",
// with n one more than the last it drew from the same base, or 0 from a base not drawn from
// before. So the node also remembers the variables of the last few graphs it added nodes to
// (graph handles are never reissued) and the last number drawn from each base, by the base's
// hash in a small table where a base may take the place of another (noteDrawn), and prepares a node
// of a graph it knows under the op variable it expects, with the members' hashes made too: under
// the lock, when the drawn variable is the one expected, only the tensor ids are left to fill in
// and no member is hashed there. When it is not (another thread drew from the same base, a name was
// skipped as taken), the printers compose the block under the lock, and the thread prepares its
// later nodes of that base under the mark. The guess never decides a name, only whether the
// prepared text is used.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VylInterface.h"

namespace dolvan {

class DolvanGraph;
class RecordingBlock;

class PreparedNode {
 public:
  PreparedNode();
  ~PreparedNode();
  PreparedNode(const PreparedNode&) = delete;
  PreparedNode& operator=(const PreparedNode&) = delete;

  // Composes the block of `op`, a node for the graph whose handle is `graph`, as above; false
  // when it is not prepared (the call composes under the lock). Never throws.
  bool prepare(std::uintptr_t graph, const Vyl_OpConfig_t& op) noexcept;
  // Under the call lock, inside the call's scope: claims the members of `opVar` (just drawn) and
  // writes the prepared statements into `block`, marks filled in from `graph`, with their data
  // runs. False, with nothing claimed or written, when nothing is prepared, when it was prepared
  // under another op variable, or when a member would not come out as it stands: then the
  // printers compose the block (printOpConfig).
  bool writeInto(RecordingBlock& block, const std::string& opVar, const DolvanGraph& graph) const;
  // Under the call lock: the call, on the graph named in prepare (or PreparedNodeScope), whose
  // record is `graph`, drew the op variable `opVar` from `base`; the next guess follows it.
  void noteDrawn(const DolvanGraph& graph, const std::string& base, const std::string& opVar);
  // Forgets the prepared block, keeping its memory for the thread's next one (and what it
  // remembers of the op variables drawn).
  void clear();

  // ----- what the printers call while a node is prepared -----

  // The node the calling thread is preparing, or null (the printers then claim and look up as
  // usual). Asked at every name a printer claims, so it reads the thread's own variable only
  // while some thread prepares: a variable of a thread costs a call into the C library in a
  // shared library, a shared counter that nobody changes costs a load.
  static PreparedNode* composingOnThisThread() {
    return composingThreads_.load(std::memory_order_relaxed) == 0 ? nullptr : composingHere();
  }
  // Notes the claim of `name`, which stays as it is: its role when it is "<mark>_<role>"; any
  // other name spoils the preparation.
  void noteClaim(const std::string& name);
  // Appends the mark of the id field of a tensor whose version word is `word` ("v1", "v2").
  void appendTensorIdMark(std::string& out, std::string_view word, std::uint32_t id) const;

  // When graphAddNode prepares its node. Preparing pays only when the call would otherwise wait
  // for the lock: then its composing overlaps other threads' calls; a call that finds the lock
  // free composes under it at once, since preparing costs it a little more (finding the marks,
  // copying the text once more). And only for a graph the thread has added a node to before, so
  // that an op config passed with a handle that never named a graph is not read before the
  // handle is refused, as it never was. Tests that compare the blocks composed both ways choose
  // always (every node, whatever its graph) and never.
  enum class When { lockTaken, always, never };
  static void setWhen(When when);
  static When when();
  // How many calls have written a prepared block (writeInto true) in this process, for tests
  // that show a session took this way.
  static std::uint64_t blocksWritten();

 private:
  struct Mark {
    std::size_t offset;  // in text_
    std::size_t length;
    bool isTensorId;
    bool v2;  // a tensor id mark's version word
    std::uint32_t id;
  };
  // Finds the marks of text_ in order; false when one is malformed.
  bool findMarks();
  static PreparedNode* composingHere();
  class ComposingScope;

  // The threads preparing a node now: each raises it before it marks itself as preparing and
  // lowers it after, so a thread that reads 0 is not preparing.
  static std::atomic<int> composingThreads_;

  // Sets guess_ to the op variable that the graph `graph`'s next node `op` is expected to draw,
  // or empties it.
  void guessOpVar(std::uintptr_t graph, const Vyl_OpConfig_t& op);
  // The members' hashes under guess_, into memberHashes_; false when two are alike.
  bool hashMembers();

  const std::string opVarMark_;            // the op variable as the printers write it
  std::unique_ptr<RecordingBlock> block_;  // kept from call to call with its memory
  std::string_view text_;                  // the prepared statements, in block_'s writer
  std::string roles_;                      // the members' roles, each followed by '\n'
  std::vector<Mark> marks_;
  bool ready_ = false;    // text_, roles_ and marks_ are a prepared block
  bool spoiled_ = false;  // a name claimed while preparing was not a member
  bool lent_ = false;     // a PreparedNodeScope of the thread holds it

  // The op variable the block is prepared under (guess_, or the mark when guess_ is empty), and
  // with a guess the members' hashes, in the order of roles_.
  std::string guess_;
  const std::string* opVarText_ = &opVarMark_;
  std::vector<std::uint64_t> memberHashes_;
  std::vector<std::uint64_t> hashScratch_;
  std::string base_;  // guessOpVar's

  // The graph of the call the node is lent to, and what noteDrawn was told: the variables of the
  // last kGraphsKept graphs (by handle, the oldest replaced first), and the last number drawn
  // from a base, in the slot of the base's hash (kBaseSlots of them; no memory is allocated).
  static constexpr std::size_t kGraphsKept = 8;
  static constexpr std::size_t kBaseSlots = 256;
  std::uintptr_t graph_ = 0;
  struct KnownGraph {
    std::uintptr_t handle = 0;  // 0: an empty entry
    std::string var;
    std::shared_ptr<const std::atomic<bool>> live;  // DolvanGraph::liveness
  };
  KnownGraph graphs_[kGraphsKept];
  // The entry of `graph` when noteDrawn was told of a node of it and still remembers it, or null.
  const KnownGraph* findGraph(std::uintptr_t graph) const;
  // findGraph's entry, when the graph is still recorded (its context not freed).
  const KnownGraph* findLiveGraph(std::uintptr_t graph) const;
  std::size_t nextGraph_ = 0;
  struct BaseNumber {
    std::uint64_t baseHash = 0;
    std::uint64_t number = 0;
    bool used = false;
    bool missed = false;  // a guess from this base was wrong: its nodes are prepared under the mark
  };
  BaseNumber lastNumbers_[kBaseSlots];

  friend class PreparedNodeScope;
};

// The thread's PreparedNode for one graphAddNode call, prepared at construction. A call made
// while the thread's node is in use (a call from a log callback inside graphAddNode) prepares
// nothing.
class PreparedNodeScope {
 public:
  PreparedNodeScope(Vyl_GraphHandle_t graph, const Vyl_OpConfig_t& op) noexcept;
  ~PreparedNodeScope();
  PreparedNodeScope(const PreparedNodeScope&) = delete;
  PreparedNodeScope& operator=(const PreparedNodeScope&) = delete;

  // The thread's node lent to the call, prepared or not; null when the thread's node is in use
  // (or gone: a call made at the thread's exit).
  PreparedNode* node() const { return held_; }

 private:
  PreparedNode* held_ = nullptr;
};

}  // namespace dolvan
