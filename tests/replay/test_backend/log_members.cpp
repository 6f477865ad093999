// The log members of the test backend: logCreate hands out a fresh handle.
#include "tests/replay/test_backend/test_backend.h"

namespace dolvan_replay {
namespace {

Vyl_ErrorHandle_t logCreate(VylLog_Callback_t callback, VylLog_Level_t maxLogLevel,
                            Vyl_LogHandle_t* logger) {
  // Stored before the trace so that the line can read the new handle back through the pointer,
  // giving "*logger=h1" for the first one. A null logger skips the store and is traced as
  // logger=NULL.
  if (logger != nullptr) *logger = freshHandle<Vyl_LogHandle_t>();
  traceCall("logCreate", [&](TraceLine& line) {
    line.pointer("callback", functionAddress(callback)).i32("maxLogLevel", maxLogLevel);
    traceOutHandle(line, "logger", logger);
  });
  return 0;
}

Vyl_ErrorHandle_t logChangeLevel(Vyl_LogHandle_t logger, VylLog_Level_t maxLogLevel) {
  traceCall("logChangeLevel", [&](TraceLine& line) {
    line.handle("logger", logger).i32("maxLogLevel", maxLogLevel);
  });
  return 0;
}

// The handle's name stays in the shared table after the free, so a later use of the same value
// still prints the same name.
Vyl_ErrorHandle_t logFree(Vyl_LogHandle_t logger) {
  traceCall("logFree", [&](TraceLine& line) { line.handle("logger", logger); });
  return 0;
}

void install(InterfaceTable& table) {
  table.logCreate = &logCreate;
  table.logChangeLevel = &logChangeLevel;
  table.logFree = &logFree;
}

[[maybe_unused]] const bool installed = installMembers(&install);

}  // namespace
}  // namespace dolvan_replay
