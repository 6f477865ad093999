#include "recorders/tensor_printer.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/prepared_node.h"
#include "recorders/quantize_printer.h"
#include "recorders/scratch_strings.h"

namespace dolvan {
namespace {

constexpr Vyl_ErrorHandle_t kInvalidDataType = 7999;
constexpr Vyl_ErrorHandle_t kMemHandleNotSupported = 6004;
constexpr Vyl_ErrorHandle_t kUnknownKind = 7999;

constexpr char kFourBitComment[] =
    "// Reading 4-bit fixed point tensor data into a byte array since there is not a native 4-bit "
    "datatype.";

struct DataTypeRow {
  std::uint32_t code;
  DataTypeInfo info;
};

constexpr DataTypeRow kDataTypes[] = {
    {0x0008, {"int8_t", 1}},   {0x0016, {"int16_t", 2}},  {0x0032, {"int32_t", 4}},
    {0x0064, {"int64_t", 8}},  {0x0108, {"uint8_t", 1}},  {0x0116, {"uint16_t", 2}},
    {0x0132, {"uint32_t", 4}}, {0x0164, {"uint64_t", 8}}, {0x0216, {"float", 4}},
    {0x0226, {"bfloat", 2}},   {0x0232, {"float", 4}},    {0x0264, {"double", 8}},
    {0x0304, {"uint8_t", 1}},  {0x0308, {"int8_t", 1}},   {0x0316, {"int16_t", 2}},
    {0x0332, {"int32_t", 4}},  {0x0404, {"uint8_t", 1}},  {0x0408, {"uint8_t", 1}},
    {0x0416, {"uint16_t", 2}}, {0x0432, {"uint32_t", 4}}, {0x0508, {"uint8_t", 1}},
};

bool isFourBitType(std::uint32_t code) {
  return code == 0x0304 || code == 0x0404;
}

// The parts joined into one string, allocated once.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view part : parts) text.append(part.data(), part.size());
  return text;
}

// The version word of a printable tensor, or null.
const char* versionWord(std::uint32_t version) {
  if (version == 1) return "v1";
  if (version == 2) return "v2";
  return nullptr;
}

// The fields both version structs begin with, read from the struct of the tensor's version
// (v2 for version 2, else v1; the two structs share this initial sequence).
template <typename Fn>
auto withCommonFields(const Vyl_Tensor_t& tensor, Fn&& fn) {
  if (tensor.version == 2) return fn(tensor.v2);
  return fn(tensor.v1);
}

// `<type> <t><suffix>[] = {...};`, one decimal per dimension, or nothing for a NULL array
// (uint32_t <t>_dims, uint8_t <t>_isDynamicDimensions). `field` receives the text of the version
// struct's field: the array's claimed name, or NULL.
template <typename Value>
void writeRankArray(CodeWriter& writer, std::string& field, const std::string& t,
                    std::string_view suffix, const char* type, const Value* values,
                    std::uint32_t rank) {
  if (values == nullptr) {
    field = "NULL";
    return;
  }
  claimComposed(field, t, suffix);
  writer.writeArrayInit(type, field, values, rank);
}

// The data lines and the client-buffer struct `bufName`; the client bytes join the block's data
// runs. `dataName` is where the data array's name is composed.
Vyl_ErrorHandle_t writeClientBuffer(RecordingBlock& block, const std::string& t,
                                    const std::string& bufName, std::string& dataName,
                                    const Vyl_ClientBuffer_t& buffer, Vyl_DataType_t dataType,
                                    std::string_view fileVar) {
  CodeWriter& writer = block.writer();
  if (buffer.data == nullptr) {
    // The data size is not printed, whatever its value, and the data type is not looked up.
    writer.writeStructInit("Vyl_ClientBuffer_t", bufName, "NULL", "0");
    return 0;
  }
  DataTypeInfo info{};
  const Vyl_ErrorHandle_t lookup = getDataTypeInfo(dataType, info);
  if (lookup != 0) return lookup;
  // The count is rounded up and the last element padded, so no client byte is lost (see the
  // header); it fits in 32 bits because the data size does.
  const auto count = static_cast<std::uint32_t>(
      block.addPaddedData(buffer.data, buffer.dataSize, info.elementSize));
  if (isFourBitType(dataType)) writer.writeLine(kFourBitComment);
  claimComposed(dataName, t, "_data");
  writer.writeStaticArrayRead(info.elementType, dataName, info.elementSize, count, fileVar);
  writer.writeStructInit("Vyl_ClientBuffer_t", bufName, PrefixedField{"(void*)", dataName},
                         buffer.dataSize);
  return 0;
}

// {(Vyl_SparseLayoutType_t)<layout>,{<value 1>,<value 2>}}  (no blanks inside)
void appendSparseText(std::string& out, const Vyl_SparseParams_t& sparse) {
  out += '{';
  appendEnumCast(out, "Vyl_SparseLayoutType_t", std::int32_t{sparse.type});
  out += ",{";
  appendDecimal(out, sparse.hybridCoo.numSpecifiedElements);
  out += ',';
  appendDecimal(out, sparse.hybridCoo.numSparseDimensions);
  out += "}}";
}

// The designator of the tensor's version struct: ".v1 = " / ".v2 = ".
std::string_view designatorPrefix(std::uint32_t version) {
  return version == 2 ? std::string_view(".v2 = ") : std::string_view(".v1 = ");
}

}  // namespace

