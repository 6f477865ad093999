/*
 * Turns context binary calls into generated source, one RecordingBlock per call, committed in the
 * last step so that an earlier return leaves the output untouched. Both create recorders are
 * fronts of recordCreateFromBinary, which shares writeBinaryArray and writeHandOverConfigs with
 * the validation recorder. The two fetch recorders work through state kept in DolvanContext: a
 * committed size query stores the name of its variable, and contextGetBinary then uses that
 * variable instead of a number. That name and the fetch count change only after a successful
 * commit, so they describe text that was really written.
 */
#include "recorders/context_binary_recorders.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/dolvan_recorder.h"
#include "emit/code_writer.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/context_recorders.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

namespace {

// Replaces, for validation, the codes 4011 and 14000 that the create recorders return for an
// unknown backend or device.
constexpr Vyl_ErrorHandle_t kContextInvalidHandle = 5002;

// "" for the first contextGetBinary block of a context, "_<n>" for the n-th later one.
std::string binaryQuerySuffix(const DolvanContext& context) {
  // Counts the blocks committed so far, so it is 0 during the first fetch and 1 during the second,
  // giving "" and then "_1".
  const std::uint32_t count = context.binaryQueryCount;
  return count == 0 ? std::string() : "_" + toDecimal(count);
}

// The static array and fread of a binary handed over, with its bytes as the block's data.
// Returns 0 and the text the call passes (the array name, or NULL for a NULL binary), or the
// data-failure code of `call` for a binary too large to record, with nothing written. The array
// name is drawn by `drawArrayName` only once the binary is accepted.
template <typename NameSource>
Vyl_ErrorHandle_t writeBinaryArray(RecordingBlock& block, RecordedCall call,
                                   const void* binaryBuffer,
                                   Vyl_ContextBinarySize_t binaryBufferSize,
                                   NameSource&& drawArrayName, std::string& binaryText) {
  // Tested before the size, so a NULL binary is accepted with whatever size the host gave, even
  // one above the limit, and adds no data to the block.
  if (binaryBuffer == nullptr) {
    binaryText = "NULL";
    return 0;
  }
  // 4294967295 bytes pass, 4294967296 are refused. The test has to come before the cast to 32 bits
  // below, which would turn 4294967296 into 0.
  if (binaryBufferSize > kMaxRecordedBinarySize) {
    DOLVAN_LOG_ERROR(
        "Context binary of %llu bytes is too large to record, at most 4294967295 bytes are "
        "supported",
        static_cast<unsigned long long>(binaryBufferSize));
    return recorderCodes(call).dataFailure;
  }
  const auto count = static_cast<std::uint32_t>(binaryBufferSize);
  binaryText = drawArrayName();
  // The fread in the text and the bytes added to the block must agree in element size and count.
  // The program reads its data file in sequence, so a mismatch would shift the reads that follow.
  block.writer().writeStaticArrayRead("uint8_t", binaryText, 1, count, "fp");
  block.addData(binaryBuffer, 1, count);
  return 0;
}

// The configurations of a hand-over call: no empty lines; the variables are named after
// `owner`, the array after `owner` too.
Vyl_ErrorHandle_t writeHandOverConfigs(RecordingBlock& block, const std::string& owner,
                                       const VylContext_Config_t* const* configs,
                                       std::string& arrayName) {
  return recordConfigList(block, configs, owner, printContextConfig, ConfigEmptyLines::none,
                          kContextConfigType, arrayName);
}

// Both create-from-binary members; `withSignal` adds the signal argument, always NULL.
Vyl_ErrorHandle_t recordCreateFromBinary(RecordedCall call, const char* member, bool withSignal,
                                         const std::string& contextVar, Handle backend,
                                         Handle device, const VylContext_Config_t* const* configs,
                                         const void* binaryBuffer,
                                         Vyl_ContextBinarySize_t binaryBufferSize, Handle profile) {
  // The order of the steps decides which error is returned when several arguments are faulty: the
  // binary's size first, then backend and device, then the configurations. contextCreate checks
  // its configurations before the handles instead.
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const std::string profileText = profileHandleText(profile);
  writer.writeDeclaration("Vyl_ContextHandle_t", contextVar);

  std::string binaryText;
  Vyl_ErrorHandle_t result = writeBinaryArray(
      block, call, binaryBuffer, binaryBufferSize,
      [&] { return claimName(contextVar + "_binary"); }, binaryText);
  if (result != 0) return result;

  std::string backendText;
  std::string deviceText;
  result = backendAndDeviceTexts(backend, device, backendText, deviceText);
  if (result != 0) return result;

  std::string configArray;
  result = writeHandOverConfigs(block, contextVar, configs, configArray);
  if (result != 0) return result;

  // The order is that of the call's parameters, with the new handle passed by address for the call
  // to fill. The signal comes after the profile, so it can simply be appended.
  std::vector<std::string> args = {
      backendText,      deviceText, configArray, binaryText, toDecimal(binaryBufferSize),
      "&" + contextVar, profileText};
  if (withSignal) args.emplace_back("NULL");
  writeInterfaceCall(writer, member, args);
  return commitBlock(block, call);
}

}  // namespace

