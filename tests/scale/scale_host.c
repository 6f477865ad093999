/* A synthetic model of a chosen size, recorded the way an application drives a backend: loads the
 * recording library with dlopen and, through the interface table, creates a backend and a context,
 * the weights as context tensors with data, one graph with an input tensor and one activation
 * tensor per node, then adds the nodes (each one reading the previous activation and a weight by
 * id, with a tensor parameter carrying data and three scalar parameters), finalizes the graph and
 * executes it with input data, and frees the context and the backend.
 *
 * Usage: scale_host <path of libVylDolvan.so> <nodes> <weights> <bytes per weight>
 *
 * The weights' buffers are allocated zeroed and only a few bytes of each are set, so that a weight
 * of a gigabyte costs the host almost no memory (untouched pages are the shared zero page) while
 * the data file still has bytes worth comparing. The recording lands in the working directory. */
#include <dlfcn.h>
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "VylInterface.h"

typedef Vyl_ErrorHandle_t (*GetProvidersFn)(const VylInterface_t***, uint32_t*);

enum {
  kExecutes = 2,
  kActivationSize = 8,
  kTensorTypeWrite = 0,
  kTensorTypeRead = 1,
  kTensorTypeNative = 3,
  kTensorTypeStatic = 4
};

static int check(const char* what, uint64_t index, Vyl_ErrorHandle_t result) {
  if (result == 0) return 1;
  fprintf(stderr, "%s %" PRIu64 " failed with %llu\n", what, index, (unsigned long long)result);
  return 0;
}

static int parseCount(const char* text, uint64_t max, uint64_t* value) {
  char* end = NULL;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v > max) return 0;
  *value = v;
  return 1;
}

static Vyl_Tensor_t floatTensor(const char* name, Vyl_TensorType_t type, uint32_t rank,
                                uint32_t* dims, void* data, uint32_t dataSize) {
  Vyl_Tensor_t t;
  memset(&t, 0, sizeof t);
  t.version = VYL_TENSOR_VERSION_1;
  t.v1.name = name;
  t.v1.type = type;
  t.v1.dataType = VYL_DATATYPE_FLOAT_32;
  t.v1.quantizeParams.encodingDefinition = VYL_DEFINITION_UNDEFINED;
  t.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
  t.v1.rank = rank;
  t.v1.dimensions = dims;
  t.v1.memType = VYL_TENSORMEMTYPE_CLIENT_BUFFER;
  t.v1.clientBuf.data = data;
  t.v1.clientBuf.dataSize = dataSize;
  return t;
}

/* A recognisable float pattern every `stride` bytes of a zeroed buffer, and at both ends. */
static void markBuffer(unsigned char* buffer, uint64_t size, uint64_t stride, uint64_t seed) {
  if (size < sizeof(float)) return;
  for (uint64_t at = 0; at + sizeof(float) <= size; at += stride) {
    float v = (float)(seed * 7 + at / stride) * 0.25f + 0.5f;
    memcpy(buffer + at, &v, sizeof v);
  }
  float last = -(float)seed - 1.0f;
  memcpy(buffer + (size / sizeof(float) - 1) * sizeof(float), &last, sizeof last);
}

