/* A host written in C: loads the library with dlopen, reads the provider list and calls through the
 * interface table, as an application does. Usage: c_host_test <path of libVylDolvan.so>.
 * Exits 0 on success, 1 on a failed check, 77 when the provider record is not offered yet. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "VylInterface.h"

static int failures = 0;
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

typedef Vyl_ErrorHandle_t (*GetProvidersFn)(const VylInterface_t***, uint32_t*);

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <library>\n", argv[0]);
    return 1;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  GetProvidersFn getProviders = (GetProvidersFn)dlsym(library, "VylInterface_getProviders");
  CHECK(getProviders != NULL);
  if (!getProviders) return 1;

  /* NULL arguments are refused and the valid target is left alone. */
  const VylInterface_t** list = (const VylInterface_t**)&list;
  uint32_t count = 12345;
  CHECK(getProviders(NULL, &count) == 1004);
  CHECK(count == 12345);
  CHECK(getProviders(&list, NULL) == 1004);
  CHECK(list == (const VylInterface_t**)&list);

  CHECK(getProviders(&list, &count) == 0);
  if (count == 0) {
    fprintf(stderr, "the provider record is not offered (its table is incomplete)\n");
    return failures ? 1 : 77;
  }
  CHECK(count == 1);
  const VylInterface_t** again = NULL;
  uint32_t countAgain = 0;
  CHECK(getProviders(&again, &countAgain) == 0);
  CHECK(again == list && countAgain == 1);

  const VylInterface_t* provider = list[0];
  CHECK(provider->backendId == 2);
  CHECK(strcmp(provider->providerName, "DOLVAN_NTZ_ULKR") == 0);
  CHECK(provider->apiVersion.coreApiVersion.major == 2);
  CHECK(provider->apiVersion.coreApiVersion.minor == 40);
  CHECK(provider->apiVersion.coreApiVersion.patch == 0);
  CHECK(provider->apiVersion.backendApiVersion.major == 1);
  CHECK(provider->apiVersion.backendApiVersion.minor == 1);
  CHECK(provider->apiVersion.backendApiVersion.patch == 0);

  VYL_INTERFACE_VER_TYPE table = provider->VYL_INTERFACE_VER_NAME;
  CHECK(table.reserved22 != NULL && table.reserved22() == VYL_COMMON_ERROR_NOT_SUPPORTED);
  CHECK(table.reserved59 == NULL && table.reserved74 == NULL);

  /* The log members: create, change the level, free; the handle handed out is always 1. */
  Vyl_LogHandle_t log = NULL;
  CHECK(table.logFree(NULL) == 11002);
  CHECK(table.logCreate(NULL, (VylLog_Level_t)6, &log) == 11003);
  CHECK(log == NULL);
  CHECK(table.logCreate(NULL, VYL_LOG_LEVEL_WARN, &log) == 0);
  CHECK(log == (Vyl_LogHandle_t)1);
  CHECK(table.logChangeLevel(log, (VylLog_Level_t)0) == 11003);
  CHECK(table.logChangeLevel(log, VYL_LOG_LEVEL_DEBUG) == 0);
  CHECK(table.logFree(log) == 0);
  CHECK(table.logFree(log) == 11002);
  CHECK(table.logChangeLevel(log, VYL_LOG_LEVEL_ERROR) == 11002);

  /* Nothing of the above opens the output. */
  FILE* source = fopen("dolvan_output.c", "rb");
  CHECK(source == NULL);
  if (source) fclose(source);

  dlclose(library);
  if (failures == 0) printf("c_host_test: all checks passed\n");
  return failures ? 1 : 0;
}
