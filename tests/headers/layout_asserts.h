/*
 * Compile-time checks of the API's layout, shared by the C11 and the C++17 header tests: the
 * interface table has exactly 75 function pointers with every member in its slot, and the records
 * that cross the interface keep their fields in the documented order, with the option- or
 * version-selected members in a union directly after the leading word.
 */
#ifndef VYL_TESTS_HEADERS_LAYOUT_ASSERTS_H
#define VYL_TESTS_HEADERS_LAYOUT_ASSERTS_H

#include <stddef.h>

#include "VylDolvan.h"
#include "VylInterface.h"

#ifdef __cplusplus
/* One spelling for both languages, so that each assert below is written once. The condition must
   be a constant expression, and the user of the macro supplies the semicolon. */
#define VYL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
/* _Static_assert is a C11 keyword and needs no header, whereas static_assert in C11 is a macro
   from <assert.h>. */
#define VYL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Field b follows field a in T. */
#define VYL_ASSERT_ORDER(T, a, b) \
  VYL_STATIC_ASSERT(offsetof(T, a) < offsetof(T, b), #T ": " #a " before " #b)
/* The member m of T's union starts right after its leading 32-bit word (padded to m's alignment).
 */
#define VYL_ASSERT_UNION_AT(T, m, at) \
  VYL_STATIC_ASSERT(offsetof(T, m) == (at), #T ": union member " #m)
/* A selector at offset 0 can be read before the reader knows which union member is in use. */
#define VYL_ASSERT_FIRST(T, m) VYL_STATIC_ASSERT(offsetof(T, m) == 0, #T ": " #m " first")

/* Measured on a function pointer type, since the table holds function pointers and C does not
   promise that they are as large as void*. */
#define VYL_SLOT_SIZE sizeof(VylInterface_ReservedFn_t)
/* The expected offset is the slot number times the pointer size: with 8-byte pointers, slot 13
   must lie at byte 104. The message is built from both arguments, so a failure names the slot and
   the member. A member inserted in the middle moves all later ones, and the first failing slot
   shows where. */
#define VYL_ASSERT_SLOT(member, slot)                                                 \
  VYL_STATIC_ASSERT(offsetof(VYL_INTERFACE_VER_TYPE, member) == (slot)*VYL_SLOT_SIZE, \
                    "slot " #slot " is " #member)

/* ---- scalar and handle types ---- */
VYL_STATIC_ASSERT(sizeof(Vyl_ErrorHandle_t) == 8, "64-bit result");
/* Fixed at 8 bytes whatever the pointer width, unlike size_t. */
VYL_STATIC_ASSERT(sizeof(Vyl_ContextBinarySize_t) == 8, "64-bit binary size");
VYL_STATIC_ASSERT(sizeof(VylProfile_EventId_t) == 8, "64-bit event id");
VYL_STATIC_ASSERT(sizeof(VylProfile_Level_t) == 4, "32-bit profile level");
VYL_STATIC_ASSERT(sizeof(VylProperty_Key_t) == 4, "32-bit property key");
/* The cast of -1 tells signed from unsigned: a 16-bit unsigned type gives 65535, which is above 0,
   while a signed or floating type keeps -1 and fails. */
VYL_STATIC_ASSERT(sizeof(bfloat) == 2 && (bfloat)-1 > 0, "bfloat is a 16-bit unsigned type");
/* The handles must be able to carry a pointer-sized integer without loss; the round-trip test in
   header_cxx_test.cpp depends on it. */
VYL_STATIC_ASSERT(sizeof(Vyl_BackendHandle_t) == sizeof(void*), "pointer-sized backend handle");
VYL_STATIC_ASSERT(sizeof(Vyl_DeviceHandle_t) == sizeof(void*), "pointer-sized device handle");
VYL_STATIC_ASSERT(sizeof(Vyl_ContextHandle_t) == sizeof(void*), "pointer-sized context handle");
VYL_STATIC_ASSERT(sizeof(Vyl_GraphHandle_t) == sizeof(void*), "pointer-sized graph handle");
VYL_STATIC_ASSERT(sizeof(Vyl_ProfileHandle_t) == sizeof(void*), "pointer-sized profile handle");
VYL_STATIC_ASSERT(sizeof(Vyl_LogHandle_t) == sizeof(void*), "pointer-sized log handle");
VYL_STATIC_ASSERT(sizeof(Vyl_SignalHandle_t) == sizeof(void*), "pointer-sized signal handle");
/* The host tests compare slot results with the constant's name; this pins the number behind it. */
VYL_STATIC_ASSERT(VYL_COMMON_ERROR_NOT_SUPPORTED == 1000, "not-supported code");
/* The named levels run from 1 to 5. The C host test uses 0 and 6 as levels that must be refused,
   so a new level at either end would affect it. */
VYL_STATIC_ASSERT(VYL_LOG_LEVEL_ERROR == 1 && VYL_LOG_LEVEL_WARN == 2 && VYL_LOG_LEVEL_INFO == 3 &&
                      VYL_LOG_LEVEL_VERBOSE == 4 && VYL_LOG_LEVEL_DEBUG == 5,
                  "log levels");

/* ---- the interface table: 75 function pointers, each member in its slot ---- */
VYL_STATIC_ASSERT(sizeof(VYL_INTERFACE_VER_TYPE) == 75 * VYL_SLOT_SIZE, "75 slots");
/* The struct's size and this constant are checked separately, so adding a slot to one without the
   other stops the build. */
VYL_STATIC_ASSERT(VYL_INTERFACE_NUM_SLOTS == 75, "slot count constant");
/* From here each slot from 0 to 74 has its own line. The size check alone would miss two members
   that changed places, since the total stays the same; these lines would not. */
VYL_ASSERT_SLOT(propertyHasCapability, 0);
VYL_ASSERT_SLOT(backendCreate, 1);
VYL_ASSERT_SLOT(backendSetConfig, 2);
VYL_ASSERT_SLOT(backendQueryApiVersion, 3);
VYL_ASSERT_SLOT(backendQueryBuildId, 4);
VYL_ASSERT_SLOT(backendRegisterOpPackage, 5);
VYL_ASSERT_SLOT(backendGetSupportedOperations, 6);
VYL_ASSERT_SLOT(backendValidateOpConfig, 7);
VYL_ASSERT_SLOT(backendFree, 8);
VYL_ASSERT_SLOT(contextCreate, 9);
VYL_ASSERT_SLOT(contextSetConfig, 10);
VYL_ASSERT_SLOT(contextGetBinarySize, 11);
VYL_ASSERT_SLOT(contextGetBinary, 12);
/* The variant that also takes a signal is not the next slot but slot 55. */
VYL_ASSERT_SLOT(contextCreateFromBinary, 13);
VYL_ASSERT_SLOT(contextFree, 14);
VYL_ASSERT_SLOT(graphCreate, 15);
VYL_ASSERT_SLOT(graphCreateSubgraph, 16);
VYL_ASSERT_SLOT(graphSetConfig, 17);
VYL_ASSERT_SLOT(graphAddNode, 18);
VYL_ASSERT_SLOT(graphFinalize, 19);
VYL_ASSERT_SLOT(graphRetrieve, 20);
VYL_ASSERT_SLOT(graphExecute, 21);
/* A reserved slot still takes its place. Without it tensorCreateContextTensor would move from 23
   to 22, and a caller built against this layout would call the wrong function from there on. */
VYL_ASSERT_SLOT(reserved22, 22);
VYL_ASSERT_SLOT(tensorCreateContextTensor, 23);
VYL_ASSERT_SLOT(tensorCreateGraphTensor, 24);
VYL_ASSERT_SLOT(logCreate, 25);
VYL_ASSERT_SLOT(logChangeLevel, 26);
VYL_ASSERT_SLOT(logFree, 27);
VYL_ASSERT_SLOT(profileCreate, 28);
VYL_ASSERT_SLOT(profileSetConfig, 29);
VYL_ASSERT_SLOT(profileGetEvents, 30);
VYL_ASSERT_SLOT(profileGetSubEvents, 31);
VYL_ASSERT_SLOT(profileGetEventData, 32);
VYL_ASSERT_SLOT(profileGetExtendedEventData, 33);
VYL_ASSERT_SLOT(profileFree, 34);
/* provider_registry_test.cpp expects the library's table to fill 35, 36 and 38 with entries that
   return the not-supported code, not with null. */
VYL_ASSERT_SLOT(reserved35, 35);
VYL_ASSERT_SLOT(reserved36, 36);
VYL_ASSERT_SLOT(deviceGetPlatformInfo, 37);
VYL_ASSERT_SLOT(reserved38, 38);
VYL_ASSERT_SLOT(deviceGetInfrastructure, 39);
VYL_ASSERT_SLOT(deviceCreate, 40);
VYL_ASSERT_SLOT(deviceSetConfig, 41);
VYL_ASSERT_SLOT(deviceGetInfo, 42);
VYL_ASSERT_SLOT(deviceFree, 43);
/* Slots 44 to 47 belong to the same not-supported group; 48 to 53 are in neither the not-supported
   nor the empty list of that test. */
VYL_ASSERT_SLOT(reserved44, 44);
VYL_ASSERT_SLOT(reserved45, 45);
VYL_ASSERT_SLOT(reserved46, 46);
VYL_ASSERT_SLOT(reserved47, 47);
VYL_ASSERT_SLOT(reserved48, 48);
VYL_ASSERT_SLOT(reserved49, 49);
VYL_ASSERT_SLOT(reserved50, 50);
/* Reserved in name only as far as the type goes: slots 51 to 53 take a graph handle and a list of
   record pointers, as header_cxx_test.cpp asserts, so they can't be called through the reserved
   function type. */
VYL_ASSERT_SLOT(reserved51, 51);
VYL_ASSERT_SLOT(reserved52, 52);
VYL_ASSERT_SLOT(reserved53, 53);
VYL_ASSERT_SLOT(contextValidateBinary, 54);
VYL_ASSERT_SLOT(contextCreateFromBinaryWithSignal, 55);
VYL_ASSERT_SLOT(reserved56, 56);
VYL_ASSERT_SLOT(reserved57, 57);
VYL_ASSERT_SLOT(reserved58, 58);
/* The library's table is expected to leave 59 to 74 null, so a caller must test such a slot before
   calling it. The slots count towards the size all the same: without them the table would hold 59
   pointers instead of 75. */
VYL_ASSERT_SLOT(reserved59, 59);
VYL_ASSERT_SLOT(reserved60, 60);
VYL_ASSERT_SLOT(reserved61, 61);
VYL_ASSERT_SLOT(reserved62, 62);
VYL_ASSERT_SLOT(reserved63, 63);
VYL_ASSERT_SLOT(reserved64, 64);
VYL_ASSERT_SLOT(reserved65, 65);
VYL_ASSERT_SLOT(reserved66, 66);
VYL_ASSERT_SLOT(reserved67, 67);
VYL_ASSERT_SLOT(reserved68, 68);
VYL_ASSERT_SLOT(reserved69, 69);
VYL_ASSERT_SLOT(reserved70, 70);
VYL_ASSERT_SLOT(reserved71, 71);
VYL_ASSERT_SLOT(reserved72, 72);
VYL_ASSERT_SLOT(reserved73, 73);
/* The last slot begins at 74 pointer sizes and is one pointer long, which together with the size
   check means that nothing follows it. */
VYL_ASSERT_SLOT(reserved74, 74);

/* ---- provider record ---- */
VYL_ASSERT_FIRST(VylInterface_t, backendId);
/* The order macro compares offsets only; it allows padding between two fields and does not demand
   that they be adjacent. */
VYL_ASSERT_ORDER(VylInterface_t, backendId, providerName);
VYL_ASSERT_ORDER(VylInterface_t, providerName, apiVersion);
/* The table is embedded in the record, not pointed to, so a change of its size changes the size of
   VylInterface_t too. */
VYL_ASSERT_ORDER(VylInterface_t, apiVersion, VYL_INTERFACE_VER_NAME);
/* Two versions of three 32-bit words make 24 bytes, which leaves no room for padding. The C++ test
   relies on this when it reads them as an array. */
VYL_STATIC_ASSERT(sizeof(Vyl_ApiVersion_t) == 6 * sizeof(uint32_t), "six version words");
VYL_ASSERT_ORDER(Vyl_ApiVersion_t, coreApiVersion, backendApiVersion);
VYL_ASSERT_ORDER(Vyl_Version_t, major, minor);
VYL_ASSERT_ORDER(Vyl_Version_t, minor, patch);

/* ---- recording configuration ---- */
VYL_ASSERT_FIRST(VylDolvan_Config_t, option);
/* With 8-byte pointers the option word is followed by 4 bytes of padding and the union starts at
   8; with 4-byte pointers it starts at 4. fileConfig holds pointers, which gives the union at
   least pointer alignment. */
VYL_ASSERT_UNION_AT(VylDolvan_Config_t, outputDirectory, sizeof(void*));
VYL_ASSERT_UNION_AT(VylDolvan_Config_t, appendTimestamp, sizeof(void*));
VYL_ASSERT_UNION_AT(VylDolvan_Config_t, backendId, sizeof(void*));
VYL_ASSERT_UNION_AT(VylDolvan_Config_t, fileConfig, sizeof(void*));
VYL_ASSERT_UNION_AT(VylDolvan_Config_t, writeOutputHeader, sizeof(void*));
VYL_ASSERT_UNION_AT(VylDolvan_Config_t, writeOutputFooter, sizeof(void*));
/* Swapping these two would still compile for callers that fill the struct by position, but would
   exchange their file names. */
VYL_ASSERT_ORDER(VylDolvan_FileConfig_t, modelFileName, dataFileName);
/* The numbers are what a caller stores in the option field, so they can't be renumbered without
   breaking callers already built. The last two names lack the word OPTION but continue the same
   sequence. */
VYL_STATIC_ASSERT(VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY == 0 &&
                      VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP == 1 &&
                      VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID == 2 &&
                      VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG == 3 &&
                      VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER == 4 &&
                      VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER == 5,
                  "recording options");

/* ---- configuration records: option word, then the union ---- */
VYL_ASSERT_FIRST(VylBackend_Config_t, option);
VYL_ASSERT_UNION_AT(VylBackend_Config_t, customConfig, sizeof(void*));
VYL_ASSERT_UNION_AT(VylBackend_Config_t, errorConfig, sizeof(void*));
VYL_ASSERT_UNION_AT(VylBackend_Config_t, platformOption, sizeof(void*));
VYL_ASSERT_ORDER(Vyl_ErrorConfig_t, reportingLevel, value);
/* Exactly 8 bytes means there is no padding between or after the two words. */
VYL_STATIC_ASSERT(sizeof(Vyl_ErrorConfig_t) == 8, "error config: two 32-bit words");

VYL_ASSERT_FIRST(VylContext_Config_t, option);
/* Here the expected offset is a plain 8 rather than the size of a pointer, so it must hold
   whatever the pointer width is. The same is asked of the profile configuration and the scalar
   below. */
VYL_ASSERT_UNION_AT(VylContext_Config_t, customConfig, 8);
VYL_ASSERT_UNION_AT(VylContext_Config_t, priority, 8);
VYL_ASSERT_UNION_AT(VylContext_Config_t, errorConfig, 8);
VYL_ASSERT_UNION_AT(VylContext_Config_t, oemString, 8);
VYL_ASSERT_UNION_AT(VylContext_Config_t, asyncExeQueueDepth, 8);
VYL_ASSERT_UNION_AT(VylContext_Config_t, enableGraphs, 8);
VYL_ASSERT_UNION_AT(VylContext_Config_t, memoryLimitHint, 8);
VYL_ASSERT_UNION_AT(VylContext_Config_t, isPersistentBinary, 8);
VYL_ASSERT_ORDER(VylContext_AsyncExecutionQueueDepth_t, type, depth);

VYL_ASSERT_FIRST(VylGraph_Config_t, option);
/* Graph and device configurations go back to the pointer-sized offset, so a reader can't assume
   one union offset for all the configuration records. */
VYL_ASSERT_UNION_AT(VylGraph_Config_t, customConfig, sizeof(void*));
VYL_ASSERT_UNION_AT(VylGraph_Config_t, priority, sizeof(void*));

VYL_ASSERT_FIRST(VylDevice_Config_t, option);
VYL_ASSERT_UNION_AT(VylDevice_Config_t, customConfig, sizeof(void*));
VYL_ASSERT_UNION_AT(VylDevice_Config_t, hardwareInfo, sizeof(void*));

VYL_ASSERT_FIRST(VylProfile_Config_t, option);
VYL_ASSERT_UNION_AT(VylProfile_Config_t, customConfig, 8);
VYL_ASSERT_UNION_AT(VylProfile_Config_t, numMaxEvents, 8);

/* ---- op configs, parameters, scalars ---- */
VYL_ASSERT_FIRST(Vyl_OpConfig_t, version);
/* This record is passed by value to graphAddNode and backendValidateOpConfig, so a shift here
   would garble the argument itself, not just what it points to. */
VYL_ASSERT_UNION_AT(Vyl_OpConfig_t, v1, sizeof(void*));
VYL_ASSERT_FIRST(Vyl_OpConfigV1_t, name);
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, name, packageName);
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, packageName, typeName);
/* Each count comes directly before its array in this chain: parameters, then inputs, then outputs. */
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, typeName, numOfParams);
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, numOfParams, params);
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, params, numOfInputs);
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, numOfInputs, inputTensors);
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, inputTensors, numOfOutputs);
VYL_ASSERT_ORDER(Vyl_OpConfigV1_t, numOfOutputs, outputTensors);

