/*
 * Pins the C text that CodeWriter composes. A typical case calls several write operations on one
 * writer and compares the whole block, taken once at the end with takeText, with a literal string,
 * so that order, indentation and separators are checked together. Some later cases build the
 * expected text with the functions of emit/value_text.h instead, which ties the fields written in
 * place to those functions. The last case puts a composed block into a small C program, compiles
 * it and runs it, so the shapes are also checked for what they do.
 */
#include "emit/code_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "emit/value_text.h"
#include "tests/support/c_program.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::CodeWriter;

// ----- statement shapes -----

TEST(CodeWriter, DeclarationsAtWidthThree) {
  CodeWriter w(3);
  w.writeDeclaration("Vyl_GraphHandle_t", "context_0_g");
  w.writeNullDeclaration("Vyl_OpConfig_t*", "node_0_params");
  // An empty name gets no special treatment: the space after the type and the semicolon are still
  // written, which leaves "int ;".
  w.writeDeclaration("int", "");
  EXPECT_EQ(w.takeText(false),
            "   Vyl_GraphHandle_t context_0_g;\n"
            "   Vyl_OpConfig_t* node_0_params = NULL;\n"
            "   int ;\n");
}

TEST(CodeWriter, DefaultWidthIsTheBlockIndentation) {
  // With no width passed, the line must start with the same three spaces that the other tests ask
  // for explicitly.
  CodeWriter w;
  w.writeFree("p");
  EXPECT_EQ(w.takeText(false), "   free(p);\n");
}

TEST(CodeWriter, ValidateInterfaceCallJoinsArguments) {
  CodeWriter w(3);
  w.writeValidateInterfaceCall("VALIDATE", "error", "interface", "backendFree", {});
  w.writeValidateInterfaceCall("VALIDATE", "error", "interface", "graphFinalize", {"graph_0"});
  const std::string handle = "context_0";
  w.writeValidateInterfaceCall("VALIDATE", "error", "interface", "contextCreate",
                               {"backend_0", "NULL", "context_0_config", "&" + handle});
  // The same call with a vector in place of the braced list; both forms have to join their
  // arguments with a comma and a space, and with nothing after the last one.
  const std::vector<std::string> args = {"a", "b"};
  w.writeValidateInterfaceCall("VALIDATE", "error", "interface", "graphExecute", args);
  // Neither an empty argument list nor an empty function name drops any punctuation: the dot and
  // the parentheses stay, giving o.().
  w.writeValidateInterfaceCall("M", "r", "o", "", std::vector<std::string>{});
  EXPECT_EQ(w.takeText(false),
            "   VALIDATE(error, interface.backendFree());\n"
            "   VALIDATE(error, interface.graphFinalize(graph_0));\n"
            "   VALIDATE(error, interface.contextCreate(backend_0, NULL, context_0_config, "
            "&context_0));\n"
            "   VALIDATE(error, interface.graphExecute(a, b));\n"
            "   M(r, o.());\n");
}

TEST(CodeWriter, ValidateCallOfAPlainFunction) {
  CodeWriter w(3);
  w.writeValidateCall("VALIDATE", "error", "VylDolvan_initialize", {"cfg", "NULL"});
  w.writeValidateCall("VALIDATE", "error", "f", std::vector<std::string>{});
  EXPECT_EQ(w.takeText(false),
            "   VALIDATE(error, VylDolvan_initialize(cfg, NULL));\n"
            "   VALIDATE(error, f());\n");
}

TEST(CodeWriter, StaticArrayRead) {
  CodeWriter w(3);
  // The element count lands in two places, the array bound and the third argument of fread, while
  // the element size goes only to fread. The counts are the two ends of the 32-bit range; the
  // upper one must come out as 4294967295, not as -1.
  w.writeStaticArrayRead("uint8_t", "tensor_0_data", 1, 0, "fp");
  w.writeStaticArrayRead("float", "t", 4, std::numeric_limits<std::uint32_t>::max(), "fp");
  EXPECT_EQ(w.takeText(false),
            "   static uint8_t tensor_0_data[0];\n"
            "   fread(tensor_0_data, 1, 0, fp);\n"
            "   static float t[4294967295];\n"
            "   fread(t, 4, 4294967295, fp);\n");
}