void appendTensorIdText(std::string& out, const DolvanTensor* registered, std::string_view word,
                        std::uint32_t id) {
  if (registered == nullptr) {
    appendDecimal(out, id);
    return;
  }
  out += registered->varName;
  out += '.';
  out.append(word.data(), word.size());
  out += ".id";
}

Vyl_ErrorHandle_t getDataTypeInfo(Vyl_DataType_t code, DataTypeInfo& info) {
  // Class above 5, or a class/width pair the table lacks, is refused alike: the table holds
  // classes 0 to 5 only.
  for (const DataTypeRow& row : kDataTypes) {
    if (row.code == code) {
      info = row.info;
      return 0;
    }
  }
  DOLVAN_LOG_ERROR("Invalid Vyl_DataType_t provided: %ld",
                   static_cast<long>(static_cast<std::int32_t>(code)));
  return kInvalidDataType;
}

TensorStrings makeTensorStrings(const std::string& t, const Vyl_Tensor_t& tensor,
                                const DolvanTensor* registeredName) {
  const char* word = versionWord(tensor.version);
  if (word == nullptr) {
    DOLVAN_LOG_ERROR("Unsupported tensor version %d.\n", static_cast<int>(tensor.version));
    return {};
  }
  TensorStrings strings;
  strings.structVar = joined({t, "_", word});
  strings.designator = joined({".", word, " = ", strings.structVar});
  withCommonFields(tensor, [&](const auto& v) {
    strings.nameText = toCStringLiteralOrNull(v.name);
    appendTensorIdText(strings.idText, registeredName, word, v.id);
  });
  return strings;
}

