#include "recorders/prepared_node.h"

#include <atomic>
#include <cstring>

#include "core/dolvan_recorder.h"
#include "core/name_hash_set.h"
#include "core/name_registry.h"
#include "core/records.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "log/thread_kept.h"
#include "recorders/graph_recorders.h"
#include "recorders/op_config_printer.h"
#include "recorders/recorder_pattern.h"
#include "recorders/scratch_strings.h"
#include "recorders/tensor_printer.h"

namespace dolvan {
namespace {

// The op variable's mark, and the bytes of a tensor id's: kIdStart, the id in decimal, then
// kIdEndV1 or kIdEndV2 for the version word.
constexpr char kOpVarMark = '\x01';
constexpr char kIdStart = '\x02';
constexpr char kIdEndV1 = '\x03';
constexpr char kIdEndV2 = '\x04';

bool isMarkStart(char c) {
  return c == kOpVarMark || c == kIdStart;
}

// The first byte in [p, end) that begins a mark, or end. The marks are dense (about one in 60
// bytes), so this looks at eight bytes at a time rather than calling memchr for each: a word holds
// a byte below 3 (a mark's first byte, or a NUL, which no text holds) exactly when
// (w - 0x0303...) & ~w & 0x8080... is not zero.
const char* nextMark(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if (((word - kOnes * 3) & ~word & kHighs) != 0) {
      for (int i = 0; i < 8; ++i) {
        if (isMarkStart(p[i])) return p + i;
      }
    }
    p += 8;
  }
  for (; p != end; ++p) {
    if (isMarkStart(*p)) return p;
  }
  return end;
}

// A prepared block larger than this is not kept for the thread's next node.
constexpr std::size_t kLargestKept = 64 * 1024;

std::atomic<PreparedNode::When> gWhen{PreparedNode::When::lockTaken};
std::atomic<std::uint64_t> gBlocksWritten{0};

PreparedNode*& composing() {
  thread_local PreparedNode* node = nullptr;
  return node;
}

}  // namespace

PreparedNode::PreparedNode() : opVarMark_(1, kOpVarMark) {}
PreparedNode::~PreparedNode() = default;

std::atomic<int> PreparedNode::composingThreads_{0};

PreparedNode* PreparedNode::composingHere() {
  return composing();
}

// Makes `node` the one the thread is preparing while it lives.
class PreparedNode::ComposingScope {
 public:
  explicit ComposingScope(PreparedNode& node) {
    composingThreads_.fetch_add(1, std::memory_order_relaxed);
    composing() = &node;
  }
  ~ComposingScope() {
    composing() = nullptr;
    composingThreads_.fetch_sub(1, std::memory_order_relaxed);
  }
  ComposingScope(const ComposingScope&) = delete;
  ComposingScope& operator=(const ComposingScope&) = delete;
};

void PreparedNode::setWhen(When when) {
  gWhen.store(when, std::memory_order_relaxed);
}

PreparedNode::When PreparedNode::when() {
  return gWhen.load(std::memory_order_relaxed);
}

std::uint64_t PreparedNode::blocksWritten() {
  return gBlocksWritten.load(std::memory_order_relaxed);
}

bool PreparedNode::prepare(std::uintptr_t graph, const Vyl_OpConfig_t& op) noexcept {
  try {
    clear();
    graph_ = graph;
    // Another version is refused by the printers, with its message: under the lock.
    if (op.version != VYL_OPCONFIG_VERSION_1) return false;
    if (!block_) block_ = std::make_unique<RecordingBlock>();
    guessOpVar(graph, op);
    opVarText_ = guess_.empty() ? &opVarMark_ : &guess_;
    const vyl::log::LogHold hold;
    Vyl_ErrorHandle_t result = 0;
    {
      const ComposingScope scope(*this);
      result = printOpConfig(op, *opVarText_, *block_, nullptr);
    }
    if (result != 0 || spoiled_ || hold.dropped()) return false;
    if (!guess_.empty() && !hashMembers()) return false;
    text_ = block_->writer().finishText(false);
    ready_ = findMarks();
    return ready_;
  } catch (...) {
    return false;
  }
}

void PreparedNode::guessOpVar(std::uintptr_t graph, const Vyl_OpConfig_t& op) {
  guess_.clear();
  const KnownGraph* known = findGraph(graph);
  if (known == nullptr) return;
  composeOpBase(base_, known->var, op);
  std::uint64_t number = 0;
  const std::uint64_t baseHash = fnv1a64(base_);
  const BaseNumber& last = lastNumbers_[baseHash % kBaseSlots];
  if (last.used && last.baseHash == baseHash) {
    // Other threads draw from it too, or the counter is at its last number: no guess.
    if (last.missed || last.number >= 0xFFFFFFFFu) return;
    number = last.number + 1;
  }
  guess_ = base_;
  guess_ += '_';
  appendDecimal(guess_, number);
}

const PreparedNode::KnownGraph* PreparedNode::findGraph(std::uintptr_t graph) const {
  if (graph == 0) return nullptr;
  for (const KnownGraph& g : graphs_) {
    if (g.handle == graph) return &g;
  }
  return nullptr;
}

bool PreparedNode::hashMembers() {
  NameRegistry::hashMembers(guess_, roles_, memberHashes_);
  return allDistinctHashes(memberHashes_, hashScratch_);
}

const PreparedNode::KnownGraph* PreparedNode::findLiveGraph(std::uintptr_t graph) const {
  const KnownGraph* known = findGraph(graph);
  return known != nullptr && known->live->load(std::memory_order_acquire) ? known : nullptr;
}