TEST(CodeWriter, BinaryFileStatements) {
  CodeWriter w(3);
  w.writeMallocDeclaration("uint8_t*", "context_0_buf", "context_0_size");
  // One call gives the declaration and its failure check. The check returns -1, so the block has
  // to stand in a function that returns int, and its inner lines sit one step deeper, at six
  // spaces. The file name appears twice, in fopen and in the message.
  w.writeFileOpen("context_0_fp", "context_0.bin", "wb");
  w.writeFwrite("context_0_buf", 1, "context_0_size", "context_0_fp");
  w.writeFclose("context_0_fp");
  w.writeFree("context_0_buf");
  EXPECT_EQ(w.takeText(false),
            "   uint8_t* context_0_buf = (uint8_t*)malloc(context_0_size);\n"
            "   FILE* context_0_fp = fopen(\"context_0.bin\", \"wb\");\n"
            "   if (!context_0_fp) {\n"
            "      printf(\"ERROR: File open of context_0.bin failed on line: %d\\n\", __LINE__);\n"
            "      return -1;\n"
            "   }\n"
            "   fwrite(context_0_buf, 1, context_0_size, context_0_fp);\n"
            "   fclose(context_0_fp);\n"
            "   free(context_0_buf);\n");
}

TEST(CodeWriter, BlankLineIsNeverIndented) {
  CodeWriter w(3);
  // Two steps of three spaces on top of the starting three put nine in front of the declaration,
  // while the blank line written at the same depth stays a bare newline.
  w.changeIndent(2);
  w.writeBlankLine();
  w.writeDeclaration("int", "x");
  EXPECT_EQ(w.takeText(false), "\n         int x;\n");
}

TEST(CodeWriter, ChangeIndentStepsAndClamps) {
  CodeWriter w(3);
  w.changeIndent(0);
  w.writeLine("a");
  w.changeIndent(1);
  w.writeLine("b");
  w.changeIndent(-1);
  w.writeLine("c");
  w.changeIndent(-5);  // more than there is: empties the indentation
  w.writeLine("d");
  // Indentation grows again from zero, not from the negative depth that the call with -5 would
  // have reached, so one step gives three spaces.
  w.changeIndent(1);
  w.writeLine("e");
  // The smallest 32-bit value has no positive counterpart, so a clamp that negated the step would
  // overflow. It must simply empty the indentation, as -5 did.
  w.changeIndent(std::numeric_limits<std::int32_t>::min());
  w.writeLine("f");
  EXPECT_EQ(w.takeText(false), "   a\n      b\n   c\nd\n   e\nf\n");
}

TEST(CodeWriter, TakeText) {
  CodeWriter block(3);
  block.writeValidateInterfaceCall("VALIDATE", "error", "interface", "logFree", {"log"});
  const std::string text = block.takeText(true);
  // Without this check a text shorter than three characters would make size() - 3 wrap round, and
  // substr would throw instead of failing the test.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), ";\n\n");

  CodeWriter fresh(3);
  // The closing blank line is added even when nothing was written, so a caller that wants no
  // output for an empty block has to pass false.
  EXPECT_EQ(fresh.takeText(true), "\n");
  CodeWriter empty(3);
  EXPECT_EQ(empty.takeText(false), "");
}

// ----- initializer lines -----

TEST(CodeWriter, WriteLineIsIndentedText) {
  CodeWriter w(3);
  w.writeLine("// Tensor data");
  EXPECT_EQ(w.text(), "   // Tensor data\n");
}

TEST(CodeWriter, ArrayInitOfTextElements) {
  CodeWriter w(3);
  w.writeArrayInit("const VylContext_Config_t*", "context_0_config_0",
                   {"&context_0_priority_0", "NULL"});
  w.writeArrayInit("uint32_t", "dims", {"4"});
  w.writeArrayInit("uint32_t", "none", {});
  w.writeArrayInit("Vyl_Tensor_t", "inputs", std::vector<std::string>{"t0", "t1", "t2"});
  EXPECT_EQ(w.takeText(false),
            "   const VylContext_Config_t* context_0_config_0[] = {&context_0_priority_0, NULL};\n"
            "   uint32_t dims[] = {4};\n"
            "   uint32_t none[] = {};\n"
            "   Vyl_Tensor_t inputs[] = {t0, t1, t2};\n");
}

