/*
 * VylInterface.h - the Vyl neural-network runtime C API as a host and the generated replay program
 * see it: handle and result types, enumerations, option constants, records and the interface table.
 * Valid C11 and C++17. This is the only header that a generated program includes; it includes
 * <math.h> so that generated code may write NAN and INFINITY.
 *
 * Conventions:
 * - Enumerations are fixed-width integer types with named constants, so that a record always has
 *   the width it is documented with and any number a caller stores in it can be read back safely.
 * - Records that carry a version or an option word keep the versioned or option-selected members
 *   in an anonymous union directly after that word, so initializers name them directly
 *   (`{(Vyl_TensorVersion_t)1, .v1 = t_v1}`, `{VYL_GRAPH_CONFIG_OPTION_PRIORITY, .priority = 2}`).
 * - Configuration lists are NULL-terminated arrays of pointers to records; the list pointer itself
 *   may be NULL.
 */
#ifndef VYL_INTERFACE_H
#define VYL_INTERFACE_H

#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* =============================================================================================
 * Result, scalar and handle types
 * =========================================================================================== */

/* Result of every API call: 0 is success, otherwise an error code of the call's family
 * (backend 4000s, context 5000s, graph 6000s, tensor 7000s, log 11000s, profile 12000s,
 * device 14000s). */
typedef uint64_t Vyl_ErrorHandle_t;

#define VYL_SUCCESS 0
/* The member, record version or encoding is not supported. */
#define VYL_COMMON_ERROR_NOT_SUPPORTED 1000

/* Brain-float element: the 16-bit pattern of a bfloat16 value (the upper half of a float). */
typedef uint16_t bfloat;

/* Size in bytes of a context binary. */
typedef uint64_t Vyl_ContextBinarySize_t;
/* Identifier of one profiling event. */
typedef uint64_t VylProfile_EventId_t;
/* Profiling level passed to profileCreate. */
typedef uint32_t VylProfile_Level_t;
/* Capability key queried by propertyHasCapability. */
typedef uint32_t VylProperty_Key_t;

/* Handles: opaque, pointer-sized; NULL is the empty handle. A backend hands out and reads a handle
 * as the pointer's integer value (uintptr_t), which need not address anything. */
typedef struct Vyl_BackendObject* Vyl_BackendHandle_t;
typedef struct Vyl_DeviceObject* Vyl_DeviceHandle_t;
typedef struct Vyl_ContextObject* Vyl_ContextHandle_t;
typedef struct Vyl_GraphObject* Vyl_GraphHandle_t;
typedef struct Vyl_ProfileObject* Vyl_ProfileHandle_t;
typedef struct Vyl_LogObject* Vyl_LogHandle_t;
typedef struct Vyl_SignalObject* Vyl_SignalHandle_t;

/* =============================================================================================
 * Logging
 * =========================================================================================== */

/* Message level: a message passes the filter when its level is at most the configured one. */
typedef int32_t VylLog_Level_t;
enum {
  VYL_LOG_LEVEL_ERROR = 1,
  VYL_LOG_LEVEL_WARN = 2,
  VYL_LOG_LEVEL_INFO = 3,
  VYL_LOG_LEVEL_VERBOSE = 4,
  VYL_LOG_LEVEL_DEBUG = 5
};

/* Receives every message that passes the filter: printf-style format, its level, nanoseconds
 * since the logger was created, and the format's arguments. */
typedef void (*VylLog_Callback_t)(const char* fmt, VylLog_Level_t level, uint64_t timestamp,
                                  va_list args);

/* =============================================================================================
 * Shared enumerations
 * =========================================================================================== */

/* Scheduling priority of a context or graph (printed as a signed number). */
typedef int32_t Vyl_Priority_t;

/* Error reporting level of a backend or context (printed as a signed number). */
typedef int32_t Vyl_ErrorReportingLevel_t;

