/*
 * The API headers as a generated program uses them, compiled as C11 with -Wall -Wextra -Werror:
 * the program frame (VALIDATE, the provider query, the log handle) and one block of every
 * statement shape the recorders write, replayed against a stub interface table that records what
 * arrived. Every line between the BEGIN and END marks is written the way the recorders write it;
 * the checks after it prove that each initializer lands in the member it names.
 *
 * The layout checks (slot count, slot positions, field order) are static asserts in
 * layout_asserts.h; compiling this file runs them for C.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "layout_asserts.h"

// Replays one recorded API session inside main against fake backend functions, then compares what
// those functions received with the variables that were passed. VylInterface_getProviders hands
// out a table of stubs, main copies that table, and the calls made through it leave their
// arguments in the shared struct seen. Order matters: the tensor must be created before later
// lines read its id, and the data file must be read in the order it was written. Failed checks add
// to one counter, which decides the exit status at the end.
static int failures = 0;
// A failed check prints its own source position and condition text, bumps the counter and carries
// on, so one run can report several mismatches. The do/while(0) wrapper makes it a single
// statement that is usable after an if without braces.
#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                     \
    }                                                                 \
  } while (0)

/* ---- stub backend: each entry keeps what it received ---- */

static struct {
  // Held as a full struct because graphAddNode takes its argument by value. The copy is shallow:
  // params and inputTensors inside it still point at arrays in main, so it may be read only while
  // main is running.
  Vyl_OpConfig_t addedNode;
  Vyl_Tensor_t contextTensor;
  // The configuration members keep the address of the caller's array, not its contents. That lets
  // the checks compare pointers for identity, and it relies on those arrays living in main until
  // the checks have run.
  const VylContext_Config_t* const* contextConfig;
  const VylDevice_Config_t* const* deviceConfig;
  const VylProfile_Config_t* const* profileConfig;
  const VylBackend_Config_t* const* backendConfig;
  const Vyl_Tensor_t* executeInputs;
  uint32_t numExecuteInputs;
  const void* binary;
  Vyl_ContextBinarySize_t binarySize;
  Vyl_LogHandle_t logHandle;
  // Set by stubLogFree to the result of a comparison; being static it starts at 0, so a logFree
  // that was not reached also shows up as a failure.
  int logFreed;
} seen;

// Going through uintptr_t turns a small integer into an opaque handle without a size mismatch
// between integer and pointer. The results are tokens to compare or pass along and must not be
// dereferenced.
#define STUB_HANDLE(type, value) ((type)(uintptr_t)(value))

static Vyl_ErrorHandle_t stubBackendCreate(Vyl_LogHandle_t logger,
                                           const VylBackend_Config_t** config,
                                           Vyl_BackendHandle_t* backend) {
  (void)logger;
  seen.backendConfig = config;
  *backend = STUB_HANDLE(Vyl_BackendHandle_t, 1);
  return 0;
}

static Vyl_ErrorHandle_t stubContextCreate(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                           const VylContext_Config_t** config,
                                           Vyl_ContextHandle_t* context) {
  (void)backend;
  (void)device;
  seen.contextConfig = config;
  *context = STUB_HANDLE(Vyl_ContextHandle_t, 2);
  return 0;
}

static Vyl_ErrorHandle_t stubContextCreateFromBinary(
    Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device, const VylContext_Config_t** config,
    const void* binaryBuffer, Vyl_ContextBinarySize_t binaryBufferSize,
    Vyl_ContextHandle_t* context, Vyl_ProfileHandle_t profile) {
  (void)backend;
  (void)device;
  (void)config;
  (void)profile;
  seen.binary = binaryBuffer;
  seen.binarySize = binaryBufferSize;
  *context = STUB_HANDLE(Vyl_ContextHandle_t, 3);
  return 0;
}

static Vyl_ErrorHandle_t stubTensorCreateContextTensor(Vyl_ContextHandle_t context,
                                                       Vyl_Tensor_t* tensor) {
  (void)context;
  // The id is written into the caller's tensor before the copy is taken, so both main's variable
  // and seen.contextTensor carry 77. Swapping these two lines would leave the old id, 0, in the
  // recorded copy.
  tensor->v1.id = 77;
  seen.contextTensor = *tensor;
  return 0;
}

static Vyl_ErrorHandle_t stubGraphAddNode(Vyl_GraphHandle_t graph, Vyl_OpConfig_t opConfig) {
  (void)graph;
  // Struct assignment keeps the node after the parameter goes out of scope, while the arrays it
  // points to stay owned by main.
  seen.addedNode = opConfig;
  return 0;
}

static Vyl_ErrorHandle_t stubGraphExecute(Vyl_GraphHandle_t graph, const Vyl_Tensor_t* inputs,
                                          uint32_t numInputs, Vyl_Tensor_t* outputs,
                                          uint32_t numOutputs, Vyl_ProfileHandle_t profile,
                                          Vyl_SignalHandle_t signal) {
  (void)graph;
  (void)outputs;
  (void)numOutputs;
  (void)profile;
  (void)signal;
  seen.executeInputs = inputs;
  seen.numExecuteInputs = numInputs;
  return 0;
}

