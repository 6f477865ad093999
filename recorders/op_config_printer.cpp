/*
 * Turns one op config into the C statements that rebuild it in the generated program, leaves
 * first: each scalar or tensor variable is declared before the param or array that names it, and
 * the op's own struct comes last. Parameters go through printParam and both tensor sides through
 * printTensorList, and both reach printTensor with the same graph. All of them write into the
 * caller's block. A non-zero result stops the printing at once and leaves the statements written
 * so far in that block, so a caller has to drop the block instead of committing it, as
 * recordGraphAddNode does.
 */
#include "recorders/op_config_printer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/scratch_strings.h"
#include "recorders/tensor_printer.h"

namespace dolvan {
namespace {

// Returned for a scalar data type or a param type that cannot be printed; a tensor's failure keeps
// the code printTensor gave.
constexpr Vyl_ErrorHandle_t kInvalidParam = 4004;

// "0x" and four upper-case hexadecimal digits.
void appendHex16(std::string& out, std::uint16_t bits) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "0x";
  // Takes the highest four bits first and keeps leading zeros: 0x3F80 gives 3, F, 8, 0 at shifts
  // 12, 8, 4 and 0.
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(bits >> shift) & 0xF];
}

// The designated value of a scalar (".uint32Value = 2") as its designator (".uint32Value = ") and
// its value text ("2"), or false for a data type outside the scalar table. The designators are
// fixed text and the values of numbers are short, so the two make no string on the heap.
bool scalarValueText(const Vyl_Scalar_t& scalar, std::string_view& designator, std::string& value) {
  // The numeric cases append to `value`, so it has to arrive empty. An unlisted type leaves both
  // outputs untouched.
  switch (scalar.dataType) {
    case 0x0008:
      designator = ".int8Value = ";
      appendDecimal(value, int{scalar.int8Value});
      return true;
    case 0x0016:
      designator = ".int16Value = ";
      appendDecimal(value, int{scalar.int16Value});
      return true;
    case 0x0032:
      designator = ".int32Value = ";
      appendDecimal(value, scalar.int32Value);
      return true;
    case 0x0108:
      designator = ".uint8Value = ";
      appendDecimal(value, unsigned{scalar.uint8Value});
      return true;
    case 0x0116:
      designator = ".uint16Value = ";
      appendDecimal(value, unsigned{scalar.uint16Value});
      return true;
    case 0x0132:
      designator = ".uint32Value = ";
      appendDecimal(value, scalar.uint32Value);
      return true;
    case 0x0216:  // carried as a 32-bit float, like 0x0232
    case 0x0232:
      designator = ".floatValue = ";
      appendFloat(value, scalar.floatValue);
      return true;
    case 0x0226:
      // The member holds the bit pattern: write the bits, and the value for the reader.
      designator = ".bfloat16Value = ";
      // The bits must be the initializer: 0x3F80 is one in bfloat16, while a plain 1 would store
      // the bit pattern 0x0001. The readable value can therefore only stand in a comment.
      appendHex16(value, scalar.bfloat16Value);
      value += " /* ";
      appendBfloat16(value, scalar.bfloat16Value);
      value += " */";
      return true;
    case 0x0508:
      designator = ".bool8Value = ";
      appendDecimal(value, unsigned{scalar.bool8Value});
      return true;
    case 0x0608:
      designator = ".stringValue = ";
      value = toCStringLiteralOrNull(scalar.stringValue);
      return true;
    default:
      return false;
  }
}

// Prints `count` tensors as "<opVar><infix><i>" ("_input_"), each followed by an empty line, then
// the array "<arrayName>"; a NULL pointer gives a NULL declaration instead.
Vyl_ErrorHandle_t printTensorList(const Vyl_Tensor_t* tensors, std::uint32_t count,
                                  const std::string& opVar, std::string_view infix,
                                  const std::string& arrayName, RecordingBlock& block,
                                  const DolvanGraph* graph) {
  CodeWriter& writer = block.writer();
  // The array variable is declared even without tensors, because the op's struct names it in
  // either case; `count` is not looked at here.
  if (tensors == nullptr) {
    writer.writeNullDeclaration("Vyl_Tensor_t*", arrayName);
    return 0;
  }
  ScratchStrings scratch;
  // Held by reference while the loop draws more scratch strings, so next() must not move a string
  // it has already handed out.
  std::string& names = scratch.next();  // the array's elements, joined
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string& name = claimNumbered(scratch.next(), opVar, infix, i);
    const Vyl_ErrorHandle_t result = printTensor(tensors[i], name, block, "fp", graph);
    if (result != 0) return result;
    writer.writeBlankLine();
    // Joins the name that was really claimed, which may differ from the plain "<opVar><infix><i>"
    // when another declaration holds that one. With a count of 0 the list stays empty and so does
    // the array.
    appendListItem(names, name);
  }
  writer.writeArrayInit("Vyl_Tensor_t", arrayName, {std::string_view(names)});
  return 0;
}

}  // namespace

