/*
 * Turns one quantization parameter record into C declarations. The encoding is checked first; one
 * branch per encoding then writes the arrays and sub-structures it needs and composes the
 * initializer of the union member, and the final struct line takes in that text. Whatever a line
 * refers to by name is written ahead of it, so the generated program declares each object before
 * its use. Names and partial texts live in a scratch pool local to the call, and references into
 * it are held while further strings are drawn.
 */
#include "recorders/quantize_printer.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/recorder_pattern.h"
#include "recorders/scratch_strings.h"

namespace dolvan {
namespace {

// Encodings the printer can write. The numbers 4 to 7 lie between accepted ones but are refused.
constexpr std::int32_t kScaleOffset = 0;
constexpr std::int32_t kAxisScaleOffset = 1;
constexpr std::int32_t kBwScaleOffset = 2;
constexpr std::int32_t kBwAxisScaleOffset = 3;
constexpr std::int32_t kBwAxisScaleOffsetMapped = 8;
constexpr std::int32_t kUndefined = 0x7FFFFFFF;

// Keep this list in step with writeEncoding: its default branch prints the undefined encoding, so
// a value accepted here without a case there would come out as {0.0, 0}.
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
// with a non-zero count writes nothing. `field` receives the text that stands for the array in
// its struct: its name ("<owner><role>", claimed), or NULL when no line was written (and no name
// drawn).
template <typename Element>
void writeCountedArray(CodeWriter& writer, std::string& field, const char* type,
                       const std::string& owner, std::string_view role, const Element* elements,
                       std::uint32_t count) {
  // Tested before the pointer, so an empty array still gets a name: owner "t_bwAxisScaleOffset"
  // with role "_scales" and count 0 declares an array without elements, and the struct refers to
  // it by name.
  if (count == 0) {
    claimComposed(field, owner, role);
    writer.writeArrayInit(type, field, std::initializer_list<std::string_view>{});
    return;
  }
  if (elements == nullptr) {
    field = "NULL";
    return;
  }
  // The claim may change the name, so it has to come before the declaration; the caller then puts
  // the same `field` into its struct line.
  claimComposed(field, owner, role);
  writer.writeArrayInit(type, field, elements, count);
}

// {<scale>, <offset>}
void appendScaleOffset(std::string& out, float scale, std::int32_t offset) {
  // Appends without clearing, because callers put a prefix or earlier pairs in front.
  out += '{';
  appendFloat(out, scale);
  out += ", ";
  appendDecimal(out, offset);
  out += '}';
}

// Each of the encodings below writes its lines and composes the union text of the final line
// into `unionText`, drawing its names and texts from `scratch`.

void writeAxisScaleOffset(const Vyl_AxisScaleOffset_t& axis, const std::string& q,
                          CodeWriter& writer, ScratchStrings& scratch, std::string& unionText) {
  std::string& pairsText = scratch.next();
  // With a count of 0 the loop body does not run, so a NULL pointer can take this branch without
  // being read.
  if (axis.numScaleOffsets == 0 || axis.scaleOffset != nullptr) {
    claimComposed(pairsText, q, "_scaleOffsets");
    // Appended to from the start, which relies on next() handing out an empty string.
    std::string& pairs = scratch.next();  // the array's elements, joined
    for (std::uint32_t i = 0; i < axis.numScaleOffsets; ++i) {
      if (i != 0) pairs += ", ";
      appendScaleOffset(pairs, axis.scaleOffset[i].scale, axis.scaleOffset[i].offset);
    }
    // The joined text is passed as a single element: two pairs arrive as the one string "{a, b},
    // {c, d}".
    writer.writeArrayInit("Vyl_ScaleOffset_t", pairsText, {std::string_view(pairs)});
  } else {
    pairsText = "NULL";
  }
  // The struct line repeats numScaleOffsets as given, even when the pairs text is NULL.
  const std::string& structName = claimComposed(scratch.next(), q, "_axisScaleOffset");
  writer.writeStructInit("Vyl_AxisScaleOffset_t", structName, axis.axis, axis.numScaleOffsets,
                         pairsText);
  unionText = ".axisScaleOffsetEncoding = ";
  unionText += structName;
}

void writeBwAxisScaleOffset(const Vyl_BwAxisScaleOffset_t& bw, const std::string& q,
                            CodeWriter& writer, ScratchStrings& scratch, std::string& unionText) {
  // Claimed before the arrays although its line is written after them: their names build on the
  // final struct name, so if "t_bwAxisScaleOffset" is replaced, "_scales" and "_offsets" follow
  // the replacement.
  const std::string& structName = claimComposed(scratch.next(), q, "_bwAxisScaleOffset");
  std::string& scales = scratch.next();
  writeCountedArray(writer, scales, "float", structName, "_scales", bw.scales, bw.numElements);
  std::string& offsets = scratch.next();
  writeCountedArray(writer, offsets, "int32_t", structName, "_offsets", bw.offsets, bw.numElements);
  writer.writeStructInit("Vyl_BwAxisScaleOffset_t", structName, bw.bitwidth, bw.axis,
                         bw.numElements, scales, offsets);
  unionText = ".bwAxisScaleOffsetEncoding = ";
  unionText += structName;
}

void writeBwAxisScaleOffsetMapped(const Vyl_BwAxisScaleOffsetMapped_t* mapped, const std::string& q,
                                  CodeWriter& writer, ScratchStrings& scratch,
                                  std::string& unionText) {
  // No structure to describe: no line is written and no name drawn, yet the parameters are still
  // printed with their encoding.
  if (mapped == nullptr) {
    unionText = ".bwAxisScaleOffsetMappedEncoding = NULL";
    return;
  }
  const std::string& m = claimComposed(scratch.next(), q, "_bwAxisScaleOffsetMapped");
  std::string& scales = scratch.next();
  writeCountedArray(writer, scales, "float", m, "_scales", mapped->scales, mapped->numElements);
  // The offsets are judged by their pointer alone: NULL leaves the line out whatever the count.
  std::string& offsets = scratch.next();
  // With numElements 0 and both pointers NULL, the scales become a named empty array while the
  // offsets become NULL.
  if (mapped->offsets != nullptr) {
    claimComposed(offsets, m, "_offsets");
    writer.writeArrayInit("int32_t", offsets, mapped->offsets, mapped->numElements);
  } else {
    offsets = "NULL";
  }
  writer.writeStructInit(
      "Vyl_BwAxisScaleOffsetMapped_t", m, mapped->bitwidth, mapped->axis,
      EnumCastField{"Vyl_QuantizationEncodingMapping_t", std::int32_t{mapped->mapping}},
      mapped->numElements, scales, offsets);
  // This union member is a pointer, hence the address; the other per-axis encodings put the struct
  // in by value.
  unionText = ".bwAxisScaleOffsetMappedEncoding = &";
  unionText += m;
}

void writeEncoding(const Vyl_QuantizeParams_t& params, const std::string& q, CodeWriter& writer,
                   ScratchStrings& scratch, std::string& unionText) {
  switch (params.quantizationEncoding) {
    case kScaleOffset:
      unionText = ".scaleOffsetEncoding = ";
      appendScaleOffset(unionText, params.scaleOffsetEncoding.scale,
                        params.scaleOffsetEncoding.offset);
      return;
    case kAxisScaleOffset:
      writeAxisScaleOffset(params.axisScaleOffsetEncoding, q, writer, scratch, unionText);
      return;
    case kBwScaleOffset: {
      // The braces are filled by position, so bit width, scale and offset must keep this order.
      const Vyl_BwScaleOffset_t& bw = params.bwScaleOffsetEncoding;
      unionText = ".bwScaleOffsetEncoding = {";
      appendDecimal(unionText, bw.bitwidth);
      unionText += ", ";
      appendFloat(unionText, bw.scale);
      unionText += ", ";
      appendDecimal(unionText, bw.offset);
      unionText += '}';
      return;
    }
    case kBwAxisScaleOffset:
      writeBwAxisScaleOffset(params.bwAxisScaleOffsetEncoding, q, writer, scratch, unionText);
      return;
    case kBwAxisScaleOffsetMapped:
      writeBwAxisScaleOffsetMapped(params.bwAxisScaleOffsetMappedEncoding, q, writer, scratch,
                                   unionText);
      return;
    default:
      // The undefined encoding: the union is not read.
      unionText = ".scaleOffsetEncoding = {0.0, 0}";
      return;
  }
}

}  // namespace

// A refused encoding returns before the writer is touched, so the caller's block holds no partial
// text from this call.
Vyl_ErrorHandle_t printQuantizeParams(const Vyl_QuantizeParams_t& params, const std::string& q,
                                      CodeWriter& writer) {
  const std::int32_t encoding = params.quantizationEncoding;
  if (!isSupportedEncoding(encoding)) {
    DOLVAN_LOG_ERROR("Unsupported quantization encoding: %d.\n", static_cast<int>(encoding));
    return VYL_COMMON_ERROR_NOT_SUPPORTED;
  }
  ScratchStrings scratch;
  std::string& unionText = scratch.next();
  // Has to run before the final struct line: it writes the declarations that line refers to and
  // fills `unionText`.
  writeEncoding(params, q, writer, scratch, unionText);
  // The definition is not checked against a list; its number is printed under a cast whatever it
  // is.
  writer.writeStructInit("Vyl_QuantizeParams_t", q,
                         EnumCastField{"Vyl_Definition_t", std::int32_t{params.encodingDefinition}},
                         EnumCastField{"Vyl_QuantizationEncoding_t", encoding}, unionText);
  return 0;
}

}  // namespace dolvan
