// Trace appenders for the API records that cross the interface, shared by the test backend (what
// the replayed program passed) and the tests (what the host passed). Every field is followed
// through its pointers; data buffers become bytes(<length>:<checksum>), so a tensor's contents
// are compared without being printed. Add an appender here for each record a family traces.
#pragma once

#include <cstdint>
#include <string_view>

#include "VylInterface.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

// {definition, encoding[, <the encoding's member>]}: the union member that the encoding selects,
// with its arrays as lists; nothing of the union for the undefined or an unknown encoding (such a
// union is not read, so its bytes mean nothing).
void appendQuantizeParams(TraceLine& line, std::string_view name, const Vyl_QuantizeParams_t& q);

// The tensor, or NULL: {version, id, name, type, dataFormat, dataType, quantizeParams, rank,
// dimensions (list or NULL), memType, clientBuf={data=bytes(dataSize:checksum)|NULL, dataSize}}
// and, for version 2, isDynamicDimensions (list or NULL), sparseParams, isProduced. A version
// other than 1 and 2 gives the version alone. The id is compared as the number it is.
void appendTensor(TraceLine& line, std::string_view name, const Vyl_Tensor_t* tensor);

// The `count` tensors of an array as a list (appendTensor each), or NULL for a NULL array
// (whatever the count; nothing is read through it).
void appendTensorArray(TraceLine& line, std::string_view name, const Vyl_Tensor_t* tensors,
                       std::uint32_t count);

// The scalar: {dataType, value} with the value member that the data type selects (bfloat16 as its
// bit pattern); the data type alone for a type outside the scalar table.
void appendScalar(TraceLine& line, std::string_view name, const Vyl_Scalar_t& scalar);

// The parameter: {paramType, name, scalar=... | tensor=...}; the type and name alone for another
// parameter type.
void appendParam(TraceLine& line, std::string_view name, const Vyl_Param_t& param);

// The op config: {version, name, packageName, typeName, params=[...], inputs=[...],
// outputs=[...]} (each list NULL when its pointer is; the counts as given); the version alone for
// a version other than 1.
void appendOpConfig(TraceLine& line, std::string_view name, const Vyl_OpConfig_t& op);

// A NULL-terminated backend configuration list, or NULL: [{option, customConfig=set|NULL} |
// {option, errorConfig={reportingLevel, value}} | {option, platformOption="..."|NULL}, ...];
// an unknown option gives the option alone.
void appendBackendConfigs(TraceLine& line, std::string_view name,
                          const VylBackend_Config_t* const* configs);

}  // namespace dolvan_replay