VYL_ASSERT_FIRST(Vyl_Param_t, paramType);
VYL_ASSERT_ORDER(Vyl_Param_t, paramType, name);
VYL_ASSERT_ORDER(Vyl_Param_t, name, scalarParam);
/* Both forms occupy the same bytes, so paramType must be checked before either is read. */
VYL_STATIC_ASSERT(offsetof(Vyl_Param_t, scalarParam) == offsetof(Vyl_Param_t, tensorParam),
                  "Vyl_Param_t: scalar and tensor share the value union");
/* The size matters as well as the offset: in an array of parameters, element i has its union at i
   times the size plus the offset, which stays a multiple of 8 only if both are. */
VYL_STATIC_ASSERT(offsetof(Vyl_Param_t, scalarParam) % 8 == 0 && sizeof(Vyl_Param_t) % 8 == 0,
                  "Vyl_Param_t: 8-byte aligned value union");

VYL_ASSERT_FIRST(Vyl_Scalar_t, dataType);
/* Values of every width start at the same byte, so dataType alone decides how many bytes are
   meaningful. */
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, int8Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, int16Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, int32Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, uint8Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, uint16Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, uint32Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, floatValue, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, bfloat16Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, bool8Value, 8);
VYL_ASSERT_UNION_AT(Vyl_Scalar_t, stringValue, 8);
/* The null pointer is never followed: sizeof does not evaluate its operand and only needs the
   member's type. */
