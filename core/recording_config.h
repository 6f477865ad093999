// The recording configuration: VylDolvan_initialize (declared in VylDolvan.h, exported) and its
// body DolvanRecorder::applyConfig (declared in core/dolvan_recorder.h).
//
// A call runs in three phases, and nothing changes before the third, so a call that fails in the
// first or second leaves everything as it was:
//   1. collect the options of the array (1004 for an unknown option or bad file names, among them
//      a source and a data file name that reach one file: the data would overwrite the program);
//   2. check the sequencing rules against the state of the output (4951), and refuse a switch
//      that would open anew a file it closes (4951: with the header on, both new files are
//      truncated, and the recording just finished would be erased);
//   3. apply: directory, backend ID, file names (time-stamped, given or the defaults), and either
//      the header/footer switches for files not yet open, or, when the output is open and file
//      names were given, the switch to a new pair of files (4999 when a step of it fails).
//
// A failed switch changes nothing either, as far as the files allow: the new pair is taken back
// (no file left behind that it created), the current source file loses the footer the switch
// wrote, and the recording goes on in the current pair with the names, directory, backend ID and
// switches it had; a later switch to names that can be opened then succeeds. Only a current file
// that fails to close (the stream is gone whatever close reports) completes the switch and still
// answers 4999.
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