TEST(CodeWriter, ArrayInitOfNumbers) {
  CodeWriter w(3);
  // Nine significant digits are enough to read a float back unchanged, so 0.1f becomes
  // 0.100000001. A whole number such as 1 gets no decimal point, and 1e9, which would need ten
  // digits, goes to exponent form.
  w.writeArrayInit("float", "scales", std::vector<float>{0.1f, 1.0f, 1e9f});
  w.writeArrayInit("int32_t", "offsets", std::vector<std::int32_t>{-5, 0, 2147483647});
  // INFINITY and NAN are macros of math.h, so a program holding such a line has to include that
  // header. This call and the next use the form that takes a pointer and a count.
  const float special[] = {std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  w.writeArrayInit("float", "special", special, 3);
  // Spelled as a subtraction because 2147483648 alone does not fit in an int; the generated text
  // has the plain number -2147483648.
  const std::int32_t one[] = {-2147483647 - 1};
  w.writeArrayInit("int32_t", "one", one, 1);
  w.writeArrayInit("float", "empty", std::vector<float>{});
  EXPECT_EQ(w.takeText(false),
            "   float scales[] = {0.100000001, 1, 1e+09};\n"
            "   int32_t offsets[] = {-5, 0, 2147483647};\n"
            "   float special[] = {INFINITY, -INFINITY, NAN};\n"
            "   int32_t one[] = {-2147483648};\n"
            "   float empty[] = {};\n");
}

TEST(CodeWriter, ArrayInitOfUnsignedNumbers) {
  CodeWriter w(3);
  const std::uint32_t dims[] = {0, 1, 4294967295u};
  w.writeArrayInit("uint32_t", "dims", dims, 3);
  // Bytes have to come out as numbers. Text output that took uint8_t for a character type would
  // write the raw bytes 0, 1 and 255 here.
  const std::uint8_t flags[] = {0, 1, 255};
  w.writeArrayInit("uint8_t", "flags", flags, 3);
  // The count decides, not the pointer: dims still holds three values, yet the braces stay empty.
  w.writeArrayInit("uint32_t", "none", dims, 0);
  EXPECT_EQ(w.takeText(false),
            "   uint32_t dims[] = {0, 1, 4294967295};\n"
            "   uint8_t flags[] = {0, 1, 255};\n"
            "   uint32_t none[] = {};\n");
}

// The buffer a thread keeps from block to block: a block far longer than it grows it, a writer
// made while another is open composes apart from it, and the next writer starts empty whatever
// the kept buffer last held.
TEST(CodeWriter, LongAndNestedBlocksKeepTheirOwnText) {
  std::string expectedOuter;
  std::string expectedInner;
  {
    // The inner scope ends the long writer before the loop below starts, so the writers made there
    // can meet whatever buffer it left behind.
    CodeWriter outer(3);
    for (int i = 0; i < 3000; ++i) {  // about 100 KiB: past the kept size too
      const std::string name = "variable_number_" + std::to_string(i);
      outer.writeStructInit("Vyl_Tensor_t", name, {std::uint32_t(i), std::int32_t(-i), "NULL"});
      expectedOuter += "   Vyl_Tensor_t " + name + " = {" + std::to_string(i) + ", " +
                       std::to_string(-i) + ", NULL};\n";
      // Opened halfway, with 1501 lines already in the outer block, and gone before the next of
      // them is written. If the two shared text, the inner declaration would show up in the outer
      // block or some of its lines would be lost.
      if (i == 1500) {
        CodeWriter inner(3);
        inner.writeDeclaration("int", "inner");
        expectedInner = inner.takeText(true);
      }
    }
    // Reading with text() leaves the block as it was: takeText on the next line still returns all
    // of it, plus the blank line.
    EXPECT_EQ(outer.text(), expectedOuter);
    EXPECT_EQ(outer.takeText(true), expectedOuter + "\n");
  }
  EXPECT_EQ(expectedInner, "   int inner;\n\n");
  // The first round follows the long block and the second follows a short one, so leftovers of
  // either size would show in the check for empty text.
  for (int round = 0; round < 2; ++round) {
    CodeWriter next(3);
    EXPECT_EQ(next.text(), "");
    next.writeLine("x");
    EXPECT_EQ(std::string(next.finishText(true)), "   x\n\n");
  }
}

// Texts of every length from empty to past the short-copy sizes land whole, in every shape that
// copies them, next to neighbours that would show a byte written out of place.
TEST(CodeWriter, TextsOfEveryLengthLandWhole) {
  CodeWriter w(3);
  std::string expected;
  for (std::size_t n = 0; n <= 100; ++n) {
    std::string text;
    // The letters depend on the length as well as the position: length 2 gives cd and length 3
    // gives def. A byte left over from the previous text or copied from the wrong offset therefore
    // differs from the one expected.
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + (n + i) % 26);
    // Each text passes through as a type, a name, a bare field and a quoted literal. Lower-case
    // letters need no escaping, so the literal is just the text between quotes.
    w.writeStructInit(
        text, "s", {std::string_view(text), 7u, dolvan::StructField::literalOrNull(text.c_str())});
    w.writeArrayInit("t", text, {std::string_view(text), std::string_view("x")});
    w.writeNullDeclaration(text, text);
    expected += "   " + text + " s = {" + text + ", 7, \"" + text + "\"};\n";
    expected += "   t " + text + "[] = {" + text + ", x};\n";
    expected += "   " + text + " " + text + " = NULL;\n";
  }
  EXPECT_EQ(w.takeText(false), expected);
}

