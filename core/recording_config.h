// The recording configuration: VylDolvan_initialize (declared in VylDolvan.h, exported) and its
// body DolvanRecorder::applyConfig (declared in core/dolvan_recorder.h).
//
// A call runs in three phases, and nothing changes before the third, so a call that fails in the
// first or second leaves everything as it was:
//   1. collect the options of the array (1004 for an unknown option or bad file names);
//   2. check the sequencing rules against the state of the output (4951);
//   3. apply: directory, backend ID, file names (time-stamped, given or the defaults), and either
//      the header/footer switches for files not yet open, or, when the output is open and file
//      names were given, the switch to a new pair of files (4999 when a step of it fails).
//
// Configured file names cannot hold '/' or '\': both files are opened by their bare names in the
// working directory, and a client cannot make the recording write anywhere else.
#pragma once

#include <ctime>
#include <string>

namespace dolvan {

// The time stamp of time-stamped file names: local time as "%m-%d-%Y_%H:%M:%S". Local time is the
// platform's (localtime_r); without any time zone information that is UTC.
std::string formatFileTimestamp(std::time_t when);

}  // namespace dolvan