static Vyl_ErrorHandle_t stubLogCreate(VylLog_Callback_t callback, VylLog_Level_t maxLogLevel,
                                       Vyl_LogHandle_t* logger) {
  (void)callback;
  (void)maxLogLevel;
  *logger = STUB_HANDLE(Vyl_LogHandle_t, 1);
  seen.logHandle = *logger;
  return 0;
}

static Vyl_ErrorHandle_t stubLogFree(Vyl_LogHandle_t logger) {
  // Yields 1 only when the handle being freed equals the one stubLogCreate gave out, so a wrong
  // handle is caught as well as a missing call.
  seen.logFreed = logger == seen.logHandle;
  return 0;
}

static Vyl_ErrorHandle_t stubDeviceCreate(Vyl_LogHandle_t logger, const VylDevice_Config_t** config,
                                          Vyl_DeviceHandle_t* device) {
  (void)logger;
  seen.deviceConfig = config;
  *device = STUB_HANDLE(Vyl_DeviceHandle_t, 4);
  return 0;
}

static Vyl_ErrorHandle_t stubDeviceGetInfrastructure(VylDevice_Infrastructure_t* infrastructure) {
  *infrastructure = NULL;
  // Returning this code drives VALIDATE through its warning branch. The replay must go on
  // afterwards, because VALIDATE treats this value like 0 when it decides whether to make the next
  // call.
  return VYL_COMMON_ERROR_NOT_SUPPORTED;
}

static Vyl_ErrorHandle_t stubProfileSetConfig(Vyl_ProfileHandle_t profile,
                                              const VylProfile_Config_t** config) {
  (void)profile;
  seen.profileConfig = config;
  return 0;
}

static Vyl_ErrorHandle_t stubProfileGetEventData(VylProfile_EventId_t eventId,
                                                 VylProfile_EventData_t* eventData) {
  // Clearing the whole struct first gives the members other than value a defined content, as the
  // caller passes an uninitialized variable.
  memset(eventData, 0, sizeof *eventData);
  // Echoing the id as the value lets main confirm that a 64-bit id passes through the call without
  // being cut short.
  eventData->value = eventId;
  return 0;
}

// Static storage matters twice: entries that are not assigned below stay null, and the pointer
// given to the caller remains valid after VylInterface_getProviders returns.
static VylInterface_t stubProvider;
static const VylInterface_t* stubProviderList[1];

/* The test's own provider: this program replays against the stub table, not the library. */
Vyl_ErrorHandle_t VylInterface_getProviders(const VylInterface_t*** providerList,
                                            uint32_t* numProviders) {
  // Both output pointers are tested before anything is written. The literal 1004 is compared again
  // near the end of main, so the two places must change together.
  if (providerList == NULL || numProviders == NULL) return 1004;
  stubProvider.backendId = 2;
  stubProvider.providerName = "STUB";
  // Only the entries that main calls are filled. A new generated statement that uses another entry
  // needs a stub and an assignment here first, or the call would go through a null pointer.
  stubProvider.VYL_INTERFACE_VER_NAME.backendCreate = stubBackendCreate;
  stubProvider.VYL_INTERFACE_VER_NAME.contextCreate = stubContextCreate;
  stubProvider.VYL_INTERFACE_VER_NAME.contextCreateFromBinary = stubContextCreateFromBinary;
  stubProvider.VYL_INTERFACE_VER_NAME.tensorCreateContextTensor = stubTensorCreateContextTensor;
  stubProvider.VYL_INTERFACE_VER_NAME.graphAddNode = stubGraphAddNode;
  stubProvider.VYL_INTERFACE_VER_NAME.graphExecute = stubGraphExecute;
  stubProvider.VYL_INTERFACE_VER_NAME.logCreate = stubLogCreate;
  stubProvider.VYL_INTERFACE_VER_NAME.logFree = stubLogFree;
  stubProvider.VYL_INTERFACE_VER_NAME.deviceCreate = stubDeviceCreate;
  stubProvider.VYL_INTERFACE_VER_NAME.deviceGetInfrastructure = stubDeviceGetInfrastructure;
  stubProvider.VYL_INTERFACE_VER_NAME.profileSetConfig = stubProfileSetConfig;
  stubProvider.VYL_INTERFACE_VER_NAME.profileGetEventData = stubProfileGetEventData;
  stubProviderList[0] = &stubProvider;
  *providerList = stubProviderList;
  *numProviders = 1;
  return 0;
}

