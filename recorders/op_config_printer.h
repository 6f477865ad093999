// The printers of op configs and their parameters (Vyl_OpConfig_t, Vyl_Param_t, Vyl_Scalar_t),
// used by the recorders of backendValidateOpConfig and graphAddNode.
#pragma once

#include <string>

#include "VylInterface.h"
#include "core/records.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

// Writes the op config `op` into the block under the variable name `opVar`, ending with
// `Vyl_OpConfig_t <opVar> = {(Vyl_OpConfigVersion_t)1, .v1 = <opVar>_v1};`, which the recorder
// then passes in its call. Before it: each parameter `<opVar>_param_<i>` (followed by an empty
// line) and the array `<opVar>_params`, each input `<opVar>_input_<i>` and output
// `<opVar>_output_<i>` (each followed by an empty line) with the arrays `<opVar>_inputs` and
// `<opVar>_outputs`, then `<opVar>_v1`. An array whose pointer is NULL is declared as a NULL
// pointer, whatever its count; the counts are printed as given.
//
// Names. `opVar` is declared as given: the caller has drawn it (DolvanRecorder::uniqueName).
// Every other name is "<opVar>_<role>" as it stands, claimed through DolvanRecorder::claimName
// when it is formed, so a name that another declaration of the program holds already is replaced
// by a fresh one derived from it; printParam's and printTensor's names likewise.
//
// Tensor data joins the block's data runs in print order: tensor parameters, inputs, outputs.
// `graph` (or null) is handed to every printTensor, so that ids of tensors registered in its
// context print as references.
//
// Results: 0; the first failure of printParam or printTensor, unchanged (4004, 1000, 6004,
// 7999); 1000 for a version other than 1 ("Unsupported opconfig version: %d.\n"), checked after
// the arrays, by which time only their three NULL declarations have been written. On failure
// the caller drops the block.
Vyl_ErrorHandle_t printOpConfig(const Vyl_OpConfig_t& op, const std::string& opVar,
                                RecordingBlock& block, const DolvanGraph* graph);

// Writes one parameter under the name `pn` (declared as given, drawn or claimed by the caller;
// the names below are claimed): a scalar as `Vyl_Scalar_t <pn>_scalar`, a tensor
// through printTensor as `<pn>_tensor`, then `Vyl_Param_t <pn> = {(Vyl_ParamType_t)<type>,
// <name>, .scalarParam = <pn>_scalar};` (or `.tensorParam = <pn>_tensor`).
//
// Scalar value texts by data type: signed and unsigned integers and bool8 in decimal; 0x0216
// and 0x0232 by floatToString (NaN and infinities as NAN / INFINITY); strings by
// toCStringLiteral, or NULL. A brain float (0x0226) is written as its bit pattern with the value
// in a comment, `.bfloat16Value = 0x3F80 /* 1 */`, because the member holds the 16-bit pattern
// and a decimal value would replay as other bits.
//
// Results: 0; 4004 for a parameter type other than 0 and 1 ("Invalid Vyl_ParamType_t provided:
// %ld\n") or a scalar data type outside the scalar table ("Invalid Vyl_DataType_t provided: %ld";
// the 64-bit codes included), with nothing written for the parameter; a printTensor failure.
Vyl_ErrorHandle_t printParam(const Vyl_Param_t& param, const std::string& pn, RecordingBlock& block,
                             const DolvanGraph* graph);

}  // namespace dolvan
