// The log members of the interface table (slots 25 to 27). The handles passed in are not looked
// at, and the handle given out is always 1. None of them lets an exception escape.
#pragma once

#include <cstdint>

#include "VylInterface.h"

namespace dolvan {

// Results of the log family.
constexpr Vyl_ErrorHandle_t kLogNoError = 0;
// No logger is installed (logChangeLevel, logFree), or the logger could not be created
// (logCreate; also when it could not be allocated).
constexpr Vyl_ErrorHandle_t kLogErrorNoLogger = 11002;
// An invalid argument: a level outside 1..5, or a NULL out-pointer given to logCreate.
constexpr Vyl_ErrorHandle_t kLogErrorInvalidArgument = 11003;
// The change was refused (the logger went away during logChangeLevel), or an unexpected failure.
constexpr Vyl_ErrorHandle_t kLogErrorGeneral = 11999;

// Installs a new logger (replacing any installed one) with the host's callback, or the standard
// output sink when it is NULL, filtering at `maxLogLevel`, and stores the handle 1 in *logger.
// Every successful call adds one to the count of log handles that logFree counts down.
// 11003 for a level outside 1..5 or a NULL `logger`; nothing changes then (the installed logger
// and the count stay as they are). 11002 when the logger could not be created.
Vyl_ErrorHandle_t logCreate(VylLog_Callback_t callback, VylLog_Level_t maxLogLevel,
                            Vyl_LogHandle_t* logger);
// Sets the installed logger's level. 11002 without a logger (tested before the level), 11003 for a
// level outside 1..5, 11999 when the logger was removed in between.
Vyl_ErrorHandle_t logChangeLevel(Vyl_LogHandle_t logger, VylLog_Level_t maxLogLevel);
// Counts one log handle down; the call that brings the count to 0 removes the logger. 11002, with
// the count untouched, when the count is 0 or no logger is installed.
Vyl_ErrorHandle_t logFree(Vyl_LogHandle_t logger);

}  // namespace dolvan