Vyl_ErrorHandle_t printTensor(const Vyl_Tensor_t& tensor, const std::string& t,
                              RecordingBlock& block, std::string_view fileVar,
                              const DolvanGraph* graph) {
  // Of a record of another version only the version is known to be there: its other fields
  // (rank, dimension and data pointers) may be anything, so it is refused before any of them is
  // read, and before any name is drawn. makeTensorStrings logs the first of the two lines.
  if (versionWord(tensor.version) == nullptr) {
    (void)makeTensorStrings(t, tensor, nullptr);
    DOLVAN_LOG_ERROR("Unsupported tensor version: %d.\n", static_cast<int>(tensor.version));
    return VYL_COMMON_ERROR_NOT_SUPPORTED;
  }
  CodeWriter& writer = block.writer();
  ScratchStrings scratch;
  const std::string& quantizeName = claimComposed(scratch.next(), t, "_quantizeParams");
  std::string& bufName = scratch.next();
  std::string& dimsText = scratch.next();
  std::uint32_t id = 0;
  const char* name = nullptr;
  const Vyl_ErrorHandle_t common =
      withCommonFields(tensor, [&](const auto& v) -> Vyl_ErrorHandle_t {
        writeRankArray(writer, dimsText, t, "_dims", "uint32_t", v.dimensions, v.rank);
        const Vyl_ErrorHandle_t quantize =
            printQuantizeParams(v.quantizeParams, quantizeName, writer);
        if (quantize != 0) return quantize;
        if (v.memType != VYL_TENSORMEMTYPE_CLIENT_BUFFER) {
          DOLVAN_LOG_ERROR("Failed to parse Vyl_Tensor_t, MemHandle is not supported.");
          return kMemHandleNotSupported;
        }
        id = v.id;
        name = v.name;
        claimComposed(bufName, t, "_clientBuf");
        return writeClientBuffer(block, t, bufName, scratch.next(), v.clientBuf, v.dataType,
                                 fileVar);
      });
  if (common != 0) return common;

  // The texts of makeTensorStrings, composed in place.
  const std::string_view word = versionWord(tensor.version);
  std::string& idText = scratch.next();
  if (PreparedNode* ahead = PreparedNode::composingOnThisThread()) {
    ahead->appendTensorIdMark(idText, word, id);  // the graph is looked at under the lock
  } else {
    appendTensorIdText(idText, graph != nullptr ? graph->getTensor(id) : nullptr, word, id);
  }
  std::string& structVar = scratch.next();
  structVar = t;
  structVar += '_';
  structVar.append(word.data(), word.size());
  claimInPlace(structVar);

  if (tensor.version == 1) {
    const Vyl_TensorV1_t& v = tensor.v1;
    writer.writeStructInit("Vyl_TensorV1_t", structVar, idText, LiteralOrNullField(name),
                           EnumCastField{"Vyl_TensorType_t", std::int32_t{v.type}},
                           std::uint32_t{v.dataFormat},
                           EnumCastField{"Vyl_DataType_t", static_cast<std::int32_t>(v.dataType)},
                           quantizeName, std::uint32_t{v.rank}, dimsText,
                           EnumCastField{"Vyl_TensorMemType_t", std::int32_t{v.memType}}, bufName);
  } else {  // version 2
    const Vyl_TensorV2_t& v = tensor.v2;
    std::string& flagsText = scratch.next();
    writeRankArray(writer, flagsText, t, "_isDynamicDimensions", "uint8_t", v.isDynamicDimensions,
                   v.rank);
    std::string& sparseText = scratch.next();
    appendSparseText(sparseText, v.sparseParams);
    writer.writeStructInit("Vyl_TensorV2_t", structVar, idText, LiteralOrNullField(name),
                           EnumCastField{"Vyl_TensorType_t", std::int32_t{v.type}},
                           std::uint32_t{v.dataFormat},
                           EnumCastField{"Vyl_DataType_t", static_cast<std::int32_t>(v.dataType)},
                           quantizeName, std::uint32_t{v.rank}, dimsText,
                           EnumCastField{"Vyl_TensorMemType_t", std::int32_t{v.memType}}, bufName,
                           flagsText, sparseText, std::uint32_t{v.isProduced});
  }

  writer.writeStructInit(
      "Vyl_Tensor_t", t,
      EnumCastField{"Vyl_TensorVersion_t", static_cast<std::int32_t>(tensor.version)},
      PrefixedField{designatorPrefix(tensor.version), structVar});
  return 0;
}

Vyl_ErrorHandle_t printNewTensor(const std::string& t, RecordingBlock& block, Vyl_Tensor_t tensor) {
  return printTensor(tensor, t, block, "fp", nullptr);
}

Vyl_ErrorHandle_t recordTensorCreate(const std::string& t, std::uint32_t kind,
                                     const std::string& ownerVar, Vyl_Tensor_t tensor) {
  RecordingBlock block;
  const NameFamilyScope family(t);  // the tensor's sub-objects are "<t>_<role>"
  const Vyl_ErrorHandle_t printed = printNewTensor(t, block, tensor);
  if (printed != 0) return printed;
  const char* member = nullptr;
  if (kind == 0) {
    member = "tensorCreateContextTensor";
  } else if (kind == 1) {
    member = "tensorCreateGraphTensor";
  } else {
    return kUnknownKind;
  }
  ScratchStrings scratch;
  std::string& address = scratch.next();
  address += '&';
  address += t;
  writeInterfaceCall(block.writer(), member, {ownerVar, address});
  return commitBlock(block, RecordedCall::tensorCreate);
}

}  // namespace dolvan
