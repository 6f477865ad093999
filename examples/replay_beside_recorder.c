/* Lets a generated program replay beside the recording library itself, in place of an executing
 * backend: compiled into the generated program, this VylInterface_getProviders loads the library
 * named by the DOLVAN_LIBRARY environment variable, points its recording at "replay_output.c" and
 * "replay_params.bin" (so the replay cannot overwrite the data file it is reading), and hands out
 * the library's provider list. What the replay does is then recorded once more, and the two
 * recordings can be compared. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "VylDolvan.h"

typedef Vyl_ErrorHandle_t (*GetProvidersFn)(const VylInterface_t***, uint32_t*);
typedef Vyl_ErrorHandle_t (*InitializeFn)(const VylDolvan_Config_t**);

Vyl_ErrorHandle_t VylInterface_getProviders(const VylInterface_t*** providerList,
                                            uint32_t* numProviders) {
  static GetProvidersFn getProviders = NULL;
  if (!getProviders) {
    const char* path = getenv("DOLVAN_LIBRARY");
    void* library = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
    if (!library) {
      fprintf(stderr, "set DOLVAN_LIBRARY to the recording library (%s)\n",
              path ? dlerror() : "unset");
      return 1;
    }
    InitializeFn initialize = (InitializeFn)dlsym(library, "VylDolvan_initialize");
    getProviders = (GetProvidersFn)dlsym(library, "VylInterface_getProviders");
    if (!initialize || !getProviders) return 1;
    VylDolvan_Config_t files;
    files.option = VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG;
    files.fileConfig.modelFileName = "replay_output.c";
    files.fileConfig.dataFileName = "replay_params.bin";
    const VylDolvan_Config_t* configs[] = {&files, NULL};
    Vyl_ErrorHandle_t result = initialize(configs);
    if (result != 0) return result;
  }
  return getProviders(providerList, numProviders);
}