/* A data file holding the 16 bytes of the tensor block and the 16 bytes of the binary block. */
static FILE* makeDataFile(void) {
  // tmpfile opens a binary update stream, and the file is removed when it is closed, so there is
  // nothing to clean up by name. A null result is passed on to main, which then stops early.
  FILE* fp = tmpfile();
  if (!fp) return NULL;
  float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  uint8_t binary[16];
  // Each byte encodes its own position: index 0 holds 0xA0 and index 15 holds 0xAF. A read that
  // starts at the wrong offset therefore shows in the first byte.
  for (int i = 0; i < 16; i++) binary[i] = (uint8_t)(0xA0 + i);
  // The floats must come first, since main reads the tensor data before the binary. They are
  // written in the host's own representation and read back the same way, so byte order plays no
  // part.
  fwrite(values, sizeof values[0], 4, fp);
  fwrite(binary, 1, sizeof binary, fp);
  // Moves back to the start for the reads in main. C also requires a repositioning or flush
  // between writing and reading on the same update stream.
  rewind(fp);
  return fp;
}

/* clang-format off */
/* ===== BEGIN generated lines ===== */
#define VALIDATE(res, value) \
   do { \
      if (res == 0 || res == VYL_COMMON_ERROR_NOT_SUPPORTED) \
      { \
         res = value; \
         if (res != 0) \
         { \
            if (res == VYL_COMMON_ERROR_NOT_SUPPORTED) \
            { \
               printf("WARNING! Line %d VYL feature/API not supported\n", __LINE__); \
            } else { \
               printf("ERROR! Line %d with error value: %d\n", __LINE__, (unsigned int)error); \
            } \
         } \
      } \
   } \
   while(0)

