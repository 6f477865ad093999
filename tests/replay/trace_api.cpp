/*
 * Flattens nested API records into one trace line. An op config leads to its parameters and
 * tensors, a parameter to a scalar or a tensor, and a tensor to its quantization parameters. Where
 * a tag selects a union member, the tag is written first and decides what is read, so an unknown
 * tag leaves a short record. Each appender closes the records it opens before it returns, which
 * lets its caller go on at its own nesting level. The order of the calls is the order of the text,
 * so moving a field changes the trace.
 */
#include "tests/replay/trace_api.h"

#include <cstdio>

namespace dolvan_replay {
namespace {

void appendFloats(TraceLine& line, std::string_view name, const float* values, std::uint32_t n) {
  // Items get an empty name, so a list holds bare values: 0.5 and 1 under "scales" give
  // scales=[0.5, 1].
  appendArray(line, name, values, n, [](TraceLine& l, float v) { l.f32("", v); });
}

void appendInts(TraceLine& line, std::string_view name, const std::int32_t* values,
                std::uint32_t n) {
  appendArray(line, name, values, n, [](TraceLine& l, std::int32_t v) { l.i32("", v); });
}

// A template because the arrays differ in element type; each item is converted to 32 bits so that
// it prints as a number and not as a character.
template <typename T>
void appendUnsigned(TraceLine& line, std::string_view name, const T* values, std::uint32_t n) {
  appendArray(line, name, values, n, [](TraceLine& l, T v) { l.u32("", v); });
}

// The fields that both tensor versions share, in their order.
template <typename Description>
void appendCommonFields(TraceLine& line, const Description& d) {
  // A template lets the two version structs, which are separate types, share this code; a field
  // added here must exist in both.
  line.u32("id", d.id)
      .str("name", d.name)
      .i32("type", d.type)
      .u32("dataFormat", d.dataFormat)
      .i32("dataType", static_cast<std::int32_t>(d.dataType));
  appendQuantizeParams(line, "quantizeParams", d.quantizeParams);
  line.u32("rank", d.rank);
  // The rank is the array's length, so it must match what the pointer refers to. Null dimensions
  // with rank 4 give rank=4, dimensions=NULL.
  appendUnsigned(line, "dimensions", d.dimensions, d.rank);
  // The size is also written on its own because bytes() drops it for null data: a size of 64
  // without a buffer gives data=NULL, dataSize=64.
  line.i32("memType", d.memType)
      .beginRecord("clientBuf")
      .bytes("data", d.clientBuf.data, d.clientBuf.dataSize)
      .u32("dataSize", d.clientBuf.dataSize)
      .endRecord();
}

}  // namespace

void appendQuantizeParams(TraceLine& line, std::string_view name, const Vyl_QuantizeParams_t& q) {
  // Both tags are written before the switch, so an encoding without a case still shows up in the
  // comparison.
  line.beginRecord(name)
      .i32("definition", q.encodingDefinition)
      .i32("encoding", q.quantizationEncoding);
  switch (q.quantizationEncoding) {
    case VYL_QUANTIZATION_ENCODING_SCALE_OFFSET:
      line.beginRecord("scaleOffset")
          .f32("scale", q.scaleOffsetEncoding.scale)
          .i32("offset", q.scaleOffsetEncoding.offset)
          .endRecord();
      break;
    case VYL_QUANTIZATION_ENCODING_AXIS_SCALE_OFFSET: {
      const Vyl_AxisScaleOffset_t& a = q.axisScaleOffsetEncoding;
      line.beginRecord("axisScaleOffset").i32("axis", a.axis).u32("count", a.numScaleOffsets);
      // Each pair becomes an unnamed record, so two pairs give scaleOffsets=[{scale=0.5,
      // offset=0}, {scale=0.25, offset=-1}].
      appendArray(line, "scaleOffsets", a.scaleOffset, a.numScaleOffsets,
                  [](TraceLine& l, const Vyl_ScaleOffset_t& so) {
                    l.beginRecord("").f32("scale", so.scale).i32("offset", so.offset).endRecord();
                  });
      line.endRecord();
      break;
    }
    case VYL_QUANTIZATION_ENCODING_BW_SCALE_OFFSET:
      line.beginRecord("bwScaleOffset")
          .u32("bitwidth", q.bwScaleOffsetEncoding.bitwidth)
          .f32("scale", q.bwScaleOffsetEncoding.scale)
          .i32("offset", q.bwScaleOffsetEncoding.offset)
          .endRecord();
      break;
    case VYL_QUANTIZATION_ENCODING_BW_AXIS_SCALE_OFFSET: {
      const Vyl_BwAxisScaleOffset_t& b = q.bwAxisScaleOffsetEncoding;
      line.beginRecord("bwAxisScaleOffset")
          .u32("bitwidth", b.bitwidth)
          .i32("axis", b.axis)
          .u32("count", b.numElements);
      // Scales and offsets are parallel arrays here, not pairs, so each is its own list and either
      // can be NULL alone. The one count bounds both.
      appendFloats(line, "scales", b.scales, b.numElements);
      appendInts(line, "offsets", b.offsets, b.numElements);
      line.endRecord();
      break;
    }
    case VYL_QUANTIZATION_ENCODING_BW_AXIS_SCALE_OFFSET_MAPPED: {
      // The union holds this encoding by pointer, so it is checked before its fields are read. The
      // break leaves only the switch, and the outer record is still closed below.
      const Vyl_BwAxisScaleOffsetMapped_t* m = q.bwAxisScaleOffsetMappedEncoding;
      if (m == nullptr) {
        line.raw("bwAxisScaleOffsetMapped", "NULL");
        break;
      }
      line.beginRecord("bwAxisScaleOffsetMapped")
          .u32("bitwidth", m->bitwidth)
          .i32("axis", m->axis)
          .i32("mapping", m->mapping)
          .u32("count", m->numElements);
      appendFloats(line, "scales", m->scales, m->numElements);
      appendInts(line, "offsets", m->offsets, m->numElements);
      line.endRecord();
      break;
    }
    default:
      break;  // undefined or unknown: the union is not read
  }
  // Closes the outer record for every case. A case that left its own record open would have that
  // one closed here instead.
  line.endRecord();
}

void appendTensor(TraceLine& line, std::string_view name, const Vyl_Tensor_t* tensor) {
  if (tensor == nullptr) {
    line.raw(name, "NULL");
    return;
  }
  // The version selects v1 or v2 of the union; with any other value, such as 7, the record is just
  // {version=7}.
  line.beginRecord(name).u32("version", tensor->version);
  if (tensor->version == VYL_TENSOR_VERSION_1) {
    appendCommonFields(line, tensor->v1);
  } else if (tensor->version == VYL_TENSOR_VERSION_2) {
    const Vyl_TensorV2_t& v2 = tensor->v2;
    appendCommonFields(line, v2);
    // Holds one flag per dimension, so the rank bounds this array too.
    appendUnsigned(line, "isDynamicDimensions", v2.isDynamicDimensions, v2.rank);
    line.beginRecord("sparseParams")
        .i32("type", v2.sparseParams.type)
        .u32("numSpecifiedElements", v2.sparseParams.hybridCoo.numSpecifiedElements)
        .u32("numSparseDimensions", v2.sparseParams.hybridCoo.numSparseDimensions)
        .endRecord()
        .u32("isProduced", v2.isProduced);
  }
  line.endRecord();
}

}  // namespace dolvan_replay