VYL_STATIC_ASSERT(sizeof(((Vyl_Scalar_t*)0)->bfloat16Value) == 2, "bfloat16Value: 16 bits");

/* ---- tensors ---- */
VYL_ASSERT_FIRST(Vyl_Tensor_t, version);
VYL_STATIC_ASSERT(offsetof(Vyl_Tensor_t, v1) == offsetof(Vyl_Tensor_t, v2),
                  "Vyl_Tensor_t: v1 and v2 share the union");
/* A version-1 tensor therefore takes as much room as a version-2 one, and an array that mixes
   both, as graphExecute could be given, can be stepped through with one stride. */
VYL_STATIC_ASSERT(sizeof(Vyl_Tensor_t) >= offsetof(Vyl_Tensor_t, v2) + sizeof(Vyl_TensorV2_t),
                  "Vyl_Tensor_t: always as large as its version-2 form");
VYL_ASSERT_FIRST(Vyl_TensorV1_t, id);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, id, name);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, name, type);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, type, dataFormat);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, dataFormat, dataType);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, dataType, quantizeParams);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, quantizeParams, rank);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, rank, dimensions);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, dimensions, memType);
VYL_ASSERT_ORDER(Vyl_TensorV1_t, memType, clientBuf);
/* Version 2 begins with exactly the version-1 fields. */
#define VYL_ASSERT_V2_PREFIX(f)                                                 \
  VYL_STATIC_ASSERT(offsetof(Vyl_TensorV2_t, f) == offsetof(Vyl_TensorV1_t, f), \
                    "Vyl_TensorV2_t: " #f " as in version 1")
/* Equal offsets are required here, not merely equal order, so that fields common to both versions
   can be read through v1 whichever version the tensor has. */
VYL_ASSERT_V2_PREFIX(id);
VYL_ASSERT_V2_PREFIX(name);
VYL_ASSERT_V2_PREFIX(type);
VYL_ASSERT_V2_PREFIX(dataFormat);
VYL_ASSERT_V2_PREFIX(dataType);
VYL_ASSERT_V2_PREFIX(quantizeParams);
VYL_ASSERT_V2_PREFIX(rank);
VYL_ASSERT_V2_PREFIX(dimensions);
VYL_ASSERT_V2_PREFIX(memType);
VYL_ASSERT_V2_PREFIX(clientBuf);
/* The version-2 fields come after the last shared one; placing one earlier would break the prefix
   checks above. */
VYL_ASSERT_ORDER(Vyl_TensorV2_t, clientBuf, isDynamicDimensions);
VYL_ASSERT_ORDER(Vyl_TensorV2_t, isDynamicDimensions, sparseParams);
VYL_ASSERT_ORDER(Vyl_TensorV2_t, sparseParams, isProduced);
VYL_ASSERT_ORDER(Vyl_SparseParams_t, type, hybridCoo);
VYL_ASSERT_ORDER(Vyl_SparseLayoutHybridCoo_t, numSpecifiedElements, numSparseDimensions);
VYL_ASSERT_ORDER(Vyl_ClientBuffer_t, data, dataSize);

/* ---- quantization parameters ---- */
VYL_ASSERT_FIRST(Vyl_QuantizeParams_t, encodingDefinition);
/* Two words come before the union: encodingDefinition, then quantizationEncoding. */
VYL_ASSERT_ORDER(Vyl_QuantizeParams_t, encodingDefinition, quantizationEncoding);
VYL_ASSERT_ORDER(Vyl_QuantizeParams_t, quantizationEncoding, scaleOffsetEncoding);
/* Each of the other four forms is compared with scaleOffsetEncoding, so all five share one start. */
VYL_STATIC_ASSERT(offsetof(Vyl_QuantizeParams_t, scaleOffsetEncoding) ==
                          offsetof(Vyl_QuantizeParams_t, axisScaleOffsetEncoding) &&
                      offsetof(Vyl_QuantizeParams_t, scaleOffsetEncoding) ==
                          offsetof(Vyl_QuantizeParams_t, bwScaleOffsetEncoding) &&
                      offsetof(Vyl_QuantizeParams_t, scaleOffsetEncoding) ==
                          offsetof(Vyl_QuantizeParams_t, bwAxisScaleOffsetEncoding) &&
                      offsetof(Vyl_QuantizeParams_t, scaleOffsetEncoding) ==
                          offsetof(Vyl_QuantizeParams_t, bwAxisScaleOffsetMappedEncoding),
                  "Vyl_QuantizeParams_t: one encoding union");
VYL_ASSERT_ORDER(Vyl_ScaleOffset_t, scale, offset);
VYL_ASSERT_ORDER(Vyl_AxisScaleOffset_t, axis, numScaleOffsets);
VYL_ASSERT_ORDER(Vyl_AxisScaleOffset_t, numScaleOffsets, scaleOffset);
/* The bit width precedes the scale, so this record can't be read as a Vyl_ScaleOffset_t with a
   field added at the end. */
VYL_ASSERT_ORDER(Vyl_BwScaleOffset_t, bitwidth, scale);
VYL_ASSERT_ORDER(Vyl_BwScaleOffset_t, scale, offset);
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffset_t, bitwidth, axis);
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffset_t, axis, numElements);
/* Scales and offsets are two separate fields under one count here, whereas the axis form above has
   a single scaleOffset field. */
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffset_t, numElements, scales);
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffset_t, scales, offsets);
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffsetMapped_t, bitwidth, axis);
/* The mapping sits between axis and numElements, so the mapped and unmapped forms are not
   interchangeable even though they share the union. */
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffsetMapped_t, axis, mapping);
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffsetMapped_t, mapping, numElements);
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffsetMapped_t, numElements, scales);
VYL_ASSERT_ORDER(Vyl_BwAxisScaleOffsetMapped_t, scales, offsets);

