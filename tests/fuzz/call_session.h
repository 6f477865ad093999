// The host of one fuzz input: decodes the input into calls through the interface table and keeps
// what a host keeps, the handles the library handed out. Handle arguments are drawn from those
// (live or freed), from another family, made up, or NULL; pointer arguments are set or NULL;
// records come from RecordBuilder. A log callback that the input installs may call back into the
// library from inside a call (nested calls are bounded).
//
// Values are drawn from the input in statement order, never by two arguments of one call: GCC and
// clang evaluate arguments in opposite orders, and a seed must decode into the same session in the
// fuzzer (clang) and in the tests that replay the seeds (GCC and clang builds).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "VylInterface.h"
#include "tests/fuzz/api_records.h"
#include "tests/fuzz/fuzz_input.h"

namespace dolvan_fuzz {

// VylDolvan_initialize with the file option naming `model` and `data`, the header and footer on
// and no backend ID: how a session's recording starts and ends in files of its own.
Vyl_ErrorHandle_t switchRecordingTo(const char* model, const char* data);

class CallSession {
 public:
  CallSession(FuzzInput& in, const VYL_INTERFACE_VER_TYPE& table);
  ~CallSession();
  CallSession(const CallSession&) = delete;
  CallSession& operator=(const CallSession&) = delete;

  // Installs the logger that the input chooses first (none, a plain sink, the library's own
  // standard-output sink, or the callback that calls back into the library), then makes calls
  // until the input is exhausted or `maxCalls` were made.
  void run(unsigned maxCalls);
  // Frees every context, device, profile and backend that the session was handed and every
  // logger it created, so the next input finds the library as this one found it. Nested calls
  // from the log callback stop from here on.
  void freeEverything();
  // True once a VylDolvan_initialize with the file option succeeded: the recording then lies in
  // more than one program, whose parts are meant to be joined.
  bool switchedFiles() const { return switchedFiles_; }

 private:
  enum Family { kBackend, kDevice, kContext, kGraph, kProfile, kFamilies };

  void call(unsigned member);
  void callDolvanInitialize();
  void callLog(unsigned member);
  std::uint64_t handleValue(Family family);
  template <typename Handle>
  Handle handle(Family family) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(handleValue(family)));
  }
  // `handle` is read here, after the call that wrote it, whichever order the arguments of
  // keep(family, call(..., &handle), handle) were evaluated in.
  template <typename Handle>
  void keep(Family family, Vyl_ErrorHandle_t result, const Handle& handle) {
    if (result == 0 && handle != nullptr) {
      pools_[family].push_back(reinterpret_cast<std::uintptr_t>(handle));
    }
  }
  // `&slot`, or NULL in some cases.
  template <typename T>
  T* out(T& slot) {
    return in_.chance(10) ? nullptr : &slot;
  }
  VylLog_Callback_t callback();
  unsigned repeats();

  static void plainSink(const char* format, VylLog_Level_t level, std::uint64_t timestamp,
                        va_list args);
  static void reentrantSink(const char* format, VylLog_Level_t level, std::uint64_t timestamp,
                            va_list args);
  void onMessage();

  FuzzInput& in_;
  Arena arena_;
  std::vector<std::uint32_t> tensorIds_;
  RecordBuilder records_;
  const VYL_INTERFACE_VER_TYPE& table_;
  std::vector<std::uint64_t> pools_[kFamilies];
  unsigned loggersCreated_ = 0;
  unsigned nesting_ = 0;      // calls made from the log callback, nested
  unsigned nestedCalls_ = 0;  // calls made from the log callback in all
  bool cleaning_ = false;
  bool switchedFiles_ = false;
};

}  // namespace dolvan_fuzz