TEST(CodeWriter, StructInitOfEveryFieldKind) {
  CodeWriter w(3);
  // The two numbers have the same 32 bits, and only the C++ type of the field decides between
  // 4294967295 and -1.
  w.writeStructInit("Vyl_X_t", "x", {std::numeric_limits<std::uint32_t>::max(), -1});
  const std::string var = "tensor_0";
  // Plain strings are copied as they stand, without quotes, which is how NULL, 0 or a nested {0}
  // gets into an initializer. Quoting is asked for with literalOrNull.
  w.writeStructInit("Vyl_ClientBuffer_t", "buf", {"NULL", "0"});
  w.writeStructInit("Vyl_Param_t", "p", {std::string_view("(Vyl_ParamType_t)1"), var, "{0}"});
  w.writeStructInit("Vyl_BwAxisScaleOffset_t", "q",
                    {8u, std::int32_t{-3}, 0u, dolvan::floatToString(0.5f), "NULL"});
  EXPECT_EQ(w.takeText(false),
            "   Vyl_X_t x = {4294967295, -1};\n"
            "   Vyl_ClientBuffer_t buf = {NULL, 0};\n"
            "   Vyl_Param_t p = {(Vyl_ParamType_t)1, tensor_0, {0}};\n"
            "   Vyl_BwAxisScaleOffset_t q = {8, -3, 0, 0.5, NULL};\n");
}

