// printQuantizeParams: every encoding's lines, the array and NULL-pointer rules, and the refusal
// of unsupported encodings before anything is written.
#include "recorders/quantize_printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emit/code_writer.h"
#include "tests/core/core_test_support.h"
#include "tests/core/scratch_names.h"

namespace {

using dolvan::CodeWriter;
using dolvan::printQuantizeParams;

// Arrays that the cases' records point into (they must outlive the printing).
Vyl_ScaleOffset_t kPairs[] = {{0.5f, 3}, {0.25f, -3}};
// 0.1f has no exact binary form and is expected as 0.100000001, nine significant digits, which is
// enough to read the same float back. 0.5 and 1 show that no trailing zeros are added.
float kScales[] = {0.5f, 1.0f, 0.1f};
// Must have as many elements as kScales, because a record holds one count for both arrays.
std::int32_t kOffsets[] = {-1, 0, 7};

// Starts from a zeroed record and sets the two selecting fields. A case then fills in the member
// that belongs to its encoding; ScaleOffsetZero fills in none and so prints {0, 0}.
Vyl_QuantizeParams_t params(std::int32_t definition, std::int32_t encoding) {
  Vyl_QuantizeParams_t p{};
  p.encodingDefinition = definition;
  p.quantizationEncoding = encoding;
  return p;
}

// One record to print and the lines it must give. The cases pass through a single loop, so a new
// encoding needs an entry in kCases and no new test.
struct QuantizeCase {
  const char* title;
  // Builds the record when the test runs. The mapped encoding is held by pointer, so the caller
  // passes in the struct it will point to; a local of the lambda would be gone before the
  // printing.
  std::function<Vyl_QuantizeParams_t(Vyl_BwAxisScaleOffsetMapped_t&)> make;
  std::vector<std::string> lines;  // without the indentation
};

// The test prints with the name "q", so helper variables are q plus a suffix. They come before the
// record because its initializer refers to them.
const QuantizeCase kCases[] = {
    {"Undefined",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       // 0x7FFFFFFF and 2147483647 are the same number, so both casts in the expected line show
       // the same value.
       Vyl_QuantizeParams_t p = params(2147483647, 0x7FFFFFFF);
       // These values must not show up: the line ends in a fixed {0.0, 0}, whereas a zero that was
       // really read prints as {0, 0} in the next case.
       p.scaleOffsetEncoding = {3.5f, 9};  // not read
       return p;
     },
     {"Vyl_QuantizeParams_t q = {(Vyl_Definition_t)2147483647, "
      "(Vyl_QuantizationEncoding_t)2147483647, .scaleOffsetEncoding = {0.0, 0}};"}},
    {"ScaleOffsetZero",
     [](Vyl_BwAxisScaleOffsetMapped_t&) { return params(1, 0); },
     {"Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)0, "
      ".scaleOffsetEncoding = {0, 0}};"}},
    {"ScaleOffset",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       // The definition is written behind its cast without a range check, so -1 comes out
       // unchanged.
       Vyl_QuantizeParams_t p = params(-1, 0);
       p.scaleOffsetEncoding = {1.0f, -128};
       return p;
     },
     {"Vyl_QuantizeParams_t q = {(Vyl_Definition_t)-1, (Vyl_QuantizationEncoding_t)0, "
      ".scaleOffsetEncoding = {1, -128}};"}},
    {"ScaleOffsetNotFinite",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 0);
       // Not-a-number has no numeric literal in C, so the macro name NAN is expected.
       p.scaleOffsetEncoding = {std::nanf(""), 0};
       return p;
     },
     {"Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)0, "
      ".scaleOffsetEncoding = {NAN, 0}};"}},
    {"AxisScaleOffset",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 1);
       // The count 2 matches the two elements of kPairs and sets how many are printed. The axis -2
       // is passed on as it is.
       p.axisScaleOffsetEncoding = {-2, 2, kPairs};
       return p;
     },
     {"Vyl_ScaleOffset_t q_scaleOffsets[] = {{0.5, 3}, {0.25, -3}};",
      "Vyl_AxisScaleOffset_t q_axisScaleOffset = {-2, 2, q_scaleOffsets};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)1, "
      ".axisScaleOffsetEncoding = q_axisScaleOffset};"}},
    {"AxisScaleOffsetCountZeroNullPointer",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 1);
       // With count 0 the null pointer does not matter: an empty array is declared and the struct
       // refers to it.
       p.axisScaleOffsetEncoding = {0, 0, nullptr};
       return p;
     },
     {"Vyl_ScaleOffset_t q_scaleOffsets[] = {};",
      "Vyl_AxisScaleOffset_t q_axisScaleOffset = {0, 0, q_scaleOffsets};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)1, "
      ".axisScaleOffsetEncoding = q_axisScaleOffset};"}},
    {"AxisScaleOffsetNullPointer",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 1);
       // With count 5 there should be elements but none can be read, so the array line is left out
       // and NULL takes its place. The count stays 5 in the output.
       p.axisScaleOffsetEncoding = {3, 5, nullptr};
       return p;
     },
     {"Vyl_AxisScaleOffset_t q_axisScaleOffset = {3, 5, NULL};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)1, "
      ".axisScaleOffsetEncoding = q_axisScaleOffset};"}},
    {"BwScaleOffset",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 2);
       // The first field is unsigned: its largest 32-bit value must print as 4294967295, where a
       // signed conversion would give -1.
       p.bwScaleOffsetEncoding = {4294967295u, 0.1f, -7};
       return p;
     },
     {"Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)2, "
      ".bwScaleOffsetEncoding = {4294967295, 0.100000001, -7}};"}},
    {"BwAxisScaleOffset",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 3);
       // The 3 is the element count for both arrays, so three scales and three offsets are
       // printed.
       p.bwAxisScaleOffsetEncoding = {8, -1, 3, kScales, kOffsets};
       return p;
     },
     {"float q_bwAxisScaleOffset_scales[] = {0.5, 1, 0.100000001};",
      "int32_t q_bwAxisScaleOffset_offsets[] = {-1, 0, 7};",
      "Vyl_BwAxisScaleOffset_t q_bwAxisScaleOffset = {8, -1, 3, q_bwAxisScaleOffset_scales, "
      "q_bwAxisScaleOffset_offsets};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)3, "
      ".bwAxisScaleOffsetEncoding = q_bwAxisScaleOffset};"}},
    {"BwAxisScaleOffsetNullScales",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 3);
       // Each array is judged by itself: the null scales become NULL, while the offsets are still
       // printed with the same count.
       p.bwAxisScaleOffsetEncoding = {4, 0, 3, nullptr, kOffsets};
       return p;
     },
     {"int32_t q_bwAxisScaleOffset_offsets[] = {-1, 0, 7};",
      "Vyl_BwAxisScaleOffset_t q_bwAxisScaleOffset = {4, 0, 3, NULL, q_bwAxisScaleOffset_offsets};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)3, "
      ".bwAxisScaleOffsetEncoding = q_bwAxisScaleOffset};"}},
    {"BwAxisScaleOffsetCountZero",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 3);
       // Here count 0 gives empty arrays for scales and offsets alike, though both pointers are
       // null. In the mapped encoding the offsets follow another rule, shown in the last case.
       p.bwAxisScaleOffsetEncoding = {4, 0, 0, nullptr, nullptr};
       return p;
     },
     {"float q_bwAxisScaleOffset_scales[] = {};", "int32_t q_bwAxisScaleOffset_offsets[] = {};",
      "Vyl_BwAxisScaleOffset_t q_bwAxisScaleOffset = {4, 0, 0, q_bwAxisScaleOffset_scales, "
      "q_bwAxisScaleOffset_offsets};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)3, "
      ".bwAxisScaleOffsetEncoding = q_bwAxisScaleOffset};"}},
    {"MappedNullStruct",
     [](Vyl_BwAxisScaleOffsetMapped_t&) {
       Vyl_QuantizeParams_t p = params(1, 8);
       // A null struct is accepted: there is nothing to read a count from, so no helper line is
       // written and the record gets NULL.
       p.bwAxisScaleOffsetMappedEncoding = nullptr;
       return p;
     },
     {"Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)8, "
      ".bwAxisScaleOffsetMappedEncoding = NULL};"}},
    {"Mapped",
     [](Vyl_BwAxisScaleOffsetMapped_t& m) {
       // The mapping value -5 is written behind its cast without a check, like the definition and
       // the encoding.
       m = {16, 2, -5, 3, kScales, kOffsets};
       Vyl_QuantizeParams_t p = params(1, 8);
       // The record keeps a pointer, so the expected line takes the helper's address with &,
       // unlike the other encodings, whose helper structs are named without it.
       p.bwAxisScaleOffsetMappedEncoding = &m;
       return p;
     },
     {"float q_bwAxisScaleOffsetMapped_scales[] = {0.5, 1, 0.100000001};",
      "int32_t q_bwAxisScaleOffsetMapped_offsets[] = {-1, 0, 7};",
      "Vyl_BwAxisScaleOffsetMapped_t q_bwAxisScaleOffsetMapped = {16, 2, "
      "(Vyl_QuantizationEncodingMapping_t)-5, 3, q_bwAxisScaleOffsetMapped_scales, "
      "q_bwAxisScaleOffsetMapped_offsets};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)8, "
      ".bwAxisScaleOffsetMappedEncoding = &q_bwAxisScaleOffsetMapped};"}},
    {"MappedNullOffsets",
     [](Vyl_BwAxisScaleOffsetMapped_t& m) {
       // Null offsets with count 3 turn into NULL without affecting the scales.
       m = {8, 0, 1, 3, kScales, nullptr};
       Vyl_QuantizeParams_t p = params(1, 8);
       p.bwAxisScaleOffsetMappedEncoding = &m;
       return p;
     },
     {"float q_bwAxisScaleOffsetMapped_scales[] = {0.5, 1, 0.100000001};",
      "Vyl_BwAxisScaleOffsetMapped_t q_bwAxisScaleOffsetMapped = {8, 0, "
      "(Vyl_QuantizationEncodingMapping_t)1, 3, q_bwAxisScaleOffsetMapped_scales, NULL};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)8, "
      ".bwAxisScaleOffsetMappedEncoding = &q_bwAxisScaleOffsetMapped};"}},
    {"MappedNullScalesCountZeroOffsetsSet",
     [](Vyl_BwAxisScaleOffsetMapped_t& m) {
       // Offsets are judged by the pointer alone: a set pointer with count 0 gives an empty array.
       m = {8, 0, 0, 0, nullptr, kOffsets};
       Vyl_QuantizeParams_t p = params(1, 8);
       p.bwAxisScaleOffsetMappedEncoding = &m;
       return p;
     },
     {"float q_bwAxisScaleOffsetMapped_scales[] = {};",
      "int32_t q_bwAxisScaleOffsetMapped_offsets[] = {};",
      "Vyl_BwAxisScaleOffsetMapped_t q_bwAxisScaleOffsetMapped = {8, 0, "
      "(Vyl_QuantizationEncodingMapping_t)0, 0, q_bwAxisScaleOffsetMapped_scales, "
      "q_bwAxisScaleOffsetMapped_offsets};",
      "Vyl_QuantizeParams_t q = {(Vyl_Definition_t)1, (Vyl_QuantizationEncoding_t)8, "
      ".bwAxisScaleOffsetMappedEncoding = &q_bwAxisScaleOffsetMapped};"}},
};