/* Element data type code: class in the bits above the low byte, width code in the low byte. */
typedef uint32_t Vyl_DataType_t;
enum {
  VYL_DATATYPE_INT_8 = 0x0008,
  VYL_DATATYPE_INT_16 = 0x0016,
  VYL_DATATYPE_INT_32 = 0x0032,
  VYL_DATATYPE_INT_64 = 0x0064,
  VYL_DATATYPE_UINT_8 = 0x0108,
  VYL_DATATYPE_UINT_16 = 0x0116,
  VYL_DATATYPE_UINT_32 = 0x0132,
  VYL_DATATYPE_UINT_64 = 0x0164,
  /* Half-precision code; its values are carried as 32-bit floats. */
  VYL_DATATYPE_FLOAT_16 = 0x0216,
  /* Brain float; elements are `bfloat` bit patterns. */
  VYL_DATATYPE_BFLOAT_16 = 0x0226,
  VYL_DATATYPE_FLOAT_32 = 0x0232,
  VYL_DATATYPE_FLOAT_64 = 0x0264,
  /* Signed fixed point; the 4-bit form is carried as a byte array. */
  VYL_DATATYPE_SFIXED_POINT_4 = 0x0304,
  VYL_DATATYPE_SFIXED_POINT_8 = 0x0308,
  VYL_DATATYPE_SFIXED_POINT_16 = 0x0316,
  VYL_DATATYPE_SFIXED_POINT_32 = 0x0332,
  /* Unsigned fixed point; the 4-bit form is carried as a byte array. */
  VYL_DATATYPE_UFIXED_POINT_4 = 0x0404,
  VYL_DATATYPE_UFIXED_POINT_8 = 0x0408,
  VYL_DATATYPE_UFIXED_POINT_16 = 0x0416,
  VYL_DATATYPE_UFIXED_POINT_32 = 0x0432,
  VYL_DATATYPE_BOOL_8 = 0x0508,
  /* NUL-terminated string (scalars only). */
  VYL_DATATYPE_STRING = 0x0608
};

/* Error reporting configuration of a backend or context. */
typedef struct {
  Vyl_ErrorReportingLevel_t reportingLevel;
  /* Backend-defined value that goes with the level. */
  uint32_t value;
} Vyl_ErrorConfig_t;

/* =============================================================================================
 * Quantization parameters
 * =========================================================================================== */

/* Whether quantization parameters are defined; printed as a signed number. */
typedef int32_t Vyl_Definition_t;
enum { VYL_DEFINITION_UNDEFINED = 0x7FFFFFFF };

/* Selects the member of the encoding union of Vyl_QuantizeParams_t (signed 32-bit). */
typedef int32_t Vyl_QuantizationEncoding_t;
enum {
  VYL_QUANTIZATION_ENCODING_SCALE_OFFSET = 0,
  VYL_QUANTIZATION_ENCODING_AXIS_SCALE_OFFSET = 1,
  VYL_QUANTIZATION_ENCODING_BW_SCALE_OFFSET = 2,
  VYL_QUANTIZATION_ENCODING_BW_AXIS_SCALE_OFFSET = 3,
  VYL_QUANTIZATION_ENCODING_BW_AXIS_SCALE_OFFSET_MAPPED = 8,
  /* No encoding: the union is not read. */
  VYL_QUANTIZATION_ENCODING_UNDEFINED = 0x7FFFFFFF
};

/* Mapping of a mapped bit-width axis encoding (printed as a signed number). */
typedef int32_t Vyl_QuantizationEncodingMapping_t;

/* One scale and offset pair. */
typedef struct {
  float scale;
  int32_t offset;
} Vyl_ScaleOffset_t;

/* Per-axis scale and offset pairs. */
typedef struct {
  int32_t axis;
  uint32_t numScaleOffsets;
  Vyl_ScaleOffset_t* scaleOffset;
} Vyl_AxisScaleOffset_t;

/* Scale and offset with a bit width. */
typedef struct {
  uint32_t bitwidth;
  float scale;
  int32_t offset;
} Vyl_BwScaleOffset_t;

/* Per-axis scales and offsets with a bit width; both arrays hold numElements values. */
typedef struct {
  uint32_t bitwidth;
  int32_t axis;
  uint32_t numElements;
  float* scales;
  int32_t* offsets;
} Vyl_BwAxisScaleOffset_t;

/* Per-axis scales and offsets with a bit width and a mapping. */
typedef struct {
  uint32_t bitwidth;
  int32_t axis;
  Vyl_QuantizationEncodingMapping_t mapping;
  uint32_t numElements;
  float* scales;
  int32_t* offsets;
} Vyl_BwAxisScaleOffsetMapped_t;

/* Quantization parameters of a tensor; quantizationEncoding selects the union member. */
typedef struct {
  Vyl_Definition_t encodingDefinition;
  Vyl_QuantizationEncoding_t quantizationEncoding;
  union {
    Vyl_ScaleOffset_t scaleOffsetEncoding;                          /* encoding 0 */
    Vyl_AxisScaleOffset_t axisScaleOffsetEncoding;                  /* encoding 1 */
    Vyl_BwScaleOffset_t bwScaleOffsetEncoding;                      /* encoding 2 */
    Vyl_BwAxisScaleOffset_t bwAxisScaleOffsetEncoding;              /* encoding 3 */
    Vyl_BwAxisScaleOffsetMapped_t* bwAxisScaleOffsetMappedEncoding; /* encoding 8 */
  };
} Vyl_QuantizeParams_t;