// The fields written straight into the line give what the texts made for them would give.
TEST(CodeWriter, StructFieldsWrittenInPlaceMatchTheirTexts) {
  using dolvan::StructField;
  // Holds characters that a C literal has to escape, the quote and the newline, and a percent
  // sign, which stays as it is because the text is no format string. The question mark is escaped
  // too, so it cannot form a trigraph.
  const char* const clientName = "a\"b?\n%";
  CodeWriter w(3);
  // A null pointer becomes the word NULL while an empty string becomes a pair of quotes. The
  // prefixed field with two empty parts writes nothing, but its separator remains, hence the comma
  // and space before the closing brace.
  w.writeStructInit("Vyl_T_t", "t",
                    {StructField::enumCast("Vyl_DataType_t", 1032),
                     StructField::enumCast("Vyl_TensorType_t", -2147483647 - 1),
                     StructField::literalOrNull(clientName), StructField::literalOrNull(nullptr),
                     StructField::literalOrNull(""), StructField::prefixed(".v1 = ", "t_v1"),
                     StructField::prefixed("", "")});
  const std::string expected =
      "   Vyl_T_t t = {" + dolvan::toEnumCast("Vyl_DataType_t", 1032) + ", " +
      dolvan::toEnumCast("Vyl_TensorType_t", std::int32_t{-2147483647 - 1}) + ", " +
      dolvan::toCStringLiteralOrNull(clientName) + ", " + dolvan::toCStringLiteralOrNull(nullptr) +
      ", " + dolvan::toCStringLiteralOrNull("") + ", .v1 = t_v1, };\n";
  EXPECT_EQ(w.takeText(false), expected);
  // Spelling the line out as well keeps the comparison above from passing when the fields and the
  // value_text functions change together.
  EXPECT_EQ(expected,
            "   Vyl_T_t t = {(Vyl_DataType_t)1032, (Vyl_TensorType_t)-2147483648, "
            "\"a\\\"b\\?\\n%\", NULL, \"\", .v1 = t_v1, };\n");
}

// Fields passed as arguments give the line the StructField list gives, and the texts of
// emit/value_text.h, kind by kind, at the boundaries of the decimal digits.
TEST(CodeWriter, StructInitOfArgumentsMatchesTheListForm) {
  using dolvan::StructField;
  const char* const clientName = "a\"b?\n%\x7f";
  const std::string var = "tensor_0";
  const std::string_view view = "(void*)d";
  const char* const pointer = "p";
  // Both writers get the same fields in step, and each is compared with the expected text instead
  // of with the other, so a mistake they share is caught too.
  CodeWriter list(3);
  CodeWriter arguments(3);
  std::string expected;
  // Pairs such as 9 and 10 or 99 and 100 stand on either side of a change in the number of digits,
  // where a digit count would go wrong by one.
  for (const std::uint32_t u : {0u, 9u, 10u, 99u, 100u, 999u, 1000u, 4294967295u}) {
    list.writeStructInit("U", "u", {u});
    arguments.writeStructInit("U", "u", u);
    expected += "   U u = {" + dolvan::toDecimal(u) + "};\n";
  }
  // The smallest value is the one whose digits cannot be had by negating it within 32 bits.
  for (const std::int32_t i : {0, -1, -9, -10, -99, -100, 2147483647, -2147483647 - 1}) {
    list.writeStructInit("I", "i", {i, StructField::enumCast("E", i)});
    arguments.writeStructInit("I", "i", i, dolvan::EnumCastField{"E", i});
    expected += "   I i = {" + dolvan::toDecimal(i) + ", " + dolvan::toEnumCast("E", i) + "};\n";
  }
  // The cast gives the null pointer the type of its neighbours; with a bare nullptr the list's
  // element type could not be deduced.
  for (const char* const text : {clientName, static_cast<const char*>(nullptr), ""}) {
    list.writeStructInit("L", "l", {StructField::literalOrNull(text)});
    arguments.writeStructInit("L", "l", dolvan::LiteralOrNullField(text));
    expected += "   L l = {" + dolvan::toCStringLiteralOrNull(text) + "};\n";
  }
  list.writeStructInit("Vyl_T_t", var,
                       {"NULL", var, view, pointer, StructField::prefixed(".v1 = ", var),
                        StructField::prefixed("", "")});
  arguments.writeStructInit("Vyl_T_t", var, "NULL", var, view, pointer,
                            dolvan::PrefixedField{".v1 = ", var}, dolvan::PrefixedField{"", ""});
  expected += "   Vyl_T_t tensor_0 = {NULL, tensor_0, (void*)d, p, .v1 = tensor_0, };\n";
  EXPECT_EQ(list.takeText(false), expected);
  EXPECT_EQ(arguments.takeText(false), expected);
}

