// The printer of a tensor's quantization parameters (Vyl_QuantizeParams_t).
#pragma once

#include <string>

#include "VylInterface.h"
#include "emit/code_writer.h"

namespace dolvan {

// Writes `params` into `writer` as C declarations: first the arrays and structures that its
// encoding needs, then `Vyl_QuantizeParams_t <q> = {(Vyl_Definition_t)<definition>,
// (Vyl_QuantizationEncoding_t)<encoding>, <union text>};`.
//
// Accepted encodings: 0 (scale/offset), 1 (axis scale/offset pairs), 2 (bit width scale/offset),
// 3 (bit width per-axis arrays), 8 (mapped per-axis arrays behind a pointer) and 0x7FFFFFFF
// (undefined: the union is not read and ".scaleOffsetEncoding = {0.0, 0}" is written). Any other
// encoding is logged ("Unsupported quantization encoding: %d.\n") and refused with 1000 before
// anything is written.
//
// Arrays: an array holds the `count` elements its pointer addresses; a count of 0 gives an empty
// initializer list (also for a NULL pointer); a NULL pointer with a non-zero count writes no
// array line and puts NULL where the array's name would stand. The offsets of encoding 8 are
// judged by their pointer alone. The counts are the caller's to keep consistent with the arrays.
//
// Sub-object names are "<q>_scaleOffsets", "<q>_axisScaleOffset", "<q>_bwAxisScaleOffset"
// (+ "_scales", "_offsets") and "<q>_bwAxisScaleOffsetMapped" (+ "_scales", "_offsets"), each
// claimed through DolvanRecorder::claimName when it is written, so a name that another
// declaration of the program holds already is replaced by a fresh one derived from it; `q` itself
// is declared as given (the caller draws it). Floats
// are written by floatToString (NaN and infinities as NAN / INFINITY, which the generated program
// accepts). Returns 0 or 1000.
Vyl_ErrorHandle_t printQuantizeParams(const Vyl_QuantizeParams_t& params, const std::string& q,
                                      CodeWriter& writer);

}  // namespace dolvan