/* =============================================================================================
 * Tensors
 * =========================================================================================== */

/* Selects the v1 or v2 member of Vyl_Tensor_t. */
typedef uint32_t Vyl_TensorVersion_t;
enum { VYL_TENSOR_VERSION_1 = 1, VYL_TENSOR_VERSION_2 = 2 };

/* Role of a tensor (application input or output, native, static...; printed signed). */
typedef int32_t Vyl_TensorType_t;

/* Memory layout code of a tensor's data (printed unsigned, without a cast). */
typedef uint32_t Vyl_TensorDataFormat_t;

/* Where a tensor's data lives; only the client buffer is supported. */
typedef int32_t Vyl_TensorMemType_t;
enum { VYL_TENSORMEMTYPE_CLIENT_BUFFER = 0, VYL_TENSORMEMTYPE_MEMHANDLE = 1 };

/* Layout of sparse tensor data (printed signed). */
typedef int32_t Vyl_SparseLayoutType_t;

/* Tensor data in client memory: a data pointer and its size in bytes. */
typedef struct {
  void* data;
  uint32_t dataSize;
} Vyl_ClientBuffer_t;

/* The two numbers that describe a sparse tensor's hybrid layout. */
typedef struct {
  uint32_t numSpecifiedElements;
  uint32_t numSparseDimensions;
} Vyl_SparseLayoutHybridCoo_t;

/* Sparse parameters of a version-2 tensor: a layout type and its numbers. */
typedef struct {
  Vyl_SparseLayoutType_t type;
  Vyl_SparseLayoutHybridCoo_t hybridCoo;
} Vyl_SparseParams_t;

/* Version-1 tensor description. `id` is written by the backend when the tensor is created. */
typedef struct {
  uint32_t id;
  const char* name;
  Vyl_TensorType_t type;
  Vyl_TensorDataFormat_t dataFormat;
  Vyl_DataType_t dataType;
  Vyl_QuantizeParams_t quantizeParams;
  uint32_t rank;
  /* rank dimensions, or NULL. */
  uint32_t* dimensions;
  Vyl_TensorMemType_t memType;
  Vyl_ClientBuffer_t clientBuf;
} Vyl_TensorV1_t;

/* Version-2 tensor description: the version-1 fields, then dynamic dimensions, sparse
 * parameters and the produced flag. */
typedef struct {
  uint32_t id;
  const char* name;
  Vyl_TensorType_t type;
  Vyl_TensorDataFormat_t dataFormat;
  Vyl_DataType_t dataType;
  Vyl_QuantizeParams_t quantizeParams;
  uint32_t rank;
  uint32_t* dimensions;
  Vyl_TensorMemType_t memType;
  Vyl_ClientBuffer_t clientBuf;
  /* rank flags (non-zero: the dimension is dynamic), or NULL. */
  uint8_t* isDynamicDimensions;
  Vyl_SparseParams_t sparseParams;
  uint8_t isProduced;
} Vyl_TensorV2_t;

/* A tensor: version word, then the description of that version. Always as large as the
 * version-2 form, whatever its version. */
typedef struct {
  Vyl_TensorVersion_t version;
  union {
    Vyl_TensorV1_t v1;
    Vyl_TensorV2_t v2;
  };
} Vyl_Tensor_t;

/* =============================================================================================
 * Op configs and parameters
 * =========================================================================================== */

/* Kind of value a parameter holds. */
typedef uint32_t Vyl_ParamType_t;
enum { VYL_PARAMTYPE_SCALAR = 0, VYL_PARAMTYPE_TENSOR = 1 };

/* A scalar value; dataType selects the union member. */
typedef struct {
  Vyl_DataType_t dataType;
  union {
    int8_t int8Value;        /* VYL_DATATYPE_INT_8 */
    int16_t int16Value;      /* VYL_DATATYPE_INT_16 */
    int32_t int32Value;      /* VYL_DATATYPE_INT_32 */
    int64_t int64Value;      /* VYL_DATATYPE_INT_64 */
    uint8_t uint8Value;      /* VYL_DATATYPE_UINT_8 */
    uint16_t uint16Value;    /* VYL_DATATYPE_UINT_16 */
    uint32_t uint32Value;    /* VYL_DATATYPE_UINT_32 */
    uint64_t uint64Value;    /* VYL_DATATYPE_UINT_64 */
    float floatValue;        /* VYL_DATATYPE_FLOAT_16, VYL_DATATYPE_FLOAT_32 */
    double doubleValue;      /* VYL_DATATYPE_FLOAT_64 */
    bfloat bfloat16Value;    /* VYL_DATATYPE_BFLOAT_16: the brain float's bit pattern */
    uint8_t bool8Value;      /* VYL_DATATYPE_BOOL_8 */
    const char* stringValue; /* VYL_DATATYPE_STRING */
  };
} Vyl_Scalar_t;

