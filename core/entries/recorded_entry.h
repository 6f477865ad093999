// The frame of every recorded entry, whatever its family: an optional check that comes before
// anything else, the recorder's call lock for the whole call, the output check (4000, before the
// body looks at any argument), then the entry's own body inside a call scope (the names it draws
// are taken only when its block is written, see DolvanRecorder::CallScope). No exception leaves it:
// an unexpected failure (an allocation that failed) is logged and answered with the family's
// general error code. Each family wraps it once with its code (runContextEntry, runGraphEntry,
// ...).
#pragma once

#include <utility>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "log/logger.h"

namespace dolvan {

constexpr Vyl_ErrorHandle_t kOutputCheckFailed = 4000;

// What the catch-all of one entry needs: the member that names it in the log line, and the
// family's answer to an unexpected failure. `logFailure`, when set, logs the line in place of
// "<member>: unexpected internal failure" (the tensor entries have their own wording).
struct EntryFrame {
  const char* member;
  Vyl_ErrorHandle_t unexpectedFailure;
  void (*logFailure)() = nullptr;
};

// Logs the frame's unexpected-failure line (error level; a failure to log is swallowed) and
// returns its code.
inline Vyl_ErrorHandle_t answerUnexpectedFailure(const EntryFrame& frame) noexcept {
  try {
    if (frame.logFailure != nullptr) {
      frame.logFailure();
    } else {
      DOLVAN_LOG_ERROR("%s: unexpected internal failure", frame.member);
    }
  } catch (...) {
  }
  return frame.unexpectedFailure;
}

// `checkFirst()` returns 0 to go on or the entry's refusal code; it runs before the recorder is
// obtained, so a refusal there creates no recorder state and opens no output (backendCreate's
// NULL out-pointer, the tensor entries' NULL tensor). `body(DolvanRecorder&)` returns the entry's
// result and runs with the call lock held and the output open.
template <typename CheckFirst, typename Body>
Vyl_ErrorHandle_t runRecordedEntry(const EntryFrame& frame, CheckFirst&& checkFirst,
                                   Body&& body) noexcept {
  try {
    const Vyl_ErrorHandle_t refused = checkFirst();
    if (refused != 0) return refused;
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const DolvanRecorder::CallGuard guard = recorder.lockForCall();
    if (recorder.ensureOutputOpen() != 0) return kOutputCheckFailed;
    // The body's names stay staged until its block is written; a body that records nothing, or
    // whose block fails, leaves none taken.
    const DolvanRecorder::CallScope scope(recorder);
    return body(recorder);
  } catch (...) {
    return answerUnexpectedFailure(frame);
  }
}

// The same for an entry with nothing to check before the lock.
template <typename Body>
Vyl_ErrorHandle_t runRecordedEntry(const EntryFrame& frame, Body&& body) noexcept {
  return runRecordedEntry(
      frame, [] { return Vyl_ErrorHandle_t{0}; }, std::forward<Body>(body));
}

}  // namespace dolvan