TEST(QuantizePrinter, WritesEachEncodingsLines) {
  for (const QuantizeCase& c : kCases) {
    // The cases share the same assertion lines, so the title is what identifies a failing case.
    SCOPED_TRACE(c.title);
    const dolvan_test::ScratchNames names;  // every case names its lines afresh
    // Declared here and not inside make, so that the pointer p may hold stays valid until the
    // printing is done.
    Vyl_BwAxisScaleOffsetMapped_t mapped{};
    const Vyl_QuantizeParams_t p = c.make(mapped);
    CodeWriter writer;
    // A failed ASSERT leaves the whole test, so the cases after it are not run.
    ASSERT_EQ(printQuantizeParams(p, "q", writer), 0u);
    std::string expected;
    // Adds the three-space indentation and the line break, which the cases leave out.
    for (const std::string& line : c.lines) expected += "   " + line + "\n";
    EXPECT_EQ(writer.text(), expected);
  }
}

TEST(QuantizePrinterRefusal, UnsupportedEncodingsWriteNothingAndLogASignedNumber) {
  // These tests have no fixture, so the capture has to be started by hand before messages can be
  // taken.
  dolvan_test::captureLogs();
  // 4, 5 and 7 lie between the supported encodings 3 and 8, so a plain range check could not tell
  // them apart.
  const struct {
    // Signed, as in the record. The pattern 0x80000000 is therefore expected as -2147483648, where
    // an unsigned print would give 2147483648.
    std::int32_t encoding;
    const char* message;
  } cases[] = {
      {5, "Unsupported quantization encoding: 5.\n"},
      {4, "Unsupported quantization encoding: 4.\n"},
      {7, "Unsupported quantization encoding: 7.\n"},
      {-1, "Unsupported quantization encoding: -1.\n"},
      {static_cast<std::int32_t>(0x80000000u), "Unsupported quantization encoding: -2147483648.\n"},
  };
  for (const auto& c : cases) {
    CodeWriter writer;
    EXPECT_EQ(printQuantizeParams(params(1, c.encoding), "q", writer), 1000u) << c.encoding;
    // The refusal comes before the first line, so a caller's writer is left without a half-printed
    // record.
    EXPECT_EQ(writer.text(), "");
    // Taking the messages also clears them, so each round has to find exactly its own one.
    EXPECT_EQ(dolvan_test::takeLogTexts(), std::vector<std::string>{c.message});
  }
}

}  // namespace
