// The tensor printer: one Vyl_Tensor_t (version 1 or 2) as C declarations of the block being
// recorded, with its client data added to the block's data runs; the data-type table; and the
// recorder of the two tensor-creation members.
//
// What a tensor puts into the data file: for a tensor whose client-buffer data pointer is set, the
// block's `fread(<t>_data, <s>, <n>, fp);` reads n elements of s bytes, s being the element size of
// the tensor's data type. The data file receives exactly those n * s bytes, when (and only when)
// the block is committed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "VylInterface.h"
#include "core/records.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

// The element type of a data array and its size in bytes.
struct DataTypeInfo {
  std::string_view elementType;  // "float", "uint8_t", "bfloat" ...
  std::uint32_t elementSize;     // 1, 2, 4 or 8
};

// Looks a Vyl_DataType_t code up in the data-type table (class in the bits above the low byte,
// width code in the low byte). 0 and `info` filled; or, for a code the table lacks (any class
// above 5 included), "Invalid Vyl_DataType_t provided: %ld" logged with the code as a signed
// number, 7999 returned and `info` left untouched.
//
// The 4-bit codes 0x0304 and 0x0404 are carried as byte arrays; 0x0216 as 4-byte floats; the
// 64-bit codes 0x0064, 0x0164 and 0x0264 are accepted here (tensor data), unlike in scalars.
Vyl_ErrorHandle_t getDataTypeInfo(Vyl_DataType_t code, DataTypeInfo& info);

// The texts of a tensor that depend on its version, name and id.
struct TensorStrings {
  std::string structVar;   // "<t>_v1" / "<t>_v2"
  std::string designator;  // ".v1 = <t>_v1"
  std::string nameText;    // the name as a C string literal, or NULL
  std::string idText;      // "<R>.v1.id" for a registered tensor R, else the id in decimal
};

// For version 1 or 2. `registeredName` is the generated name of the tensor registered under the
// tensor's id, or null; the reference uses the version word of the tensor being printed (both
// version structs begin with the id). Any other version logs "Unsupported tensor version %d.\n"
// and yields four empty texts.
TensorStrings makeTensorStrings(const std::string& t, const Vyl_Tensor_t& tensor,
                                const DolvanTensor* registeredName);

// Writes `tensor` under the variable name `t` into the block, in this order, ending with the
// complete `Vyl_Tensor_t <t>`: the dims array, the quantization parameters, the data array with
// its fread (client data pointer set), the client buffer, the dynamic-dimension flags (version
// 2), the version struct and the tensor. The checks come in the order version (1000: only 1 and
// 2; nothing else of the record is read before it, so a record of another version whose other
// fields are garbage is refused safely), quantization encoding (1000), memory type (6004: only
// the client buffer, 0, is supported), data type (7999, looked up only when there is data).
//
// Data. The client bytes are added to the block's data runs by reference (never copied); they
// reach the data file with the block's text at its commit, or not at all, so a data append that
// fails shows as the recorder's write-failure code there (5999 for tensor creation).
// A data size that is not a multiple of the element size loses no byte: the element count is
// rounded up and the data file receives the whole client buffer padded with zero bytes to the last
// whole element, so the data array (n * s bytes) holds at least the data size that the
// client-buffer line states, and the data file still matches the fread one for one.
//
// Names. `t` is declared as given: the caller has drawn or claimed it (DolvanRecorder). The
// sub-object names "<t>_dims", "<t>_quantizeParams", "<t>_data", "<t>_clientBuf",
// "<t>_isDynamicDimensions" and "<t>_v1" / "<t>_v2" are claimed through
// DolvanRecorder::claimName as they are formed, so a name that another declaration of the program
// holds already is replaced by a fresh one derived from it (and the struct that refers to it names
// the one claimed).
//
// `fileVar` names the generated program's data-file variable (always "fp"). With a `graph`, ids
// of tensors registered in its context print as references (`<R>.v1.id`); without one, and for
// unregistered ids, the id prints as its number.
//
// Composed ahead of the call lock (recorders/prepared_node.h), the id is left as a mark that the
// node fills in under the lock with appendTensorIdText.
Vyl_ErrorHandle_t printTensor(const Vyl_Tensor_t& tensor, const std::string& t,
                              RecordingBlock& block, std::string_view fileVar,
                              const DolvanGraph* graph);

// The id field of a version struct whose word is `word` ("v1", "v2"): "<R>.<word>.id" for the
// registered tensor R (not null), else the id in decimal.
void appendTensorIdText(std::string& out, const DolvanTensor* registered, std::string_view word,
                        std::uint32_t id);

// printTensor of a tensor being created: no graph, so its id always prints as a number.
Vyl_ErrorHandle_t printNewTensor(const std::string& t, RecordingBlock& block, Vyl_Tensor_t tensor);

// Records tensorCreateContextTensor (kind 0) or tensorCreateGraphTensor (kind 1) of `tensor` (a
// copy of the client's whole record, taken before its id is assigned) under the tensor variable
// name `t`, owned by the context or graph variable `ownerVar`: the tensor's declarations, then
// `VALIDATE(error, interface.<member>(<ownerVar>, &<t>));`, committed with its data. `t` is the
// tensor's registered name, claimed when it was made (DolvanContext::createTensorName). Returns 0;
// a printTensor failure; 7999 for another kind (no message); 5999 when the block could not be
// written.
Vyl_ErrorHandle_t recordTensorCreate(const std::string& t, std::uint32_t kind,
                                     const std::string& ownerVar, Vyl_Tensor_t tensor);

}  // namespace dolvan