int main(int argc, char** argv) {
  uint64_t nodes = 0, weights = 0, weightBytes = 0;
  if (argc != 5 || !parseCount(argv[2], 10000000, &nodes) ||
      !parseCount(argv[3], 1000000, &weights) || weights == 0 ||
      !parseCount(argv[4], UINT32_MAX, &weightBytes) || weightBytes % sizeof(float) != 0) {
    fprintf(stderr,
            "usage: %s <path of libVylDolvan.so> <nodes> <weights (1 or more)> "
            "<bytes per weight (a multiple of 4, below 4 GiB)>\n",
            argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  GetProvidersFn getProviders = (GetProvidersFn)dlsym(library, "VylInterface_getProviders");
  const VylInterface_t** providers = NULL;
  uint32_t numProviders = 0;
  if (!getProviders || getProviders(&providers, &numProviders) != 0 || numProviders == 0) {
    fprintf(stderr, "the library offers no provider record\n");
    return 2;
  }
  VYL_INTERFACE_VER_TYPE api = providers[0]->VYL_INTERFACE_VER_NAME;

  Vyl_BackendHandle_t backend = NULL;
  Vyl_ContextHandle_t context = NULL;
  if (!check("backendCreate", 0, api.backendCreate(NULL, NULL, &backend)) ||
      !check("contextCreate", 0, api.contextCreate(backend, NULL, NULL, &context))) {
    return 1;
  }

  /* The weights: context tensors with data. */
  Vyl_Tensor_t* weightTensors = calloc(weights, sizeof *weightTensors);
  char(*weightNames)[48] = calloc(weights, sizeof *weightNames);
  uint32_t weightDims[1] = {(uint32_t)(weightBytes / sizeof(float))};
  if (!weightTensors || !weightNames) return 1;
  for (uint64_t w = 0; w < weights; w++) {
    unsigned char* data = calloc(1, weightBytes ? weightBytes : 1);
    if (!data) {
      fprintf(stderr, "cannot allocate weight %" PRIu64 " (%" PRIu64 " bytes)\n", w, weightBytes);
      return 1;
    }
    markBuffer(data, weightBytes, 64u << 20, w);
    snprintf(weightNames[w], sizeof weightNames[w], "layer%" PRIu64 ".weight", w);
    weightTensors[w] =
        floatTensor(weightNames[w], kTensorTypeStatic, 1, weightDims, data, (uint32_t)weightBytes);
    if (!check("tensorCreateContextTensor", w,
               api.tensorCreateContextTensor(context, &weightTensors[w]))) {
      return 1;
    }
    /* Nodes name the weight by its id and carry no data of their own for it. */
    free(data);
    weightTensors[w].v1.clientBuf.data = NULL;
    weightTensors[w].v1.clientBuf.dataSize = 0;
  }

  Vyl_GraphHandle_t graph = NULL;
  if (!check("graphCreate", 0, api.graphCreate(context, "scale net", NULL, &graph))) return 1;

  /* Activation 0 is the graph's input, activation <nodes> its output. */
  uint32_t activationDims[2] = {1, kActivationSize};
  Vyl_Tensor_t* activations = calloc(nodes + 1, sizeof *activations);
  char(*activationNames)[48] = calloc(nodes + 1, sizeof *activationNames);
  if (!activations || !activationNames) return 1;
  for (uint64_t a = 0; a <= nodes; a++) {
    Vyl_TensorType_t type = a == 0       ? kTensorTypeWrite
                            : a == nodes ? kTensorTypeRead
                                         : kTensorTypeNative;
    snprintf(activationNames[a], sizeof activationNames[a], "act%" PRIu64, a);
    activations[a] = floatTensor(activationNames[a], type, 2, activationDims, NULL, 0);
    if (!check("tensorCreateGraphTensor", a, api.tensorCreateGraphTensor(graph, &activations[a]))) {
      return 1;
    }
  }

  for (uint64_t n = 0; n < nodes; n++) {
    char name[48];
    snprintf(name, sizeof name, "node%" PRIu64, n);
    uint32_t gammaDims[1] = {4};
    float gamma[4] = {(float)n, 1.0f, -0.5f, 0.125f * (float)(n % 8)};
    Vyl_Param_t params[4];
    memset(params, 0, sizeof params);
    params[0].paramType = VYL_PARAMTYPE_TENSOR;
    params[0].name = "gamma";
    params[0].tensorParam =
        floatTensor("gamma", kTensorTypeStatic, 1, gammaDims, gamma, sizeof gamma);
    params[1].paramType = VYL_PARAMTYPE_SCALAR;
    params[1].name = "axis";
    params[1].scalarParam.dataType = VYL_DATATYPE_UINT_32;
    params[1].scalarParam.uint32Value = (uint32_t)(n % 4);
    params[2].paramType = VYL_PARAMTYPE_SCALAR;
    params[2].name = "epsilon";
    params[2].scalarParam.dataType = VYL_DATATYPE_FLOAT_32;
    params[2].scalarParam.floatValue = 1e-5f * (float)(n % 10 + 1);
    params[3].paramType = VYL_PARAMTYPE_SCALAR;
    params[3].name = "keep_dims";
    params[3].scalarParam.dataType = VYL_DATATYPE_BOOL_8;
    params[3].scalarParam.bool8Value = (uint8_t)(n % 2);
    Vyl_Tensor_t inputs[2] = {activations[n], weightTensors[n % weights]};

    Vyl_OpConfig_t op;
    memset(&op, 0, sizeof op);
    op.version = VYL_OPCONFIG_VERSION_1;
    op.v1.name = name;
    op.v1.packageName = "vyl.aisw";
    op.v1.typeName = n % 2 ? "LayerNorm" : "MatMul";
    op.v1.numOfParams = 4;
    op.v1.params = params;
    op.v1.numOfInputs = 2;
    op.v1.inputTensors = inputs;
    op.v1.numOfOutputs = 1;
    op.v1.outputTensors = &activations[n + 1];
    if (!check("graphAddNode", n, api.graphAddNode(graph, op))) return 1;
  }
  if (!check("graphFinalize", 0, api.graphFinalize(graph, NULL, NULL))) return 1;

  for (uint64_t e = 0; e < kExecutes; e++) {
    float inputData[kActivationSize];
    float outputData[kActivationSize];
    for (int i = 0; i < kActivationSize; i++) {
      inputData[i] = (float)e - (float)i / 3.0f;
      outputData[i] = 0.0f;
    }
    Vyl_Tensor_t input = activations[0];
    input.v1.clientBuf.data = inputData;
    input.v1.clientBuf.dataSize = sizeof inputData;
    Vyl_Tensor_t output = activations[nodes];
    output.v1.clientBuf.data = outputData;
    output.v1.clientBuf.dataSize = sizeof outputData;
    if (!check("graphExecute", e, api.graphExecute(graph, &input, 1, &output, 1, NULL, NULL))) {
      return 1;
    }
  }

  if (!check("contextFree", 0, api.contextFree(context, NULL)) ||
      !check("backendFree", 0, api.backendFree(backend))) {
    return 1;
  }
  free(activations);
  free(activationNames);
  free(weightTensors);
  free(weightNames);
  dlclose(library); /* completes the recording */
  printf("recorded %" PRIu64 " nodes, %" PRIu64 " weights of %" PRIu64 " bytes, %d executes\n",
         nodes, weights, weightBytes, kExecutes);
  return 0;
}
