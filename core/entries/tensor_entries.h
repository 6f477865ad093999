// The entry functions of the two tensor-creation members (interface slots 23 and 24).
#pragma once

#include <string>

#include "VylInterface.h"
#include "core/records.h"

namespace dolvan {

// Records the creation of a context tensor, then registers it, which writes the new tensor id
// into the client's record. In this order: a NULL tensor is refused with 7004 before the output
// is opened ("Provided tensor ptr is NULL"); the output check (4000); context handle 0 or unknown,
// 5002; the tensor name "<context var>_tensor_<n>" is drawn (its number stays used even if the
// recording or registration fails); the block is recorded from a copy of the client's record
// (so it shows the id the client passed); only once it is written is the name kept and the
// tensor registered (0, 7003 or 7006). After any failure the client's tensor is unchanged and no
// id is registered; a failed recording keeps no name. Nothing escapes:
// an unexpected exception (memory exhausted while composing the block) is logged and answered
// with 7999, the tensor family's general failure (before the commit, both files stay as they were).
Vyl_ErrorHandle_t tensorCreateContextTensor(Vyl_ContextHandle_t context, Vyl_Tensor_t* tensor);

// The same for a graph tensor ("<graph var>_tensor_<n>"); an unknown graph handle, or 0, is
// refused with 6001. The tensor is registered in the graph's context.
Vyl_ErrorHandle_t tensorCreateGraphTensor(Vyl_GraphHandle_t graph, Vyl_Tensor_t* tensor);

// The new tensor's generated name from the record's own counter (not yet kept by the record), or
// "" after logging "Could not create a new context tensor" / "... graph tensor" (the records
// always yield a name).
std::string newContextTensorName(DolvanContext& context);
std::string newGraphTensorName(DolvanGraph& graph);

}  // namespace dolvan
