// The names of every macro that the generated program's includes define (its system headers and
// VylInterface.h, with everything they include, and the compilers' own predefined macros), as the
// C compilers of the build report them with `-dM -E -std=gnu11`: the union of the build's own C
// compiler and of cc, gcc and clang where they are installed, since the program may be compiled by
// any of them. A block that declared a variable of such a name would not compile (`M_PI_2 = ...`
// after <math.h>), so the recorder reserves them all like the frame's own names.
//
// The list is generated at build time (emit/frame_macro_names.cmake) from the frame's include
// lines in emit/program_frame.cpp; it is sorted and holds each name once.
#pragma once

#include <cstddef>

namespace dolvan {

extern const char* const kFrameMacroNames[];
extern const std::size_t kFrameMacroNameCount;

}  // namespace dolvan
