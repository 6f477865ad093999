/* A host linked with libVylDolvan: configures the output file names, then records a backend's
 * creation and free through the interface table into recording.c and recording.bin. Exits 0 when
 * every call succeeds. */
#include <stdio.h>

#include "VylDolvan.h"

int main(void) {
  VylDolvan_Config_t files = {.option = VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG};
  files.fileConfig.modelFileName = "recording.c";
  files.fileConfig.dataFileName = "recording.bin";
  const VylDolvan_Config_t* configs[] = {&files, NULL};
  if (VylDolvan_initialize(configs) != 0) return 1;

  const VylInterface_t** providers = NULL;
  uint32_t count = 0;
  if (VylInterface_getProviders(&providers, &count) != 0 || count != 1) return 2;
  VYL_INTERFACE_VER_TYPE api = providers[0]->VYL_INTERFACE_VER_NAME;
  Vyl_BackendHandle_t backend = NULL;
  if (api.backendCreate(NULL, NULL, &backend) != 0) return 3;
  if (api.backendFree(backend) != 0) return 4;
  printf("recorded with %s\n", providers[0]->providerName);
  return 0;
}