// The statement shapes are C: a block composed with every operation compiles with the system
// compiler inside a frame-like main and does what it says.
TEST(CodeWriter, ComposedBlockCompilesAndRuns) {
  dolvan_test::ScratchDir dir;
  // The program opens its files by bare name, so it depends on the scratch directory being the
  // current one. These four bytes add up to 10, the count it prints first.
  dolvan_test::writeFile(dir.file("data.bin"), std::string("\x01\x02\x03\x04", 4));

  CodeWriter w(3);
  w.writeLine("// a block of every shape");
  w.writeDeclaration("uint32_t", "count");
  w.writeNullDeclaration("const char*", "name");
  w.writeStaticArrayRead("uint8_t", "bytes", 1, 4, "fp");
  w.writeArrayInit("float", "scales",
                   std::vector<float>{0.5f, -std::numeric_limits<float>::infinity()});
  w.writeArrayInit("int32_t", "offsets", std::vector<std::int32_t>{-5, 7});
  w.writeArrayInit("const char*", "names", {dolvan::toCStringLiteral("a\"b"), "NULL"});
  w.writeStructInit("Pair_t", "pair", {-1, 4294967295u});
  // This call sets count through the pointer, so it has to come after the read that fills bytes
  // and before the malloc that uses count as its size.
  w.writeValidateInterfaceCall("VALIDATE", "error", "interface", "sum", {"bytes", "4", "&count"});
  w.writeValidateCall("VALIDATE", "error", "check", {});
  w.writeMallocDeclaration("uint8_t*", "copy", "count");
  w.writeFileOpen("out_fp", "copy.bin", "wb");
  // The count is any C expression given as text. Here sizeof gives 4 because bytes is an array in
  // the generated program; on a pointer it would give the pointer's size.
  w.writeFwrite("bytes", 1, "sizeof bytes", "out_fp");
  w.writeFclose("out_fp");
  w.writeFree("copy");
  w.writeBlankLine();
  // Prints the variables so that their values can be checked, and so that none is reported as
  // unused, which -Werror would turn into a failed build. The sign test is needed because isinf
  // alone does not tell the two infinities apart.
  w.writeLine(
      "printf(\"%u %s %d %d %g %d %u %u\\n\", count, name ? name : \"null\", "
      "offsets[0], offsets[1], scales[0], pair.a, pair.b, (unsigned)(isinf(scales[1]) && scales[1] "
      "< 0));");
  w.writeLine("printf(\"%s\\n\", names[0]);");
  const std::string block = w.takeText(true);

  // The frame supplies what the block takes for granted: the stream fp, the variables error and
  // interface, the VALIDATE macro and Pair_t. Main returns error, so a failed call shows in the
  // exit code, as does a missing data file, with 2.
  const std::string source =
      "#include <math.h>\n"
      "#include <stdint.h>\n"
      "#include <stdio.h>\n"
      "#include <stdlib.h>\n"
      "#define VALIDATE(res, value) do { if ((res) == 0) (res) = (value); } while (0)\n"
      "typedef struct { int32_t a; uint32_t b; } Pair_t;\n"
      "typedef struct { int (*sum)(const uint8_t*, uint32_t, uint32_t*); } Interface_t;\n"
      "static int sumBytes(const uint8_t* b, uint32_t n, uint32_t* out) {\n"
      "  *out = 0;\n"
      "  for (uint32_t i = 0; i < n; ++i) *out += b[i];\n"
      "  return 0;\n"
      "}\n"
      "static int check(void) { return 0; }\n"
      "int main(void) {\n"
      "   int error = 0;\n"
      "   Interface_t interface = {sumBytes};\n"
      "   FILE* fp = fopen(\"data.bin\", \"rb\");\n"
      "   if (!fp) return 2;\n" +
      block +
      "   fclose(fp);\n"
      "   return error;\n"
      "}\n";
  const dolvan_test::CProgramResult run = dolvan_test::compileAndRunC(dir.path(), "block", source);
  ASSERT_TRUE(run.compiled) << run.compilerOutput << "\n" << source;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "10 null -5 7 0.5 -1 4294967295 1\na\"b\n");
  EXPECT_EQ(dolvan_test::readFile(dir.file("copy.bin")), std::string("\x01\x02\x03\x04", 4));
}

}  // namespace