namespace dolvan_replay {

// Exactly one value member is read, the one that the data type selects. The 8-bit and 16-bit
// integers widen without loss, so an int8 of -5 gives value=-5.
void appendScalar(TraceLine& line, std::string_view name, const Vyl_Scalar_t& scalar) {
  line.beginRecord(name).u32("dataType", scalar.dataType);
  switch (scalar.dataType) {
    case VYL_DATATYPE_INT_8:
      line.i32("value", scalar.int8Value);
      break;
    case VYL_DATATYPE_INT_16:
      line.i32("value", scalar.int16Value);
      break;
    case VYL_DATATYPE_INT_32:
      line.i32("value", scalar.int32Value);
      break;
    case VYL_DATATYPE_INT_64:
      line.i64("value", scalar.int64Value);
      break;
    case VYL_DATATYPE_UINT_8:
      line.u32("value", scalar.uint8Value);
      break;
    case VYL_DATATYPE_UINT_16:
      line.u32("value", scalar.uint16Value);
      break;
    case VYL_DATATYPE_UINT_32:
      line.u32("value", scalar.uint32Value);
      break;
    case VYL_DATATYPE_UINT_64:
      line.u64("value", scalar.uint64Value);
      break;
    case VYL_DATATYPE_FLOAT_16:
    case VYL_DATATYPE_FLOAT_32:
      line.f32("value", scalar.floatValue);
      break;
    case VYL_DATATYPE_FLOAT_64: {
      char text[32];
      // Seventeen significant digits read back as the same double, which f32() would narrow: 0.1
      // gives 0.10000000000000001. The longest result is 24 characters, so it fits the buffer.
      std::snprintf(text, sizeof text, "%.17g", scalar.doubleValue);
      line.raw("value", text);
      break;
    }
    case VYL_DATATYPE_BFLOAT_16:
      // Written as its bits, so 1.0, which is 0x3F80, gives value=16256.
      line.u32("value", scalar.bfloat16Value);
      break;
    case VYL_DATATYPE_BOOL_8:
      line.u32("value", scalar.bool8Value);
      break;
    case VYL_DATATYPE_STRING:
      line.str("value", scalar.stringValue);
      break;
    default:
      break;  // outside the scalar table: the union is not read
  }
  line.endRecord();
}

void appendParam(TraceLine& line, std::string_view name, const Vyl_Param_t& param) {
  line.beginRecord(name).u32("paramType", param.paramType).str("name", param.name);
  if (param.paramType == VYL_PARAMTYPE_SCALAR) {
    appendScalar(line, "scalar", param.scalarParam);
  } else if (param.paramType == VYL_PARAMTYPE_TENSOR) {
    // The tensor is embedded in the parameter, so its address is never null and the NULL form does
    // not occur here.
    appendTensor(line, "tensor", &param.tensorParam);
  }
  line.endRecord();
}

void appendTensorArray(TraceLine& line, std::string_view name, const Vyl_Tensor_t* tensors,
                       std::uint32_t count) {
  // The lambda adapts an array item, passed by reference, to appendTensor, which takes a pointer.
  appendArray(line, name, tensors, count,
              [](TraceLine& l, const Vyl_Tensor_t& tensor) { appendTensor(l, "", &tensor); });
}

void appendOpConfig(TraceLine& line, std::string_view name, const Vyl_OpConfig_t& op) {
  line.beginRecord(name).u32("version", op.version);
  if (op.version == VYL_OPCONFIG_VERSION_1) {
    const Vyl_OpConfigV1_t& v1 = op.v1;
    line.str("name", v1.name)
        .str("packageName", v1.packageName)
        .str("typeName", v1.typeName)
        .u32("numOfParams", v1.numOfParams);
    appendArray(line, "params", v1.params, v1.numOfParams,
                [](TraceLine& l, const Vyl_Param_t& param) { appendParam(l, "", param); });
    // Each count precedes its list, so a null array with count 3 (inputs=NULL) stays distinct from
    // an empty one (inputs=[]).
    line.u32("numOfInputs", v1.numOfInputs);
    appendTensorArray(line, "inputs", v1.inputTensors, v1.numOfInputs);
    line.u32("numOfOutputs", v1.numOfOutputs);
    appendTensorArray(line, "outputs", v1.outputTensors, v1.numOfOutputs);
  }
  line.endRecord();
}

namespace {

// Takes no name because appendNullTerminated passes only the line and the entry; list items are
// unnamed.
void appendBackendConfig(TraceLine& line, const VylBackend_Config_t& config) {
  line.beginRecord("").u32("option", config.option);
  switch (config.option) {
    case VYL_BACKEND_CONFIG_OPTION_CUSTOM:
      line.pointer("customConfig", config.customConfig);
      break;
    case VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING:
      line.beginRecord("errorConfig")
          .i32("reportingLevel", config.errorConfig.reportingLevel)
          .u32("value", config.errorConfig.value)
          .endRecord();
      break;
    case VYL_BACKEND_CONFIG_OPTION_PLATFORM:
      line.str("platformOption", config.platformOption);
      break;
    default:
      break;  // unknown option: the union is not read
  }
  line.endRecord();
}

}  // namespace

void appendBackendConfigs(TraceLine& line, std::string_view name,
                          const VylBackend_Config_t* const* configs) {
  // The null entry is the only end marker, so a list without it would be read past its end. A list
  // holding just that entry gives [], a null list NULL.
  appendNullTerminated(line, name, configs, appendBackendConfig);
}

}  // namespace dolvan_replay
