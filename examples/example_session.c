/* An example host: loads the recording library with dlopen, as an application loads a backend,
 * and runs a small session through the interface table: a backend, a context holding a weight
 * tensor, a graph with one convolution node, finalize, one execute with input data, and the frees.
 * The recording lands in the working directory (dolvan_output.c, params.bin) and is completed when
 * the library is unloaded.
 *
 * Usage: example_session <path of libVylDolvan.so> */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "VylInterface.h"

/* Drives an interface table obtained at run time: the provider lookup has to succeed before
   anything else runs, and from then on each result goes through one checker that counts failures
   without stopping. Handles flow downward, the backend into the context and the context into the
   graph, so creation order matters and the frees run in reverse. Tensor descriptions are plain
   structs that are passed by address to be created, then copied into the node and the execute
   call. The exit code is 2 when the session could not start, 1 when a call in it failed, and 0
   otherwise. */
typedef Vyl_ErrorHandle_t (*GetProvidersFn)(const VylInterface_t***, uint32_t*);

static int failures = 0;

/* The API call has already run as an argument by the time this prints, so a nonzero result is only
   counted and the next call still follows. */
static void expectOk(const char* what, Vyl_ErrorHandle_t result) {
  printf("  %-28s -> %llu\n", what, (unsigned long long)result);
  if (result != 0) failures++;
}

/* Only pointers are stored: the name, the dimensions and the data must outlive the returned struct
   and its copies. The rank is fixed at 4, so dims must point to four values, and dataSize counts
   bytes, not elements. */