/* ---- device platform information ---- */
VYL_ASSERT_FIRST(VylDevice_PlatformInfo_t, version);
/* The version word and union repeat at each level, for the platform, the hardware device and the
   core, so each record's version is separate from that of its container. */
VYL_ASSERT_UNION_AT(VylDevice_PlatformInfo_t, v1, sizeof(void*));
VYL_ASSERT_ORDER(VylDevice_PlatformInfoV1_t, numHwDevices, hwDevices);
VYL_ASSERT_FIRST(VylDevice_HardwareDeviceInfo_t, version);
VYL_ASSERT_UNION_AT(VylDevice_HardwareDeviceInfo_t, v1, sizeof(void*));
VYL_ASSERT_ORDER(VylDevice_HardwareDeviceInfoV1_t, deviceId, deviceType);
VYL_ASSERT_ORDER(VylDevice_HardwareDeviceInfoV1_t, deviceType, numCores);
VYL_ASSERT_ORDER(VylDevice_HardwareDeviceInfoV1_t, numCores, cores);
/* The extension comes after the fixed fields, here and in the core record. */
VYL_ASSERT_ORDER(VylDevice_HardwareDeviceInfoV1_t, cores, deviceInfoExtension);
VYL_ASSERT_FIRST(VylDevice_CoreInfo_t, version);
VYL_ASSERT_UNION_AT(VylDevice_CoreInfo_t, v1, sizeof(void*));
VYL_ASSERT_ORDER(VylDevice_CoreInfoV1_t, coreId, coreType);
VYL_ASSERT_ORDER(VylDevice_CoreInfoV1_t, coreType, coreInfoExtension);

/* ---- records of the graph list slots ---- */
VYL_ASSERT_FIRST(Vyl_VersionedRecord_t, version);

#endif /* VYL_TESTS_HEADERS_LAYOUT_ASSERTS_H */