void PreparedNode::noteDrawn(const DolvanGraph& graph, const std::string& base,
                             const std::string& opVar) {
  // opVar is "<base>_<n>": uniqueName's numbers are decimal and fit in 32 bits.
  std::uint64_t number = 0;
  for (std::size_t i = base.size() + 1; i < opVar.size(); ++i) {
    number = number * 10 + static_cast<std::uint64_t>(opVar[i] - '0');
  }
  if (graph_ != 0 && findGraph(graph_) == nullptr) {
    graphs_[nextGraph_] = {graph_, graph.getVarName(), graph.liveness()};
    nextGraph_ = (nextGraph_ + 1) % kGraphsKept;
  }
  const std::uint64_t baseHash = fnv1a64(base);
  BaseNumber& slot = lastNumbers_[baseHash % kBaseSlots];
  const bool missedBefore = slot.used && slot.baseHash == baseHash && slot.missed;
  const bool missedNow = !guess_.empty() && opVar != guess_;
  slot = {baseHash, number, true, missedBefore || missedNow};
}

void PreparedNode::clear() {
  text_ = {};
  roles_.clear();
  marks_.clear();
  ready_ = false;
  spoiled_ = false;
  guess_.clear();
  opVarText_ = &opVarMark_;
  if (!block_) return;
  if (block_->writer().finishText(false).size() > kLargestKept) {
    block_.reset();
  } else {
    block_->clear();
  }
}

void PreparedNode::noteClaim(const std::string& name) {
  // Every name of a node is "<op variable>_<role>", the role neither empty nor holding '\n'.
  const std::string& owner = *opVarText_;
  if (name.size() < owner.size() + 2 || name.compare(0, owner.size(), owner) != 0 ||
      name[owner.size()] != '_' || name.find('\n') != std::string::npos) {
    spoiled_ = true;
    return;
  }
  roles_.append(name, owner.size() + 1, std::string::npos);
  roles_ += '\n';
}

void PreparedNode::appendTensorIdMark(std::string& out, std::string_view word,
                                      std::uint32_t id) const {
  out += kIdStart;
  appendDecimal(out, id);
  out += word == "v2" ? kIdEndV2 : kIdEndV1;
}

bool PreparedNode::findMarks() {
  const char* const end = text_.data() + text_.size();
  for (const char* p = nextMark(text_.data(), end); p != end;) {
    const std::size_t offset = static_cast<std::size_t>(p - text_.data());
    if (*p == kOpVarMark) {
      marks_.push_back({offset, 1, false, false, 0});
      p = nextMark(p + 1, end);
      continue;
    }
    const char* digit = p + 1;
    std::uint64_t id = 0;
    while (digit != end && *digit >= '0' && *digit <= '9' && id <= 0xFFFFFFFFu) {
      id = id * 10 + static_cast<std::uint64_t>(*digit++ - '0');
    }
    if (digit == end || digit == p + 1 || id > 0xFFFFFFFFu ||
        (*digit != kIdEndV1 && *digit != kIdEndV2)) {
      return false;
    }
    marks_.push_back({offset, static_cast<std::size_t>(digit + 1 - p), true, *digit == kIdEndV2,
                      static_cast<std::uint32_t>(id)});
    p = nextMark(digit + 1, end);
  }
  return true;
}

bool PreparedNode::writeInto(RecordingBlock& block, const std::string& opVar,
                             const DolvanGraph& graph) const {
  if (!ready_) return false;
  const bool guessed = !guess_.empty();
  if (guessed && opVar != guess_) return false;
  if (!DolvanRecorder::getInstance().claimFamily(opVar, roles_,
                                                 guessed ? memberHashes_.data() : nullptr)) {
    return false;
  }
  CodeWriter& writer = block.writer();
  ScratchStrings scratch;
  std::string& idText = scratch.next();
  std::size_t from = 0;
  for (const Mark& mark : marks_) {
    writer.writeText(text_.substr(from, mark.offset - from));
    if (mark.isTensorId) {
      idText.clear();
      appendTensorIdText(idText, graph.getTensor(mark.id), mark.v2 ? "v2" : "v1", mark.id);
      writer.writeText(idText);
    } else {
      writer.writeText(opVar);
    }
    from = mark.offset + mark.length;
  }
  writer.writeText(text_.substr(from));
  block.addDataRuns(block_->dataRuns());
  gBlocksWritten.fetch_add(1, std::memory_order_relaxed);
  return true;
}

PreparedNodeScope::PreparedNodeScope(Vyl_GraphHandle_t graph, const Vyl_OpConfig_t& op) noexcept {
  try {
    PreparedNode* node = ThreadKept<PreparedNode>::get();
    if (node == nullptr || node->lent_) return;
    node->lent_ = true;
    held_ = node;
    node->graph_ = reinterpret_cast<std::uintptr_t>(graph);
    switch (PreparedNode::when()) {
      case PreparedNode::When::never:
        return;
      case PreparedNode::When::lockTaken:
        // Only for a graph this thread has added a node to and that is still recorded: the op
        // config is read before the handle is checked, and a handle that was good once names the
        // same graph until its context is freed (a host that goes on with a freed graph may well
        // pass an op config whose memory is gone too, which the checks refuse unread).
        if (node->findLiveGraph(node->graph_) == nullptr ||
            !DolvanRecorder::getInstance().callInProgress()) {
          return;
        }
        break;
      case PreparedNode::When::always:
        break;
    }
    node->prepare(node->graph_, op);
  } catch (...) {
    // Not prepared: the call composes under the lock, where a failure is answered.
  }
}

PreparedNodeScope::~PreparedNodeScope() {
  if (held_ == nullptr) return;
  held_->clear();
  held_->lent_ = false;  // the thread's node outlives the scope
}

}  // namespace dolvan