/* One named parameter of an op: a scalar or a whole tensor. */
typedef struct {
  Vyl_ParamType_t paramType;
  const char* name;
  union {
    Vyl_Scalar_t scalarParam; /* VYL_PARAMTYPE_SCALAR */
    Vyl_Tensor_t tensorParam; /* VYL_PARAMTYPE_TENSOR */
  };
} Vyl_Param_t;

/* Selects the v1 member of Vyl_OpConfig_t. */
typedef uint32_t Vyl_OpConfigVersion_t;
enum { VYL_OPCONFIG_VERSION_1 = 1 };

/* Version-1 op description: names, parameters, inputs and outputs (each array may be NULL). */
typedef struct {
  const char* name;
  const char* packageName;
  const char* typeName;
  uint32_t numOfParams;
  Vyl_Param_t* params;
  uint32_t numOfInputs;
  Vyl_Tensor_t* inputTensors;
  uint32_t numOfOutputs;
  Vyl_Tensor_t* outputTensors;
} Vyl_OpConfigV1_t;

/* One operation, as added to a graph or validated by a backend (passed by value). */
typedef struct {
  Vyl_OpConfigVersion_t version;
  union {
    Vyl_OpConfigV1_t v1;
  };
} Vyl_OpConfig_t;

/* =============================================================================================
 * Backend
 * =========================================================================================== */

/* Option word of VylBackend_Config_t. */
typedef uint32_t VylBackend_ConfigOption_t;
enum {
  VYL_BACKEND_CONFIG_OPTION_CUSTOM = 0,
  VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING = 1,
  VYL_BACKEND_CONFIG_OPTION_PLATFORM = 2
};

/* One backend configuration; option selects the union member. */
typedef struct {
  VylBackend_ConfigOption_t option;
  union {
    void* customConfig;            /* option 0: backend-specific data */
    Vyl_ErrorConfig_t errorConfig; /* option 1 */
    const char* platformOption;    /* option 2 */
  };
} VylBackend_Config_t;

/* One operation a backend supports: its op package and its type name. */
typedef struct {
  const char* opPackageName;
  const char* name;
} VylBackend_OperationName_t;

/* Major, minor and patch of one API version. */
typedef struct {
  uint32_t major;
  uint32_t minor;
  uint32_t patch;
} Vyl_Version_t;

/* The API versions a provider implements: core API, then backend API (six u32 words). */
typedef struct {
  Vyl_Version_t coreApiVersion;
  Vyl_Version_t backendApiVersion;
} Vyl_ApiVersion_t;

/* =============================================================================================
 * Context
 * =========================================================================================== */

/* Option word of VylContext_Config_t (options 4 to 7 carry no OPTION_ in their names). */
typedef uint32_t VylContext_ConfigOption_t;
enum {
  VYL_CONTEXT_CONFIG_OPTION_CUSTOM = 0,
  VYL_CONTEXT_CONFIG_OPTION_PRIORITY = 1,
  VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING = 2,
  VYL_CONTEXT_CONFIG_OPTION_OEM_STRING = 3,
  VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH = 4,
  VYL_CONTEXT_CONFIG_ENABLE_GRAPHS = 5,
  VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT = 6,
  VYL_CONTEXT_CONFIG_PERSISTENT_BINARY = 7
};

/* How the depth of an asynchronous execution queue is given; only a plain number is supported. */
typedef uint32_t VylContext_AsyncExecutionQueueDepthType_t;
enum { VYL_CONTEXT_ASYNC_EXECUTION_QUEUE_DEPTH_TYPE_NUMERIC = 0 };

/* Depth of the asynchronous execution queue. */
typedef struct {
  VylContext_AsyncExecutionQueueDepthType_t type;
  uint32_t depth;
} VylContext_AsyncExecutionQueueDepth_t;

