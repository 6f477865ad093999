// Builds the API records that the fuzz target passes: strings, tensors, op configs, configuration
// lists of every family, platform information and file names, from the fuzzer's input. Every
// record of a version the library supports is consistent (a pointer that is set points to as many
// elements as its count says, strings end with NUL), since the library may read all of it; a
// record of any other version is garbage throughout, pointers included, since the library must
// not read it past its version.
#pragma once

#include <cstdint>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "tests/fuzz/fuzz_input.h"

namespace dolvan_fuzz {

class RecordBuilder {
 public:
  // `tensorIds`: the ids that created tensors received so far (a tensor may name one of them).
  RecordBuilder(FuzzInput& in, Arena& arena, const std::vector<std::uint32_t>& tensorIds)
      : in_(in), arena_(arena), tensorIds_(tensorIds) {}

  // A string with quotes, backslashes, newlines, '%', trigraphs, bytes of 0x80 and above, names
  // that the program or its headers use, or tens of kilobytes; NULL in some cases when
  // `nullable`.
  const char* string(bool nullable = true);
  // A name for the file option: mostly names that can be opened in the working directory (never
  // empty, "." or ".."), sometimes NULL or holding a slash or a backslash (both refused).
  const char* fileName();

  Vyl_Tensor_t tensor();
  Vyl_Tensor_t* tensorArray(std::uint32_t& count);  // NULL in some cases
  Vyl_QuantizeParams_t quantizeParams();
  Vyl_OpConfig_t opConfig();

  const VylBackend_Config_t** backendConfigs();
  const VylContext_Config_t** contextConfigs();
  const VylGraph_Config_t** graphConfigs();
  const VylDevice_Config_t** deviceConfigs();
  const VylProfile_Config_t** profileConfigs();
  const VylDolvan_Config_t** dolvanConfigs();
  const VylDevice_PlatformInfo_t* platformInfo();  // NULL in some cases

  // A binary of `size` bytes (its pointer may be NULL, or its size larger than 4 GiB).
  const void* binary(Vyl_ContextBinarySize_t& size);
  // A list of `count` versioned records for slots 51 to 53 (NULL-terminated when `terminated`).
  const Vyl_VersionedRecord_t** versionedRecords(std::uint32_t& count, bool terminated);

 private:
  template <typename Config, typename Fill>
  const Config** configList(Fill fill);
  std::uint32_t tensorId();
  Vyl_DataType_t dataType();
  Vyl_Scalar_t scalar();
  Vyl_Param_t param();
  void supportedTensor(Vyl_TensorV2_t& v, bool version2);
  void* opaque();  // a pointer the library must not follow, or NULL
  template <typename T>
  T* maybeArray(std::uint32_t count);  // NULL in some cases, else `count` elements

  FuzzInput& in_;
  Arena& arena_;
  const std::vector<std::uint32_t>& tensorIds_;
  int longStrings_ = 0;  // strings of tens of kilobytes so far (a few per input)
};

}  // namespace dolvan_fuzz
