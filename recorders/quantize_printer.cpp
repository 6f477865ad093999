#include "recorders/quantize_printer.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {
namespace {

constexpr std::int32_t kScaleOffset = 0;
constexpr std::int32_t kAxisScaleOffset = 1;
constexpr std::int32_t kBwScaleOffset = 2;
constexpr std::int32_t kBwAxisScaleOffset = 3;
constexpr std::int32_t kBwAxisScaleOffsetMapped = 8;
constexpr std::int32_t kUndefined = 0x7FFFFFFF;

bool isSupportedEncoding(std::int32_t encoding) {
  switch (encoding) {
    case kScaleOffset:
    case kAxisScaleOffset:
    case kBwScaleOffset:
    case kBwAxisScaleOffset:
    case kBwAxisScaleOffsetMapped:
    case kUndefined:
      return true;
    default:
      return false;
  }
}

// The shared array rule: a count of 0 writes an empty array (whatever the pointer), a NULL pointer
// with a non-zero count writes nothing. Returns the text that stands for the array in its struct:
// its name (`candidate`, claimed), or NULL when no line was written (and no name drawn).
template <typename Element>
std::string writeCountedArray(CodeWriter& writer, const char* type, const std::string& candidate,
                              const Element* elements, std::uint32_t count) {
  if (count == 0) {
    const std::string name = claimName(candidate);
    writer.writeArrayInit(type, name, std::vector<std::string>{});
    return name;
  }
  if (elements == nullptr) return "NULL";
  const std::string name = claimName(candidate);
  writer.writeArrayInit(type, name, elements, count);
  return name;
}

// {<scale>, <offset>}
void appendScaleOffset(std::string& out, float scale, std::int32_t offset) {
  out += '{';
  appendFloat(out, scale);
  out += ", ";
  appendDecimal(out, offset);
  out += '}';
}

std::string writeAxisScaleOffset(const Vyl_AxisScaleOffset_t& axis, const std::string& q,
                                 CodeWriter& writer) {
  std::string pairsText = "NULL";
  if (axis.numScaleOffsets == 0 || axis.scaleOffset != nullptr) {
    const std::string pairsName = claimName(q + "_scaleOffsets");
    std::vector<std::string> pairs;
    pairs.reserve(axis.numScaleOffsets);
    for (std::uint32_t i = 0; i < axis.numScaleOffsets; ++i) {
      std::string pair;
      appendScaleOffset(pair, axis.scaleOffset[i].scale, axis.scaleOffset[i].offset);
      pairs.push_back(std::move(pair));
    }
    writer.writeArrayInit("Vyl_ScaleOffset_t", pairsName, pairs);
    pairsText = pairsName;
  }
  const std::string structName = claimName(q + "_axisScaleOffset");
  writer.writeStructInit("Vyl_AxisScaleOffset_t", structName,
                         {axis.axis, axis.numScaleOffsets, pairsText});
  return ".axisScaleOffsetEncoding = " + structName;
}

std::string writeBwAxisScaleOffset(const Vyl_BwAxisScaleOffset_t& bw, const std::string& q,
                                   CodeWriter& writer) {
  const std::string structName = claimName(q + "_bwAxisScaleOffset");
  const std::string scales =
      writeCountedArray(writer, "float", structName + "_scales", bw.scales, bw.numElements);
  const std::string offsets =
      writeCountedArray(writer, "int32_t", structName + "_offsets", bw.offsets, bw.numElements);
  writer.writeStructInit("Vyl_BwAxisScaleOffset_t", structName,
                         {bw.bitwidth, bw.axis, bw.numElements, scales, offsets});
  return ".bwAxisScaleOffsetEncoding = " + structName;
}

std::string writeBwAxisScaleOffsetMapped(const Vyl_BwAxisScaleOffsetMapped_t* mapped,
                                         const std::string& q, CodeWriter& writer) {
  if (mapped == nullptr) return ".bwAxisScaleOffsetMappedEncoding = NULL";
  const std::string m = claimName(q + "_bwAxisScaleOffsetMapped");
  const std::string scales =
      writeCountedArray(writer, "float", m + "_scales", mapped->scales, mapped->numElements);
  // The offsets are judged by their pointer alone: NULL leaves the line out whatever the count.
  std::string offsets = "NULL";
  if (mapped->offsets != nullptr) {
    offsets = claimName(m + "_offsets");
    writer.writeArrayInit("int32_t", offsets, mapped->offsets, mapped->numElements);
  }
  writer.writeStructInit(
      "Vyl_BwAxisScaleOffsetMapped_t", m,
      {mapped->bitwidth, mapped->axis,
       StructField::enumCast("Vyl_QuantizationEncodingMapping_t", std::int32_t{mapped->mapping}),
       mapped->numElements, scales, offsets});
  return ".bwAxisScaleOffsetMappedEncoding = &" + m;
}

// Writes the lines the encoding needs and returns the union text of the final line.
std::string writeEncoding(const Vyl_QuantizeParams_t& params, const std::string& q,
                          CodeWriter& writer) {
  switch (params.quantizationEncoding) {
    case kScaleOffset: {
      std::string text = ".scaleOffsetEncoding = ";
      appendScaleOffset(text, params.scaleOffsetEncoding.scale, params.scaleOffsetEncoding.offset);
      return text;
    }
    case kAxisScaleOffset:
      return writeAxisScaleOffset(params.axisScaleOffsetEncoding, q, writer);
    case kBwScaleOffset: {
      const Vyl_BwScaleOffset_t& bw = params.bwScaleOffsetEncoding;
      std::string text = ".bwScaleOffsetEncoding = {";
      appendDecimal(text, bw.bitwidth);
      text += ", ";
      appendFloat(text, bw.scale);
      text += ", ";
      appendDecimal(text, bw.offset);
      text += '}';
      return text;
    }
    case kBwAxisScaleOffset:
      return writeBwAxisScaleOffset(params.bwAxisScaleOffsetEncoding, q, writer);
    case kBwAxisScaleOffsetMapped:
      return writeBwAxisScaleOffsetMapped(params.bwAxisScaleOffsetMappedEncoding, q, writer);
    default:
      // The undefined encoding: the union is not read.
      return ".scaleOffsetEncoding = {0.0, 0}";
  }
}

}  // namespace

Vyl_ErrorHandle_t printQuantizeParams(const Vyl_QuantizeParams_t& params, const std::string& q,
                                      CodeWriter& writer) {
  const std::int32_t encoding = params.quantizationEncoding;
  if (!isSupportedEncoding(encoding)) {
    DOLVAN_LOG_ERROR("Unsupported quantization encoding: %d.\n", static_cast<int>(encoding));
    return VYL_COMMON_ERROR_NOT_SUPPORTED;
  }
  const std::string unionText = writeEncoding(params, q, writer);
  writer.writeStructInit(
      "Vyl_QuantizeParams_t", q,
      {StructField::enumCast("Vyl_Definition_t", std::int32_t{params.encodingDefinition}),
       StructField::enumCast("Vyl_QuantizationEncoding_t", encoding), unionText});
  return 0;
}

}  // namespace dolvan