Vyl_ErrorHandle_t recordContextGetBinarySize(DolvanContext& context,
                                             const Vyl_ContextBinarySize_t* binaryBufferSize) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const std::string& contextVar = context.getVarName();
  // This path leaves binarySizeVarName as it was, so a later contextGetBinary writes its size as a
  // number unless another size query has been committed.
  if (binaryBufferSize == nullptr) {
    writeInterfaceCall(writer, "contextGetBinarySize", {contextVar, "NULL"});
    return commitBlock(block, RecordedCall::contextGetBinarySize);
  }

  // The variable is declared once per context: a later recording passes it again.
  const bool declared = !context.binarySizeVarName.empty();
  // The name is claimed only when none is stored: a second claim of the same base would yield a
  // different name, which the program has not declared. The result of claimName is what gets
  // stored, since it may differ from the base.
  const std::string sizeVar =
      declared ? context.binarySizeVarName : claimName(contextVar + "_binaryBufferSize");
  if (!declared) writer.writeDeclaration("Vyl_ContextBinarySize_t", sizeVar);
  writeInterfaceCall(writer, "contextGetBinarySize", {contextVar, "&" + sizeVar});
  const Vyl_ErrorHandle_t result = commitBlock(block, RecordedCall::contextGetBinarySize);
  // Only a declaration that reached the source file may be named by later blocks.
  if (result == recorderCodes(RecordedCall::contextGetBinarySize).success) {
    context.binarySizeVarName = sizeVar;
  }
  return result;
}

Vyl_ErrorHandle_t recordContextGetBinary(DolvanContext& context, const void* /*binaryBuffer*/,
                                         Vyl_ContextBinarySize_t binaryBufferSize,
                                         const Vyl_ContextBinarySize_t* writtenBufferSize) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const std::string& contextVar = context.getVarName();
  // With two fetches already committed, context_0 gives context_0_buffer_2, context_0_fp_2 and the
  // file context_0_2.bin, as long as the variable names are free.
  const std::string suffix = binaryQuerySuffix(context);

  std::string writtenText = "NULL";
  if (writtenBufferSize != nullptr) {
    const std::string writtenVar = claimName(contextVar + "_writtenBufferSize" + suffix);
    writer.writeDeclaration("Vyl_ContextBinarySize_t", writtenVar);
    writtenText = "&" + writtenVar;
  }
  // With a recorded size query, the program allocates, fetches and saves the size that the backend
  // reports when it runs; otherwise it uses the number from this call. Malloc, call and fwrite
  // share this one text, so they cannot disagree.
  const std::string sizeText =
      context.binarySizeVarName.empty() ? toDecimal(binaryBufferSize) : context.binarySizeVarName;
  const std::string bufferVar = claimName(contextVar + "_buffer" + suffix);
  const std::string fileVar = claimName(contextVar + "_fp" + suffix);
  writer.writeMallocDeclaration("uint8_t*", bufferVar, sizeText);
  writeInterfaceCall(writer, "contextGetBinary", {contextVar, bufferVar, sizeText, writtenText});
  writer.writeFileOpen(fileVar, contextVar + suffix + ".bin", "wb");
  writer.writeFwrite(bufferVar, 1, sizeText, fileVar);
  writer.writeFclose(fileVar);
  writer.writeFree(bufferVar);

  const Vyl_ErrorHandle_t result = commitBlock(block, RecordedCall::contextGetBinary);
  // The comparison is with the call's own success code, which is not 0 here. A failed commit
  // leaves the count alone, so the next fetch gets the same suffix and file name.
  if (result == recorderCodes(RecordedCall::contextGetBinary).success) ++context.binaryQueryCount;
  return result;
}

Vyl_ErrorHandle_t recordContextCreateFromBinary(const std::string& contextVar, Handle backend,
                                                Handle device,
                                                const VylContext_Config_t* const* configs,
                                                const void* binaryBuffer,
                                                Vyl_ContextBinarySize_t binaryBufferSize,
                                                Handle profile) {
  return recordCreateFromBinary(RecordedCall::contextCreateFromBinary, "contextCreateFromBinary",
                                false, contextVar, backend, device, configs, binaryBuffer,
                                binaryBufferSize, profile);
}

Vyl_ErrorHandle_t recordContextCreateFromBinaryWithSignal(const std::string& contextVar,
                                                          Handle backend, Handle device,
                                                          const VylContext_Config_t* const* configs,
                                                          const void* binaryBuffer,
                                                          Vyl_ContextBinarySize_t binaryBufferSize,
                                                          Handle profile) {
  return recordCreateFromBinary(RecordedCall::contextCreateFromBinaryWithSignal,
                                "contextCreateFromBinaryWithSignal", true, contextVar, backend,
                                device, configs, binaryBuffer, binaryBufferSize, profile);
}

Vyl_ErrorHandle_t recordContextValidateBinary(Handle backend, Handle device,
                                              const VylContext_Config_t* const* configs,
                                              const void* binaryBuffer,
                                              Vyl_ContextBinarySize_t binaryBufferSize) {
  RecordingBlock block;
  std::string binaryText;
  // No context lends its name here, so uniqueName numbers a general base and repeated validations
  // declare distinct arrays.
  Vyl_ErrorHandle_t result = writeBinaryArray(
      block, RecordedCall::contextValidateBinary, binaryBuffer, binaryBufferSize,
      [] { return DolvanRecorder::getInstance().uniqueName("binaryBuffer"); }, binaryText);
  if (result != 0) return result;

  std::string backendText;
  std::string deviceText;
  result = backendAndDeviceTexts(backend, device, backendText, deviceText, kContextInvalidHandle,
                                 kContextInvalidHandle);
  if (result != 0) return result;

  std::string configArray;
  // "context" is a plain word and not a variable of the program; the numbers added to it keep the
  // configurations of repeated validations apart.
  result = writeHandOverConfigs(block, "context", configs, configArray);
  if (result != 0) return result;

  writeInterfaceCall(
      block.writer(), "contextValidateBinary",
      {backendText, deviceText, configArray, binaryText, toDecimal(binaryBufferSize)});
  return commitBlock(block, RecordedCall::contextValidateBinary);
}

}  // namespace dolvan