/* One context configuration; option selects the union member. */
typedef struct {
  VylContext_ConfigOption_t option;
  union {
    void* customConfig;                                       /* option 0 */
    Vyl_Priority_t priority;                                  /* option 1 */
    Vyl_ErrorConfig_t errorConfig;                            /* option 2 */
    const char* oemString;                                    /* option 3 */
    VylContext_AsyncExecutionQueueDepth_t asyncExeQueueDepth; /* option 4 */
    const char* const* enableGraphs; /* option 5: NULL-terminated list of graph names */
    uint64_t memoryLimitHint;        /* option 6 */
    uint8_t isPersistentBinary;      /* option 7 */
  };
} VylContext_Config_t;

/* =============================================================================================
 * Graph
 * =========================================================================================== */

/* Option word of VylGraph_Config_t. */
typedef uint32_t VylGraph_ConfigOption_t;
enum { VYL_GRAPH_CONFIG_OPTION_CUSTOM = 0, VYL_GRAPH_CONFIG_OPTION_PRIORITY = 3 };

/* One graph configuration; option selects the union member. */
typedef struct {
  VylGraph_ConfigOption_t option;
  union {
    void* customConfig;      /* option 0 */
    Vyl_Priority_t priority; /* option 3 */
  };
} VylGraph_Config_t;

/* A record whose first word is its version; the graph list members of slots 51 to 53 take lists
 * of pointers to such records. */
typedef struct {
  uint32_t version;
} Vyl_VersionedRecord_t;

/* =============================================================================================
 * Device
 * =========================================================================================== */

/* Selects the v1 member of VylDevice_CoreInfo_t. */
typedef uint32_t VylDevice_CoreInfoVersion_t;
enum { VYL_DEVICE_CORE_INFO_VERSION_1 = 1 };

/* Version-1 description of one core. */
typedef struct {
  uint32_t coreId;
  uint32_t coreType;
  /* Backend-specific extension, or NULL. */
  void* coreInfoExtension;
} VylDevice_CoreInfoV1_t;

/* One core of a hardware device. */
typedef struct {
  VylDevice_CoreInfoVersion_t version;
  union {
    VylDevice_CoreInfoV1_t v1;
  };
} VylDevice_CoreInfo_t;

/* Selects the v1 member of VylDevice_HardwareDeviceInfo_t. */
typedef uint32_t VylDevice_HardwareDeviceInfoVersion_t;
enum { VYL_DEVICE_HARDWARE_DEVICE_INFO_VERSION_1 = 1 };

/* Version-1 description of one hardware device and its cores. */
typedef struct {
  uint32_t deviceId;
  uint32_t deviceType;
  uint32_t numCores;
  /* numCores records, or NULL. */
  VylDevice_CoreInfo_t* cores;
  /* Backend-specific extension, or NULL. */
  void* deviceInfoExtension;
} VylDevice_HardwareDeviceInfoV1_t;

/* One hardware device of a platform. */
typedef struct {
  VylDevice_HardwareDeviceInfoVersion_t version;
  union {
    VylDevice_HardwareDeviceInfoV1_t v1;
  };
} VylDevice_HardwareDeviceInfo_t;

/* Selects the v1 member of VylDevice_PlatformInfo_t. */
typedef uint32_t VylDevice_PlatformInfoVersion_t;
enum { VYL_DEVICE_PLATFORM_INFO_VERSION_1 = 1 };

/* Version-1 platform description: its hardware devices. */
typedef struct {
  uint32_t numHwDevices;
  /* numHwDevices records, or NULL. */
  VylDevice_HardwareDeviceInfo_t* hwDevices;
} VylDevice_PlatformInfoV1_t;

/* Platform information: the hardware a device is made of. */
typedef struct {
  VylDevice_PlatformInfoVersion_t version;
  union {
    VylDevice_PlatformInfoV1_t v1;
  };
} VylDevice_PlatformInfo_t;

/* Option word of VylDevice_Config_t. */
typedef uint32_t VylDevice_ConfigOption_t;
enum { VYL_DEVICE_CONFIG_OPTION_CUSTOM = 0, VYL_DEVICE_CONFIG_OPTION_PLATFORM_INFO = 1 };

/* One device configuration; option selects the union member. */
typedef struct {
  VylDevice_ConfigOption_t option;
  union {
    void* customConfig;                           /* option 0 */
    const VylDevice_PlatformInfo_t* hardwareInfo; /* option 1, or NULL */
  };
} VylDevice_Config_t;

/* The backend's device infrastructure: a pointer to a backend-specific object, handed out by
 * deviceGetInfrastructure. */
typedef struct VylDevice_InfrastructureObject* VylDevice_Infrastructure_t;

/* =============================================================================================
 * Profile
 * =========================================================================================== */

/* Option word of VylProfile_Config_t. */
typedef uint32_t VylProfile_ConfigOption_t;
enum { VYL_PROFILE_CONFIG_OPTION_CUSTOM = 0, VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS = 1 };