static Vyl_Tensor_t makeTensor(const char* name, uint32_t type, uint32_t* dims, void* data,
                               uint32_t dataSize) {
  Vyl_Tensor_t t;
  /* Fields not set below stay zero instead of holding stack garbage. */
  memset(&t, 0, sizeof t);
  t.version = VYL_TENSOR_VERSION_1;
  t.v1.name = name;
  t.v1.type = type;
  t.v1.dataFormat = 0;
  t.v1.dataType = VYL_DATATYPE_FLOAT_32;
  t.v1.quantizeParams.encodingDefinition = VYL_DEFINITION_UNDEFINED;
  t.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
  t.v1.rank = 4;
  t.v1.dimensions = dims;
  t.v1.memType = VYL_TENSORMEMTYPE_CLIENT_BUFFER;
  t.v1.clientBuf.data = data;
  t.v1.clientBuf.dataSize = dataSize;
  return t;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <path of libVylDolvan.so>\n", argv[0]);
    return 2;
  }
  /* RTLD_NOW makes an unresolved function symbol fail here rather than in the middle of the
     session. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  GetProvidersFn getProviders = (GetProvidersFn)dlsym(library, "VylInterface_getProviders");
  const VylInterface_t** providers = NULL;
  uint32_t numProviders = 0;
  /* The order of the tests matters: the pointer is checked before it is called, and the count is
     read only after the call succeeded. Past this point providers[0] exists. */
  if (!getProviders || getProviders(&providers, &numProviders) != 0 || numProviders == 0) {
    fprintf(stderr, "the library offers no provider record\n");
    return 2;
  }
  const VylInterface_t* provider = providers[0];
  printf("provider %s (backend id %u), API %u.%u.%u\n", provider->providerName, provider->backendId,
         provider->apiVersion.coreApiVersion.major, provider->apiVersion.coreApiVersion.minor,
         provider->apiVersion.coreApiVersion.patch);
  VYL_INTERFACE_VER_TYPE api = provider->VYL_INTERFACE_VER_NAME;

  Vyl_BackendHandle_t backend = NULL;
  expectOk("backendCreate", api.backendCreate(NULL, NULL, &backend));

  VylContext_Config_t priority;
  memset(&priority, 0, sizeof priority);
  priority.option = VYL_CONTEXT_CONFIG_OPTION_PRIORITY;
  priority.priority = 100;
  /* No count is passed with the list, so the NULL entry marks its end. */
  const VylContext_Config_t* contextConfigs[] = {&priority, NULL};
  Vyl_ContextHandle_t context = NULL;
  expectOk("contextCreate", api.contextCreate(backend, NULL, contextConfigs, &context));

  /* Weights live in the context; activations in the graph. */
  uint32_t weightDims[4] = {1, 1, 2, 2};
  float weights[4] = {0.5f, -1.25f, 2.0f, 0.125f};
  /* sizeof sees the whole array here, giving 1 * 1 * 2 * 2 floats of 4 bytes, 16 in all. */
  Vyl_Tensor_t weight =
      makeTensor("conv1.weight", 4 /* static */, weightDims, weights, sizeof weights);
  expectOk("tensorCreateContextTensor", api.tensorCreateContextTensor(context, &weight));

  Vyl_GraphHandle_t graph = NULL;
  expectOk("graphCreate", api.graphCreate(context, "example net", NULL, &graph));

  uint32_t activationDims[4] = {1, 4, 4, 1};
  Vyl_Tensor_t input = makeTensor("input", 0 /* application write */, activationDims, NULL, 0);
  Vyl_Tensor_t output = makeTensor("output", 1 /* application read */, activationDims, NULL, 0);
  expectOk("tensorCreateGraphTensor", api.tensorCreateGraphTensor(graph, &input));
  expectOk("tensorCreateGraphTensor", api.tensorCreateGraphTensor(graph, &output));

  Vyl_Param_t stride;
  memset(&stride, 0, sizeof stride);
  stride.paramType = VYL_PARAMTYPE_SCALAR;
  stride.name = "stride";
  stride.scalarParam.dataType = VYL_DATATYPE_UINT_32;
  stride.scalarParam.uint32Value = 1;
  /* Copied after the create calls, so that whatever those calls wrote into the structs reaches the
     node as well. */
  Vyl_Tensor_t nodeInputs[2] = {input, weight};
  Vyl_OpConfig_t conv;
  memset(&conv, 0, sizeof conv);
  conv.version = VYL_OPCONFIG_VERSION_1;
  conv.v1.name = "conv1";
  conv.v1.packageName = "vyl.aisw";
  conv.v1.typeName = "Conv2d";
  conv.v1.numOfParams = 1;
  conv.v1.params = &stride;
  conv.v1.numOfInputs = 2;
  conv.v1.inputTensors = nodeInputs;
  conv.v1.numOfOutputs = 1;
  conv.v1.outputTensors = &output;
  expectOk("graphAddNode", api.graphAddNode(graph, conv));
  expectOk("graphFinalize", api.graphFinalize(graph, NULL, NULL));

  float inputData[16];
  float outputData[16] = {0};
  for (int i = 0; i < 16; i++) inputData[i] = (float)i / 4.0f;
  /* A copy keeps the identity and shape of the graph's tensor, while the original stays without a
     buffer. The 16 floats match the dimensions 1 * 4 * 4 * 1. */
  Vyl_Tensor_t executeInput = input;
  executeInput.v1.clientBuf.data = inputData;
  executeInput.v1.clientBuf.dataSize = sizeof inputData;
  Vyl_Tensor_t executeOutput = output;
  executeOutput.v1.clientBuf.data = outputData;
  executeOutput.v1.clientBuf.dataSize = sizeof outputData;
  expectOk("graphExecute",
           api.graphExecute(graph, &executeInput, 1, &executeOutput, 1, NULL, NULL));

  expectOk("contextFree", api.contextFree(context, NULL));
  expectOk("backendFree", api.backendFree(backend));

  /* The function pointers in api lead into this library, so no call through it may follow. */
  dlclose(library); /* completes the recording */
  printf("%s\n", failures ? "the session had failures" : "session recorded");
  return failures ? 1 : 0;
}
