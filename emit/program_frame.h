// The frame of the generated program: the header that opens dolvan_output.c and the footer that
// closes it. Between them stand the recorded blocks, each indented by three spaces and ending with
// an empty line.
//
// The generated program:
// - defines VALIDATE(res, value): evaluates the call only while `error` is 0 or not-supported,
//   prints a warning for a not-supported result and an error line for any other failure, so the
//   program stops calling the API at its first real failure;
// - reads "-l"/"--logging" <error|warn|info|debug|verbose>; any other argument prints the usage
//   text and returns -1 before the data file is opened;
// - opens the data file by its recorded name ("rb"), or prints the could-not-open line and
//   returns -1;
// - takes the interface table of the first provider, and creates a log handle when logging is on;
// - (footer) frees the log handle, closes the data file and returns 0 when the last evaluated call
//   succeeded or was not supported, else its error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dolvan {

// The header, from the banner to the log handle's creation, ending with that line's newline (no
// empty line after it). One `#include "<name>"` line per extra header, unchanged. The data-file
// name enters the program escaped as a C string literal's contents, and with '%' doubled in the
// printf format of the could-not-open message, so any name compiles and prints as it is.
std::string programHeader(const std::vector<std::string>& extraHeaders,
                          std::string_view dataFileName);

// The footer: frees the log handle, closes the data file, returns the result; ends with "}\n".
std::string_view programFooter();

}  // namespace dolvan