/* One profile configuration; option selects the union member. */
typedef struct {
  VylProfile_ConfigOption_t option;
  union {
    void* customConfig;    /* option 0 */
    uint64_t numMaxEvents; /* option 1 */
  };
} VylProfile_Config_t;

/* Data of one profiling event. */
typedef struct {
  /* Backend-defined kind of event. */
  uint32_t type;
  uint64_t value;
  /* Backend-defined name of what was measured, or NULL. */
  const char* identifier;
  /* Backend-defined unit of value. */
  uint32_t unit;
} VylProfile_EventData_t;

/* Data of one profiling event with a time stamp and a floating-point value. */
typedef struct {
  uint32_t type;
  uint64_t value;
  double doubleValue;
  /* Time of the event in nanoseconds. */
  uint64_t timestamp;
  const char* identifier;
  uint32_t unit;
} VylProfile_ExtendedEventData_t;

/* =============================================================================================
 * Interface table and provider record
 * =========================================================================================== */

/* The table type and the name of the provider record's table member. A program reaches the table
 * as `providerList[0]->VYL_INTERFACE_VER_NAME`. */
#define VYL_INTERFACE_VER_TYPE VylInterface_ImplementationV2_40_t
#define VYL_INTERFACE_VER_NAME v2_40

/* Type of the slots whose members are not part of this API version; such a slot either answers
 * VYL_COMMON_ERROR_NOT_SUPPORTED or is NULL. */
typedef Vyl_ErrorHandle_t (*VylInterface_ReservedFn_t)(void);

/* The interface table: 75 function pointers, slot 0 first. Slots named reservedNN have no member
 * of this API version; slots 51 to 53 take a graph and a list of pointers to versioned records. */
