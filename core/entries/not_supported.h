// The entry of the interface members this library answers with "not supported" and nothing else.
#pragma once

#include "VylInterface.h"

namespace dolvan {

// Ignores its arguments and returns 1000; it opens no output, creates no recorder state and logs
// nothing. One instantiation per slot signature, so every slot keeps its own function type.
template <typename... Args>
Vyl_ErrorHandle_t notSupportedEntry(Args...) noexcept {
  return VYL_COMMON_ERROR_NOT_SUPPORTED;
}

}  // namespace dolvan
