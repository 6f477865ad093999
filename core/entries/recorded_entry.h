// The frame that the device and profile entries share: the recorder's call lock for the whole
// call, the output check (4000 before any argument is looked at), then the entry's own body. No
// exception leaves it: an unexpected failure (an allocation that failed) is logged and answered
// with the family's general error code.
#pragma once

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "log/logger.h"

namespace dolvan {

constexpr Vyl_ErrorHandle_t kOutputCheckFailed = 4000;

// `body(DolvanRecorder&)` returns the entry's result; `generalError` answers a thrown exception.
template <typename Body>
Vyl_ErrorHandle_t runRecordedEntry(const char* member, Vyl_ErrorHandle_t generalError,
                                   Body&& body) noexcept {
  try {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const DolvanRecorder::CallGuard guard = recorder.lockForCall();
    if (recorder.ensureOutputOpen() != 0) return kOutputCheckFailed;
    return body(recorder);
  } catch (...) {
    try {
      DOLVAN_LOG_ERROR("%s: unexpected internal failure", member);
    } catch (...) {
    }
    return generalError;
  }
}

}  // namespace dolvan