typedef struct {
  /* 0 */ Vyl_ErrorHandle_t (*propertyHasCapability)(VylProperty_Key_t key);
  /* 1 */ Vyl_ErrorHandle_t (*backendCreate)(Vyl_LogHandle_t logger,
                                             const VylBackend_Config_t** config,
                                             Vyl_BackendHandle_t* backend);
  /* 2 */ Vyl_ErrorHandle_t (*backendSetConfig)(Vyl_BackendHandle_t backend,
                                                const VylBackend_Config_t** config);
  /* 3 */ Vyl_ErrorHandle_t (*backendQueryApiVersion)(Vyl_ApiVersion_t* pVersion);
  /* 4 */ Vyl_ErrorHandle_t (*backendQueryBuildId)(const char** id);
  /* 5 */ Vyl_ErrorHandle_t (*backendRegisterOpPackage)(Vyl_BackendHandle_t backend,
                                                        const char* packagePath,
                                                        const char* interfaceProvider,
                                                        const char* target);
  /* 6 */ Vyl_ErrorHandle_t (*backendGetSupportedOperations)(
      Vyl_BackendHandle_t backend, uint32_t* numOperations,
      const VylBackend_OperationName_t** operations);
  /* 7 */ Vyl_ErrorHandle_t (*backendValidateOpConfig)(Vyl_BackendHandle_t backend,
                                                       Vyl_OpConfig_t opConfig);
  /* 8 */ Vyl_ErrorHandle_t (*backendFree)(Vyl_BackendHandle_t backend);
  /* 9 */ Vyl_ErrorHandle_t (*contextCreate)(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                             const VylContext_Config_t** config,
                                             Vyl_ContextHandle_t* context);
  /* 10 */ Vyl_ErrorHandle_t (*contextSetConfig)(Vyl_ContextHandle_t context,
                                                 const VylContext_Config_t** config);
  /* 11 */ Vyl_ErrorHandle_t (*contextGetBinarySize)(Vyl_ContextHandle_t context,
                                                     Vyl_ContextBinarySize_t* binaryBufferSize);
  /* 12 */ Vyl_ErrorHandle_t (*contextGetBinary)(Vyl_ContextHandle_t context, void* binaryBuffer,
                                                 Vyl_ContextBinarySize_t binaryBufferSize,
                                                 Vyl_ContextBinarySize_t* writtenBufferSize);
  /* 13 */ Vyl_ErrorHandle_t (*contextCreateFromBinary)(
      Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device, const VylContext_Config_t** config,
      const void* binaryBuffer, Vyl_ContextBinarySize_t binaryBufferSize,
      Vyl_ContextHandle_t* context, Vyl_ProfileHandle_t profile);
  /* 14 */ Vyl_ErrorHandle_t (*contextFree)(Vyl_ContextHandle_t context,
                                            Vyl_ProfileHandle_t profile);
  /* 15 */ Vyl_ErrorHandle_t (*graphCreate)(Vyl_ContextHandle_t context, const char* graphName,
                                            const VylGraph_Config_t** config,
                                            Vyl_GraphHandle_t* graph);
  /* 16 */ Vyl_ErrorHandle_t (*graphCreateSubgraph)(Vyl_GraphHandle_t graph, const char* graphName,
                                                    Vyl_GraphHandle_t* subgraph);
  /* 17 */ Vyl_ErrorHandle_t (*graphSetConfig)(Vyl_GraphHandle_t graph,
                                               const VylGraph_Config_t** config);
  /* 18 */ Vyl_ErrorHandle_t (*graphAddNode)(Vyl_GraphHandle_t graph, Vyl_OpConfig_t opConfig);
  /* 19 */ Vyl_ErrorHandle_t (*graphFinalize)(Vyl_GraphHandle_t graph, Vyl_ProfileHandle_t profile,
                                              Vyl_SignalHandle_t signal);
  /* 20 */ Vyl_ErrorHandle_t (*graphRetrieve)(Vyl_ContextHandle_t context, const char* graphName,
                                              Vyl_GraphHandle_t* graph);
  /* 21 */ Vyl_ErrorHandle_t (*graphExecute)(Vyl_GraphHandle_t graph, const Vyl_Tensor_t* inputs,
                                             uint32_t numInputs, Vyl_Tensor_t* outputs,
                                             uint32_t numOutputs, Vyl_ProfileHandle_t profile,
                                             Vyl_SignalHandle_t signal);
  /* 22 */ VylInterface_ReservedFn_t reserved22;
  /* 23 */ Vyl_ErrorHandle_t (*tensorCreateContextTensor)(Vyl_ContextHandle_t context,
                                                          Vyl_Tensor_t* tensor);
  /* 24 */ Vyl_ErrorHandle_t (*tensorCreateGraphTensor)(Vyl_GraphHandle_t graph,
                                                        Vyl_Tensor_t* tensor);
  /* 25 */ Vyl_ErrorHandle_t (*logCreate)(VylLog_Callback_t callback, VylLog_Level_t maxLogLevel,
                                          Vyl_LogHandle_t* logger);
  /* 26 */ Vyl_ErrorHandle_t (*logChangeLevel)(Vyl_LogHandle_t logger, VylLog_Level_t maxLogLevel);
  /* 27 */ Vyl_ErrorHandle_t (*logFree)(Vyl_LogHandle_t logger);
  /* 28 */ Vyl_ErrorHandle_t (*profileCreate)(Vyl_BackendHandle_t backend, VylProfile_Level_t level,
                                              Vyl_ProfileHandle_t* profile);
  /* 29 */ Vyl_ErrorHandle_t (*profileSetConfig)(Vyl_ProfileHandle_t profile,
                                                 const VylProfile_Config_t** config);
  /* 30 */ Vyl_ErrorHandle_t (*profileGetEvents)(Vyl_ProfileHandle_t profile,
                                                 const VylProfile_EventId_t** profileEventIds,
                                                 uint32_t* numEvents);
  /* 31 */ Vyl_ErrorHandle_t (*profileGetSubEvents)(VylProfile_EventId_t eventId,
                                                    const VylProfile_EventId_t** subEventIds,
                                                    uint32_t* numSubEvents);
  /* 32 */ Vyl_ErrorHandle_t (*profileGetEventData)(VylProfile_EventId_t eventId,
                                                    VylProfile_EventData_t* eventData);
  /* 33 */ Vyl_ErrorHandle_t (*profileGetExtendedEventData)(
      VylProfile_EventId_t eventId, VylProfile_ExtendedEventData_t* eventData);
  /* 34 */ Vyl_ErrorHandle_t (*profileFree)(Vyl_ProfileHandle_t profile);
  /* 35 */ VylInterface_ReservedFn_t reserved35;
  /* 36 */ VylInterface_ReservedFn_t reserved36;
  /* 37 */ Vyl_ErrorHandle_t (*deviceGetPlatformInfo)(
      Vyl_LogHandle_t logger, const VylDevice_PlatformInfo_t** platformInfo);
  /* 38 */ VylInterface_ReservedFn_t reserved38;
  /* 39 */ Vyl_ErrorHandle_t (*deviceGetInfrastructure)(
      VylDevice_Infrastructure_t* deviceInfrastructure);
  /* 40 */ Vyl_ErrorHandle_t (*deviceCreate)(Vyl_LogHandle_t logger,
                                             const VylDevice_Config_t** config,
                                             Vyl_DeviceHandle_t* device);
  /* 41 */ Vyl_ErrorHandle_t (*deviceSetConfig)(Vyl_DeviceHandle_t device,
                                                const VylDevice_Config_t** config);
  /* 42 */ Vyl_ErrorHandle_t (*deviceGetInfo)(Vyl_DeviceHandle_t device,
                                              const VylDevice_PlatformInfo_t** platformInfo);
  /* 43 */ Vyl_ErrorHandle_t (*deviceFree)(Vyl_DeviceHandle_t device);
  /* 44 */ VylInterface_ReservedFn_t reserved44;
  /* 45 */ VylInterface_ReservedFn_t reserved45;
  /* 46 */ VylInterface_ReservedFn_t reserved46;
  /* 47 */ VylInterface_ReservedFn_t reserved47;
  /* 48 */ VylInterface_ReservedFn_t reserved48;
  /* 49 */ VylInterface_ReservedFn_t reserved49;
  /* 50 */ VylInterface_ReservedFn_t reserved50;
  /* 51 */ Vyl_ErrorHandle_t (*reserved51)(Vyl_GraphHandle_t graph,
                                           const Vyl_VersionedRecord_t** records,
                                           uint32_t numRecords);
  /* 52 */ Vyl_ErrorHandle_t (*reserved52)(Vyl_GraphHandle_t graph,
                                           const Vyl_VersionedRecord_t** records,
                                           uint32_t numRecords);
  /* 53: `records` is NULL-terminated. */
  Vyl_ErrorHandle_t (*reserved53)(Vyl_GraphHandle_t graph, const Vyl_VersionedRecord_t** records);
  /* 54 */ Vyl_ErrorHandle_t (*contextValidateBinary)(Vyl_BackendHandle_t backend,
                                                      Vyl_DeviceHandle_t device,
                                                      const VylContext_Config_t** config,
                                                      const void* binaryBuffer,
                                                      Vyl_ContextBinarySize_t binaryBufferSize);
  /* 55 */ Vyl_ErrorHandle_t (*contextCreateFromBinaryWithSignal)(
      Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device, const VylContext_Config_t** config,
      const void* binaryBuffer, Vyl_ContextBinarySize_t binaryBufferSize,
      Vyl_ContextHandle_t* context, Vyl_ProfileHandle_t profile, Vyl_SignalHandle_t signal);
  /* 56 */ VylInterface_ReservedFn_t reserved56;
  /* 57 */ VylInterface_ReservedFn_t reserved57;
  /* 58 */ VylInterface_ReservedFn_t reserved58;
  /* 59 */ VylInterface_ReservedFn_t reserved59;
  /* 60 */ VylInterface_ReservedFn_t reserved60;
  /* 61 */ VylInterface_ReservedFn_t reserved61;
  /* 62 */ VylInterface_ReservedFn_t reserved62;
  /* 63 */ VylInterface_ReservedFn_t reserved63;
  /* 64 */ VylInterface_ReservedFn_t reserved64;
  /* 65 */ VylInterface_ReservedFn_t reserved65;
  /* 66 */ VylInterface_ReservedFn_t reserved66;
  /* 67 */ VylInterface_ReservedFn_t reserved67;
  /* 68 */ VylInterface_ReservedFn_t reserved68;
  /* 69 */ VylInterface_ReservedFn_t reserved69;
  /* 70 */ VylInterface_ReservedFn_t reserved70;
  /* 71 */ VylInterface_ReservedFn_t reserved71;
  /* 72 */ VylInterface_ReservedFn_t reserved72;
  /* 73 */ VylInterface_ReservedFn_t reserved73;
  /* 74 */ VylInterface_ReservedFn_t reserved74;
} VYL_INTERFACE_VER_TYPE;

/* Number of function pointers in VYL_INTERFACE_VER_TYPE. */
#define VYL_INTERFACE_NUM_SLOTS 75

/* The record of one interface provider: the backend's identity, the API versions it implements
 * and its interface table. */
typedef struct {
  uint32_t backendId;
  /* NUL-terminated provider name. */
  const char* providerName;
  Vyl_ApiVersion_t apiVersion;
  VYL_INTERFACE_VER_TYPE VYL_INTERFACE_VER_NAME;
} VylInterface_t;

/* Yields the list of interface providers and its length. 1004 when either pointer is NULL. */
Vyl_ErrorHandle_t VylInterface_getProviders(const VylInterface_t*** providerList,
                                            uint32_t* numProviders);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VYL_INTERFACE_H */