// Builds the objects of each statement from the innermost outward, passes them to the stubs, and
// checks everything after the END mark. The names in the generated part are used again by the
// checks, so renaming a variable means changing both halves.
int main(void) {
   Vyl_ErrorHandle_t error = 0;
   VylLog_Level_t logLevel = VYL_LOG_LEVEL_ERROR;
   int logging = 1;
   FILE* fp = makeDataFile();
   if (!fp) {
      error = -1;
      return error;
   }

   const VylInterface_t** providerList = NULL;
   uint32_t numProviders;
   // VALIDATE evaluates its second argument only while error is 0 or the not-supported code. Any
   // other error therefore skips the remaining calls without leaving main, and it stays in error
   // until it is checked.
   VALIDATE(error, VylInterface_getProviders(&providerList, &numProviders));
   // Takes a copy of the function table, so the provider's entries must be filled before this
   // line; later changes to stubProvider would not be seen through interface.
   VYL_INTERFACE_VER_TYPE interface = providerList[0]->VYL_INTERFACE_VER_NAME;

   // Starting from NULL gives backendCreate and deviceCreate a defined argument even when logging
   // is 0 and logCreate is not called.
   Vyl_LogHandle_t loghandle= NULL;
   if (logging) {
      VALIDATE(error, interface.logCreate(NULL, logLevel, &loghandle));
   }

   // The first value sets option and the designator then picks the matching union member. Inside
   // the nested braces order decides: 2 becomes reportingLevel and 0 becomes value.
   VylBackend_Config_t backendConfig_errorConfig_0 = {VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING, .errorConfig={(Vyl_ErrorReportingLevel_t)2, 0}};
   // Quotes inside the recorded string have to be escaped in the source; in memory the text is the
   // five characters a, space, quote, b, quote.
   VylBackend_Config_t backendConfig_platformOption_0 = {VYL_BACKEND_CONFIG_OPTION_PLATFORM, .platformOption="a \"b\""};
   VylBackend_Config_t backendConfig_customConfig_0 = {VYL_BACKEND_CONFIG_OPTION_CUSTOM, .customConfig=NULL};

   // No count is passed with a configuration array, so the trailing NULL is what marks its end.
   const VylBackend_Config_t* backend_0_config_0[] = {&backendConfig_errorConfig_0, &backendConfig_platformOption_0, &backendConfig_customConfig_0, NULL};
   Vyl_BackendHandle_t backend_0;
   VALIDATE(error, interface.backendCreate(loghandle, backend_0_config_0, &backend_0));

   VylContext_Config_t context_0_priority_0 = {VYL_CONTEXT_CONFIG_OPTION_PRIORITY, .priority=(Vyl_Priority_t)2};

   // This list has its own NULL terminator, separate from the one that ends the configuration
   // array. It needs a named array because the union member only points to it.
   const char* const context_0_enableGraphs_0_array[] = {"net", "other", NULL};
   VylContext_Config_t context_0_enableGraphs_0 = {VYL_CONTEXT_CONFIG_ENABLE_GRAPHS, .enableGraphs=context_0_enableGraphs_0_array};
   // Uses edge values on purpose of range: -1 goes through the enum cast and 4294967295 is the
   // largest 32-bit unsigned number, and both must compare equal later.
   VylContext_Config_t context_0_errorConfig_0 = {VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING, .errorConfig={(Vyl_ErrorReportingLevel_t)-1, 4294967295}};
   VylContext_Config_t context_0_oemString_0 = {VYL_CONTEXT_CONFIG_OPTION_OEM_STRING, .oemString=NULL};
   // Two levels of selection happen here: the outer designator picks the option's member, then
   // type is filled by position and .depth picks the member of the inner union.
   VylContext_Config_t context_0_asyncExeQueueDepth_0 = {VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH, .asyncExeQueueDepth={VYL_CONTEXT_ASYNC_EXECUTION_QUEUE_DEPTH_TYPE_NUMERIC, .depth=3}};
   VylContext_Config_t context_0_memoryLimitHint_0 = {VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT, .memoryLimitHint=9223372036854775807};
   // A value other than 0 or 1 shows that the member keeps the recorded byte; a _Bool member would
   // turn 255 into 1 and fail the check below.
   VylContext_Config_t context_0_isPersistentBinary_0 = {VYL_CONTEXT_CONFIG_PERSISTENT_BINARY, .isPersistentBinary=255};
   VylContext_Config_t context_0_customConfig_0 = {VYL_CONTEXT_CONFIG_OPTION_CUSTOM, .customConfig=NULL};

   const VylContext_Config_t* context_0_config_0[] = {&context_0_priority_0, &context_0_enableGraphs_0, &context_0_errorConfig_0, &context_0_oemString_0, &context_0_asyncExeQueueDepth_0, &context_0_memoryLimitHint_0, &context_0_isPersistentBinary_0, &context_0_customConfig_0, NULL};
   Vyl_ContextHandle_t context_0;
   VALIDATE(error, interface.contextCreate(backend_0, NULL, context_0_config_0, &context_0));

   uint32_t context_0_tensor_0_dims[] = {1, 4};
   // 2147483647 is the undefined value of both enums, as the checks confirm. The zeroed
   // scaleOffsetEncoding merely gives the union some content.
   Vyl_QuantizeParams_t context_0_tensor_0_quantizeParams = {(Vyl_Definition_t)2147483647, (Vyl_QuantizationEncoding_t)2147483647, .scaleOffsetEncoding = {0.0, 0}};
   // Static storage keeps tensor data off the stack, which matters once a recorded tensor is
   // large.
   static float context_0_tensor_0_data[4];
   // Consumes 4 items of 4 bytes, leaving the stream at byte 16, where the binary block begins.
   // The dimensions {1, 4} give 4 floats, which matches the 16 bytes declared for the client
   // buffer.
   fread(context_0_tensor_0_data, 4, 4, fp);
   Vyl_ClientBuffer_t context_0_tensor_0_clientBuf = {(void*)context_0_tensor_0_data, 16};
   // Values are matched to members purely by position, so a reordered struct would still compile
   // in places while filling the wrong members. The leading 0 is a placeholder id that the backend
   // replaces.
   Vyl_TensorV1_t context_0_tensor_0_v1 = {0, "in", (Vyl_TensorType_t)0, 0, (Vyl_DataType_t)562, context_0_tensor_0_quantizeParams, 2, context_0_tensor_0_dims, (Vyl_TensorMemType_t)0, context_0_tensor_0_clientBuf};
   Vyl_Tensor_t context_0_tensor_0 = {(Vyl_TensorVersion_t)1, .v1 = context_0_tensor_0_v1};
   // The address is passed so that the backend can store its id. Only context_0_tensor_0 receives
   // it; context_0_tensor_0_v1 was copied in earlier and still holds 0, so later lines must read
   // the id from the outer tensor.
   VALIDATE(error, interface.tensorCreateContextTensor(context_0, &context_0_tensor_0));

   Vyl_Scalar_t conv_0_param_0_scalar = {(Vyl_DataType_t)306, .uint32Value = 2};
   Vyl_Param_t conv_0_param_0 = {(Vyl_ParamType_t)0, "stride", .scalarParam = conv_0_param_0_scalar};

   // The bfloat16 value is stored as its raw bits: 16256 is 0x3F80, the upper half of the 32-bit
   // float pattern 0x3F800000, which means 1.0. The parameter's name is NULL here, unlike that of
   // its neighbours.
   Vyl_Scalar_t conv_0_param_1_scalar = {(Vyl_DataType_t)550, .bfloat16Value = 16256};
   Vyl_Param_t conv_0_param_1 = {(Vyl_ParamType_t)0, NULL, .scalarParam = conv_0_param_1_scalar};

   Vyl_ScaleOffset_t conv_0_param_2_tensor_quantizeParams_scaleOffsets[] = {{0.5, 3}, {0.25, -3}};
   Vyl_AxisScaleOffset_t conv_0_param_2_tensor_quantizeParams_axisScaleOffset = {0, 2, conv_0_param_2_tensor_quantizeParams_scaleOffsets};
   Vyl_QuantizeParams_t conv_0_param_2_tensor_quantizeParams = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)1, .axisScaleOffsetEncoding = conv_0_param_2_tensor_quantizeParams_axisScaleOffset};
   Vyl_ClientBuffer_t conv_0_param_2_tensor_clientBuf = {NULL, 0};
   uint8_t conv_0_param_2_tensor_isDynamicDimensions[] = {0, 1};
   // Reads the id through v2 although the tensor was filled as version 1. This works because id is
   // the first member of both structs and the union places them at the same address, so the result
   // is 77. Near the end, {5,6} fills the two hybridCoo counts and the final 1 sets isProduced.
   Vyl_TensorV2_t conv_0_param_2_tensor_v2 = {context_0_tensor_0.v2.id, NULL, (Vyl_TensorType_t)4, 0, (Vyl_DataType_t)8, conv_0_param_2_tensor_quantizeParams, 2, NULL, (Vyl_TensorMemType_t)0, conv_0_param_2_tensor_clientBuf, conv_0_param_2_tensor_isDynamicDimensions, {(Vyl_SparseLayoutType_t)1,{5,6}}, 1};
   Vyl_Tensor_t conv_0_param_2_tensor = {(Vyl_TensorVersion_t)2, .v2 = conv_0_param_2_tensor_v2};
   Vyl_Param_t conv_0_param_2 = {(Vyl_ParamType_t)1, "weights", .tensorParam = conv_0_param_2_tensor};

   // The parameters are copied into the array, so each must be complete by this point; changing
   // conv_0_param_0 afterwards would not affect the node.
   Vyl_Param_t conv_0_params[] = {conv_0_param_0, conv_0_param_1, conv_0_param_2};
   Vyl_QuantizeParams_t conv_0_input_0_quantizeParams = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)0, .scaleOffsetEncoding = {1, -128}};
   Vyl_ClientBuffer_t conv_0_input_0_clientBuf = {NULL, 0};
   // The id is read at run time, which is why this line has to follow tensorCreateContextTensor.
   // Placed earlier it would record 0 instead of 77.
   Vyl_TensorV1_t conv_0_input_0_v1 = {context_0_tensor_0.v1.id, "in", (Vyl_TensorType_t)0, 0, (Vyl_DataType_t)562, conv_0_input_0_quantizeParams, 0, NULL, (Vyl_TensorMemType_t)0, conv_0_input_0_clientBuf};
   Vyl_Tensor_t conv_0_input_0 = {(Vyl_TensorVersion_t)1, .v1 = conv_0_input_0_v1};

   Vyl_Tensor_t conv_0_inputs[] = {conv_0_input_0};
   Vyl_Tensor_t* conv_0_outputs = NULL;
   // Each count stands directly before its array: 3 parameters, 1 input, and 0 outputs with a NULL
   // pointer. The counts are written by hand-like literals, so they must agree with the array
   // lengths.
   Vyl_OpConfigV1_t conv_0_v1 = {"conv", "pkg", "Conv2d", 3, conv_0_params, 1, conv_0_inputs, 0, conv_0_outputs};
   Vyl_OpConfig_t conv_0 = {(Vyl_OpConfigVersion_t)1, .v1 = conv_0_v1};
   VALIDATE(error, interface.graphAddNode(NULL, conv_0));

   float q_bwAxisScaleOffset_scales[] = {0.5, 1};
   int32_t q_bwAxisScaleOffset_offsets[] = {-1, 1};
   // The count 2 covers both arrays, pairing scale 0.5 with offset -1 and scale 1 with offset 1.
   // This encoding and the next two are not passed to a stub; the checks read the variables
   // directly.
   Vyl_BwAxisScaleOffset_t q_bwAxisScaleOffset = {8, 1, 2, q_bwAxisScaleOffset_scales, q_bwAxisScaleOffset_offsets};
   Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)3, .bwAxisScaleOffsetEncoding = q_bwAxisScaleOffset};
   float m_bwAxisScaleOffsetMapped_scales[] = {0.25};
   Vyl_BwAxisScaleOffsetMapped_t m_bwAxisScaleOffsetMapped = {4, 0, (Vyl_QuantizationEncodingMapping_t)-2, 1, m_bwAxisScaleOffsetMapped_scales, NULL};
   // Unlike the other encodings, this union member holds a pointer, so m_bwAxisScaleOffsetMapped
   // must live as long as m is used.
   Vyl_QuantizeParams_t m = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)8, .bwAxisScaleOffsetMappedEncoding = &m_bwAxisScaleOffsetMapped};
   Vyl_QuantizeParams_t b = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)2, .bwScaleOffsetEncoding = {4, 0.5, -7}};

   // Copied after creation, so the execute input carries the backend's id as well as the data
   // pointer.
   Vyl_Tensor_t net_inputTensor_0_0 = context_0_tensor_0;
   Vyl_Tensor_t net_inputTensors_0[] = {net_inputTensor_0_0};
   Vyl_Tensor_t* net_outputTensors_0 = NULL;
   VALIDATE(error, interface.graphExecute(NULL, net_inputTensors_0, 1, net_outputTensors_0, 0, NULL, NULL));

   Vyl_ContextHandle_t context_1;
   static uint8_t context_1_binary[16];
   // Continues where the tensor read stopped and takes the remaining 16 bytes of the file.
   fread(context_1_binary, 1, 16, fp);
   // A call with no options still passes a real array whose only element is the terminator, which
   // is different from passing NULL for the array.
   const VylContext_Config_t* context_1_config_0[] = {NULL};
   VALIDATE(error, interface.contextCreateFromBinary(backend_0, NULL, context_1_config_0, context_1_binary, 16, &context_1, NULL));

   // The device description is built from the leaves up: cores, then the hardware device, then the
   // platform, then the option. Each level copies the structs below it or points to their array,
   // so the lower level has to be finished first.
   VylDevice_CoreInfoV1_t device_0_hardwareInfo_0_hwDevice_0_core_0_v1 = {0, 0, NULL};
   VylDevice_CoreInfo_t device_0_hardwareInfo_0_hwDevice_0_core_0 = {(VylDevice_CoreInfoVersion_t)1, .v1 = device_0_hardwareInfo_0_hwDevice_0_core_0_v1};
   VylDevice_CoreInfoV1_t device_0_hardwareInfo_0_hwDevice_0_core_1_v1 = {1, 0, NULL};
   VylDevice_CoreInfo_t device_0_hardwareInfo_0_hwDevice_0_core_1 = {(VylDevice_CoreInfoVersion_t)1, .v1 = device_0_hardwareInfo_0_hwDevice_0_core_1_v1};
   VylDevice_CoreInfo_t device_0_hardwareInfo_0_hwDevice_0_cores[] = {device_0_hardwareInfo_0_hwDevice_0_core_0, device_0_hardwareInfo_0_hwDevice_0_core_1};
   // By position: device id 0, device type 3, then 2 cores followed by the array that holds them.
   VylDevice_HardwareDeviceInfoV1_t device_0_hardwareInfo_0_hwDevice_0_v1 = {0, 3, 2, device_0_hardwareInfo_0_hwDevice_0_cores, NULL};
   VylDevice_HardwareDeviceInfo_t device_0_hardwareInfo_0_hwDevice_0 = {(VylDevice_HardwareDeviceInfoVersion_t)1, .v1 = device_0_hardwareInfo_0_hwDevice_0_v1};
   VylDevice_HardwareDeviceInfo_t device_0_hardwareInfo_0_hwDevices[] = {device_0_hardwareInfo_0_hwDevice_0};
   VylDevice_PlatformInfoV1_t device_0_hardwareInfo_0_v1 = {1, device_0_hardwareInfo_0_hwDevices};
   VylDevice_PlatformInfo_t device_0_hardwareInfo_0 = {(VylDevice_PlatformInfoVersion_t)1, .v1 = device_0_hardwareInfo_0_v1};
   VylDevice_Config_t device_0_hardwareInfo_0_config = {VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO, .hardwareInfo = &device_0_hardwareInfo_0};

   VylDevice_Config_t device_0_customConfig_0 = {VYL_DEVICE_CONFIG_OPTION_CUSTOM, .customConfig = NULL};

   const VylDevice_Config_t* device_0_config_0[] = {&device_0_hardwareInfo_0_config, &device_0_customConfig_0, NULL};
   Vyl_DeviceHandle_t device_0;
   VALIDATE(error, interface.deviceCreate(loghandle, device_0_config_0, &device_0));

   // Dolvan does not record calls to backend-specific APIs via device infrastructure, they must be manually inserted if desired.
   VylDevice_Infrastructure_t deviceInfra_0;
   // The stub answers not-supported, so a warning is printed and error holds that code for a
   // moment. The next VALIDATE still runs and overwrites it with the 0 from profileSetConfig,
   // which is why error is 0 at the first check.
   VALIDATE(error, interface.deviceGetInfrastructure(&deviceInfra_0));

   VylProfile_Config_t profile_0_maxEvents_0 = {VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS, .numMaxEvents=1000ULL};

   VylProfile_Config_t profile_0_customConfig_0 = {VYL_PROFILE_CONFIG_OPTION_CUSTOM, .customConfig=NULL};

   const VylProfile_Config_t* profile_0_config_0[] = {&profile_0_maxEvents_0, &profile_0_customConfig_0, NULL};
   VALIDATE(error, interface.profileSetConfig(NULL, profile_0_config_0));

   // The event data will not be used in any way, any usage must be inserted manually if desired.
   VylProfile_EventData_t eventData_0;
   // The largest signed 64-bit value serves as the event id, so narrowing to 32 bits anywhere on
   // the way would change the value that comes back.
   VALIDATE(error, interface.profileGetEventData((VylProfile_EventId_t)9223372036854775807, &eventData_0));

   // These graph options are not handed to a stub; the checks follow the pointers in the array
   // instead.
   VylGraph_Config_t context_0_net_priority_0 = {VYL_GRAPH_CONFIG_OPTION_PRIORITY, .priority=(Vyl_Priority_t)2};
   VylGraph_Config_t context_0_net_customConfig_0 = {VYL_GRAPH_CONFIG_OPTION_CUSTOM, .customConfig=NULL};
   const VylGraph_Config_t* context_0_net_config_0[] = {&context_0_net_priority_0, &context_0_net_customConfig_0, NULL};

   // NAN and INFINITY are macros of math.h, which is not included directly here, so they have to
   // arrive through one of the included headers.
   float nanValue = NAN;
   float infValue = -INFINITY;
