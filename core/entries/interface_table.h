// The 75-slot interface table of this library's provider record.
#pragma once

#include "VylInterface.h"

namespace dolvan {

// The table, slot 0 first: recorded members, the answered queries, the log members, the
// not-supported entries; slots 59 to 74 are null. Built once, on first use.
const VYL_INTERFACE_VER_TYPE& dolvanInterfaceTable();

}  // namespace dolvan
