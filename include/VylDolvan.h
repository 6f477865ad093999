/*
 * VylDolvan.h - configuration of the Dolvan recording backend.
 *
 * VylDolvan_initialize sets the names of the generated source file and the data file, an optional
 * time stamp in those names, the output directory, the backend ID (which decides what happens to
 * custom configurations), and whether the generated source gets its header and footer. Valid C11
 * and C++17.
 */
#ifndef VYL_DOLVAN_H
#define VYL_DOLVAN_H

#include "VylInterface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Option numbers of VylDolvan_Config_t::option; each selects one union member. */
typedef enum {
  /* outputDirectory: stored, not joined to the file names (files open in the working dir). */
  VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY = 0,
  /* appendTimestamp: non-zero puts the local time "%m-%d-%Y_%H:%M:%S" into both file names. */
  VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP = 1,
  /* backendId: custom configurations are never recorded; without a backend ID (0) they are left
   * out with a warning, with one the call is refused. */
  VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID = 2,
  /* fileConfig: source and data file names (bare names, no slashes). */
  VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG = 3,
  /* writeOutputHeader: non-zero writes the generated program's header. */
  VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER = 4,
  /* writeOutputFooter: non-zero writes the generated program's footer. */
  VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER = 5
} VylDolvan_ConfigOption_t;

/* The two output file names of VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG. */
typedef struct {
  /* Name of the generated source file, e.g. "dolvan_output.c". */
  const char* modelFileName;
  /* Name of the raw data file, e.g. "params.bin". */
  const char* dataFileName;
} VylDolvan_FileConfig_t;

/* One configuration entry: an option number (VylDolvan_ConfigOption_t) and its value. */
typedef struct {
  uint32_t option;
  union {
    const char* outputDirectory;
    uint8_t appendTimestamp;
    uint32_t backendId;
    VylDolvan_FileConfig_t fileConfig;
    uint8_t writeOutputHeader;
    uint8_t writeOutputFooter;
  };
} VylDolvan_Config_t;

/* Applies a NULL-terminated array of configuration entries (the array pointer may be NULL).
 * Returns 0; 1004 for an unknown option or bad file names (among them two names of one file);
 * 4951 for an option given too late or without the file option, or for a switch that would
 * truncate a file holding the recording so far; 4999 when switching to a new pair of output
 * files fails. A refusal changes nothing. After a failed switch the recording goes on in the
 * files it was writing, and a later switch may succeed; only when a current file fails to close
 * has the switch taken place all the same (the closed file may then be incomplete). */
Vyl_ErrorHandle_t VylDolvan_initialize(const VylDolvan_Config_t** config);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VYL_DOLVAN_H */