/* ===== END generated lines ===== */
  /* clang-format on */

  CHECK(error == 0);
  CHECK(numProviders == 1);

  /* backend */
  CHECK(seen.backendConfig == backend_0_config_0);
  CHECK(backend_0_config_0[0]->errorConfig.reportingLevel == 2);
  CHECK(backend_0_config_0[0]->errorConfig.value == 0);
  CHECK(strcmp(backend_0_config_0[1]->platformOption, "a \"b\"") == 0);
  CHECK(backend_0_config_0[2]->option == VYL_BACKEND_CONFIG_OPTION_CUSTOM &&
        backend_0_config_0[2]->customConfig == NULL);
  CHECK(backend_0_config_0[3] == NULL);

  /* context configurations: every option lands in its own union member */
  CHECK(seen.contextConfig == context_0_config_0);
  // Comparing option with plain numbers pins the enumerator values themselves, not just their
  // names: priority must stay 1 and the graph list 5.
  CHECK(context_0_priority_0.option == 1 && context_0_priority_0.priority == 2);
  CHECK(context_0_enableGraphs_0.option == 5 &&
        strcmp(context_0_enableGraphs_0.enableGraphs[1], "other") == 0 &&
        context_0_enableGraphs_0.enableGraphs[2] == NULL);
  CHECK(context_0_errorConfig_0.errorConfig.reportingLevel == -1 &&
        context_0_errorConfig_0.errorConfig.value == 4294967295u);
  CHECK(context_0_asyncExeQueueDepth_0.asyncExeQueueDepth.type == 0 &&
        context_0_asyncExeQueueDepth_0.asyncExeQueueDepth.depth == 3);
  CHECK(context_0_memoryLimitHint_0.memoryLimitHint == INT64_MAX);
  CHECK(context_0_isPersistentBinary_0.isPersistentBinary == 255);
  CHECK(context_0_oemString_0.oemString == NULL);

  /* tensor: the data arrived, the backend's id is visible through the variable */
  CHECK(context_0_tensor_0_data[3] == 4.0f);
  CHECK(seen.contextTensor.version == 1 && seen.contextTensor.v1.id == 77);
  // Proves that the id written through v1 can be read through v2, which the weights tensor depends
  // on.
  CHECK(context_0_tensor_0.v1.id == 77 && context_0_tensor_0.v2.id == 77);
  CHECK(strcmp(seen.contextTensor.v1.name, "in") == 0);
  CHECK(seen.contextTensor.v1.dataType == VYL_DATATYPE_FLOAT_32);
  CHECK(seen.contextTensor.v1.quantizeParams.encodingDefinition == VYL_DEFINITION_UNDEFINED);
  CHECK(seen.contextTensor.v1.quantizeParams.quantizationEncoding ==
        VYL_QUANTIZATION_ENCODING_UNDEFINED);
  CHECK(seen.contextTensor.v1.rank == 2 && seen.contextTensor.v1.dimensions[1] == 4);
  CHECK(seen.contextTensor.v1.memType == VYL_TENSORMEMTYPE_CLIENT_BUFFER);
  CHECK(seen.contextTensor.v1.clientBuf.data == context_0_tensor_0_data &&
        seen.contextTensor.v1.clientBuf.dataSize == 16);

  /* op config by value, with scalar and tensor parameters */
  const Vyl_OpConfig_t* op = &seen.addedNode;
  CHECK(op->version == 1);
  CHECK(strcmp(op->v1.name, "conv") == 0 && strcmp(op->v1.packageName, "pkg") == 0 &&
        strcmp(op->v1.typeName, "Conv2d") == 0);
  // Equal pointers show that the node refers to main's own array and that 3 landed in the count
  // beside it.
  CHECK(op->v1.numOfParams == 3 && op->v1.params == conv_0_params);
  CHECK(op->v1.params[0].paramType == VYL_PARAMTYPE_SCALAR &&
        strcmp(op->v1.params[0].name, "stride") == 0 &&
        op->v1.params[0].scalarParam.dataType == VYL_DATATYPE_UINT_32 &&
        op->v1.params[0].scalarParam.uint32Value == 2);
  // The generated line uses decimal numbers while this check uses the named type and the
  // hexadecimal bits, so a wrong constant on either side is noticed.
  CHECK(op->v1.params[1].scalarParam.dataType == VYL_DATATYPE_BFLOAT_16 &&
        op->v1.params[1].scalarParam.bfloat16Value == 0x3F80);
  const Vyl_Tensor_t* weights = &op->v1.params[2].tensorParam;
  CHECK(op->v1.params[2].paramType == VYL_PARAMTYPE_TENSOR && weights->version == 2);
  CHECK(weights->v2.id == 77 && weights->v2.type == 4 &&
        weights->v2.dataType == VYL_DATATYPE_INT_8);
  CHECK(weights->v2.quantizeParams.quantizationEncoding ==
            VYL_QUANTIZATION_ENCODING_AXIS_SCALE_OFFSET &&
        weights->v2.quantizeParams.axisScaleOffsetEncoding.numScaleOffsets == 2 &&
        weights->v2.quantizeParams.axisScaleOffsetEncoding.scaleOffset[1].offset == -3);
  CHECK(weights->v2.isDynamicDimensions[1] == 1);
  CHECK(weights->v2.sparseParams.type == 1 &&
        weights->v2.sparseParams.hybridCoo.numSpecifiedElements == 5 &&
        weights->v2.sparseParams.hybridCoo.numSparseDimensions == 6);
  CHECK(weights->v2.isProduced == 1);
  CHECK(op->v1.numOfInputs == 1 && op->v1.inputTensors[0].v1.id == 77 &&
        op->v1.inputTensors[0].v1.quantizeParams.scaleOffsetEncoding.scale == 1.0f &&
        op->v1.inputTensors[0].v1.quantizeParams.scaleOffsetEncoding.offset == -128);
  CHECK(op->v1.numOfOutputs == 0 && op->v1.outputTensors == NULL);

  /* the other quantization encodings */
  CHECK(q.bwAxisScaleOffsetEncoding.bitwidth == 8 && q.bwAxisScaleOffsetEncoding.axis == 1 &&
        q.bwAxisScaleOffsetEncoding.numElements == 2 &&
        q.bwAxisScaleOffsetEncoding.scales[0] == 0.5f &&
        q.bwAxisScaleOffsetEncoding.offsets[0] == -1);
  CHECK(m.bwAxisScaleOffsetMappedEncoding->mapping == -2 &&
        m.bwAxisScaleOffsetMappedEncoding->numElements == 1 &&
        m.bwAxisScaleOffsetMappedEncoding->offsets == NULL);
  CHECK(b.bwScaleOffsetEncoding.bitwidth == 4 && b.bwScaleOffsetEncoding.scale == 0.5f &&
        b.bwScaleOffsetEncoding.offset == -7);

  /* execute, context from binary */
  CHECK(seen.executeInputs == net_inputTensors_0 && seen.numExecuteInputs == 1);
  CHECK(seen.binary == context_1_binary && seen.binarySize == 16);
  // With 0xA0 first and 0xAF last, the read began at byte 16 of the file and covered the whole
  // block.
  CHECK(context_1_binary[0] == 0xA0 && context_1_binary[15] == 0xAF);
  CHECK(context_1 != NULL);

  /* device tree */
  CHECK(seen.deviceConfig == device_0_config_0);
  const VylDevice_PlatformInfo_t* pi = device_0_config_0[0]->hardwareInfo;
  CHECK(pi->version == 1 && pi->v1.numHwDevices == 1);
  CHECK(pi->v1.hwDevices[0].v1.deviceId == 0 && pi->v1.hwDevices[0].v1.deviceType == 3 &&
        pi->v1.hwDevices[0].v1.numCores == 2);
  CHECK(pi->v1.hwDevices[0].v1.cores[1].version == 1 &&
        pi->v1.hwDevices[0].v1.cores[1].v1.coreId == 1);
  CHECK(device_0 != NULL);
  // The stub writes NULL before it returns not-supported, so the variable is defined even though
  // the call gave no infrastructure.
  CHECK(deviceInfra_0 == NULL);

  /* profile */
  CHECK(seen.profileConfig == profile_0_config_0);
  CHECK(profile_0_maxEvents_0.numMaxEvents == 1000);
  CHECK(eventData_0.value == 9223372036854775807u);

  /* graph configurations */
  CHECK(context_0_net_config_0[0]->priority == 2 &&
        context_0_net_config_0[1]->customConfig == NULL);

  /* math constants for float values that have no decimal form */
  CHECK(isnan(nanValue) && isinf(infValue) && infValue < 0);

  /* footer */
  if (logging) {
    // Must receive the handle from logCreate, since stubLogFree compares it with the recorded one.
    // VALIDATE skips the call if a hard error is pending.
    VALIDATE(error, interface.logFree(loghandle));
  }
  CHECK(seen.logFreed);
  CHECK(error == 0);
  if (fclose(fp)) error = -1;

  /* the exported functions' declarations */
  CHECK(VylInterface_getProviders(NULL, &numProviders) == 1004);
  VylDolvan_Config_t files = {VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG, .fileConfig = {"a.c", "b.bin"}};
  VylDolvan_Config_t noHeader = {VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER, .writeOutputHeader = 0};
  const VylDolvan_Config_t* configs[] = {&files, &noHeader, NULL};
  // Confirms that the first string in the braces is the model file and the second the data file,
  // and that the header option has the number 4.
  CHECK(strcmp(configs[0]->fileConfig.modelFileName, "a.c") == 0 &&
        strcmp(configs[0]->fileConfig.dataFileName, "b.bin") == 0 && configs[1]->option == 4);
  // The operand of sizeof is type-checked but not run, so the declaration and its argument type
  // are tested without the program needing a definition of VylDolvan_initialize to link.
  CHECK(sizeof(VylDolvan_initialize(configs)) == sizeof(Vyl_ErrorHandle_t)); /* not evaluated */

  if (failures) printf("%d check(s) failed\n", failures);
  // The count is reduced to 0 or 1 because many systems keep only 8 bits of an exit status, where
  // 256 failures would read as success.
  return failures == 0 ? 0 : 1;
}