Vyl_ErrorHandle_t printParam(const Vyl_Param_t& param, const std::string& pn, RecordingBlock& block,
                             const DolvanGraph* graph) {
  // Declared at function level because valueName points into it until the final struct is written.
  ScratchStrings scratch;
  std::string_view valueDesignator;
  const std::string* valueName = nullptr;  // the scalar's or the tensor's variable
  if (param.paramType == VYL_PARAMTYPE_SCALAR) {
    std::string_view scalarDesignator;
    std::string scalarValue;
    // Checked before a name is claimed, so a refused scalar neither takes "<pn>_scalar" nor writes
    // a line.
    if (!scalarValueText(param.scalarParam, scalarDesignator, scalarValue)) {
      DOLVAN_LOG_ERROR("Invalid Vyl_DataType_t provided: %ld",
                       static_cast<long>(static_cast<std::int32_t>(param.scalarParam.dataType)));
      return kInvalidParam;
    }
    valueName = &claimComposed(scratch.next(), pn, "_scalar");
    block.writer().writeStructInit(
        "Vyl_Scalar_t", *valueName,
        EnumCastField{"Vyl_DataType_t", static_cast<std::int32_t>(param.scalarParam.dataType)},
        PrefixedField{scalarDesignator, scalarValue});
    valueDesignator = ".scalarParam = ";
  } else if (param.paramType == VYL_PARAMTYPE_TENSOR) {
    valueName = &claimComposed(scratch.next(), pn, "_tensor");
    const Vyl_ErrorHandle_t result = printTensor(param.tensorParam, *valueName, block, "fp", graph);
    if (result != 0) return result;
    valueDesignator = ".tensorParam = ";
  } else {
    DOLVAN_LOG_ERROR("Invalid Vyl_ParamType_t provided: %ld\n",
                     static_cast<long>(static_cast<std::int32_t>(param.paramType)));
    return kInvalidParam;
  }
  // The value variable is declared by now, so the param can be initialised from it, for example
  // with `.scalarParam = <pn>_scalar`.
  block.writer().writeStructInit(
      "Vyl_Param_t", pn,
      EnumCastField{"Vyl_ParamType_t", static_cast<std::int32_t>(param.paramType)},
      LiteralOrNullField(param.name), PrefixedField{valueDesignator, *valueName});
  return 0;
}

Vyl_ErrorHandle_t printOpConfig(const Vyl_OpConfig_t& op, const std::string& opVar,
                                RecordingBlock& block, const DolvanGraph* graph) {
  CodeWriter& writer = block.writer();
  // Guards each read of op.v1. For another version the three arrays are declared as NULL, and the
  // call is refused only after that.
  const bool v1 = op.version == VYL_OPCONFIG_VERSION_1;
  const NameFamilyScope family(opVar);  // every name below is "<opVar>_<role>"
  ScratchStrings scratch;

  const std::string& paramsName = claimComposed(scratch.next(), opVar, "_params");
  if (v1 && op.v1.params != nullptr) {
    // A separate scratch for the parameters' names, which are done with at the end of this branch;
    // paramsName comes from the outer one because the v1 struct still needs it.
    ScratchStrings paramScratch;
    std::string& names = paramScratch.next();  // the array's elements, joined
    for (std::uint32_t i = 0; i < op.v1.numOfParams; ++i) {
      const std::string& name = claimNumbered(paramScratch.next(), opVar, "_param_", i);
      const Vyl_ErrorHandle_t result = printParam(op.v1.params[i], name, block, graph);
      if (result != 0) return result;
      writer.writeBlankLine();
      appendListItem(names, name);
    }
    writer.writeArrayInit("Vyl_Param_t", paramsName, {std::string_view(names)});
  } else {
    writer.writeNullDeclaration("Vyl_Param_t*", paramsName);
  }

  const std::string& inputsName = claimComposed(scratch.next(), opVar, "_inputs");
  const std::string& outputsName = claimComposed(scratch.next(), opVar, "_outputs");
  Vyl_ErrorHandle_t result =
      printTensorList(v1 ? op.v1.inputTensors : nullptr, v1 ? op.v1.numOfInputs : 0, opVar,
                      "_input_", inputsName, block, graph);
  if (result != 0) return result;
  result = printTensorList(v1 ? op.v1.outputTensors : nullptr, v1 ? op.v1.numOfOutputs : 0, opVar,
                           "_output_", outputsName, block, graph);
  if (result != 0) return result;

  if (!v1) {
    DOLVAN_LOG_ERROR("Unsupported opconfig version: %d.\n", static_cast<int>(op.version));
    return VYL_COMMON_ERROR_NOT_SUPPORTED;
  }
  const std::string& v1Name = claimComposed(scratch.next(), opVar, "_v1");
  // Counts are written as the host gave them, even beside a NULL array: three inputs with a NULL
  // pointer print 3 and the name of a NULL variable. The array names are the claimed ones, not
  // recomputed from opVar.
  writer.writeStructInit("Vyl_OpConfigV1_t", v1Name, LiteralOrNullField(op.v1.name),
                         LiteralOrNullField(op.v1.packageName), LiteralOrNullField(op.v1.typeName),
                         std::uint32_t{op.v1.numOfParams}, paramsName,
                         std::uint32_t{op.v1.numOfInputs}, inputsName,
                         std::uint32_t{op.v1.numOfOutputs}, outputsName);
  // Uses opVar exactly as passed, without a claim here, since recordGraphAddNode puts the same
  // name in its call line. The version can be fixed text because other versions have returned
  // above.
  writer.writeStructInit("Vyl_OpConfig_t", opVar, "(Vyl_OpConfigVersion_t)1",
                         PrefixedField{".v1 = ", v1Name});
  return 0;
}

}  // namespace dolvan
