/*
 * Checks the text forms that names, numbers and strings take in generated C, from the string in
 * memory to what a C compiler makes of it. Most tests walk a table of inputs and exact expected
 * texts. Where a table cannot cover enough, a sweep compares the result with snprintf or with a
 * second form of the same function. Two tests go further: they paste the texts into a small C
 * program, compile and run it, and compare its output with bytes computed here without the code
 * under test. Random values come from generators with fixed seeds, so a failure repeats on the
 * next run.
 */
#include "emit/value_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/c_program.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::LiteralPosition;

// Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
// aliasing rules. Any pattern is accepted, so random input can yield NaN or infinity and callers
// that need finite values must filter.
float floatFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The inverse of floatFromBits. It tells apart values that compare equal, such as 0 and -0, which
// is why failure messages and the read-back test use bits.
std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ----- identifiers -----

struct IdentifierCase {
  std::string name;
  std::string expected;
};

// The cases fix three rules: letters, digits and underscores stay; a space and each of / | - : ; .
// , + becomes one underscore; other bytes vanish. A result starting with a digit then gets an
// underscore in front, so "3x3 conv" gives "_3x3_conv". Two consequences matter to callers:
// different names can collide ("a-b" and "a_b"), and a name can come out empty ("$%&").
TEST(ToIdentifier, FollowsTheIdentifierRule) {
  const std::vector<IdentifierCase> cases = {
      {"conv2d/relu-1", "conv2d_relu_1"},
      {"3x3 conv", "_3x3_conv"},
      {"a.b,c;d", "a_b_c_d"},
      {"x=y(z)", "xyz"},
      {"_x", "_x"},
      {"9", "_9"},
      {"", ""},
      {"$%&", ""},
      {"caf\xC3\xA9 cr\xC3\xA8me", "caf_crme"},  // UTF-8 letters lose every byte
      {"a-b", "a_b"},
      {"a_b", "a_b"},
      {" /|-:;.,+", "_________"},
      {"a\tb\nc\x7F"
       "d",
       "abcd"},
      {"\xC3\xA9"
       "1",
       "_1"},  // the digit rule looks at the result, not the input
      {"Zz09", "Zz09"},
  };
  for (const IdentifierCase& c : cases) {
    EXPECT_EQ(dolvan::toIdentifier(c.name), c.expected) << "name: " << c.name;
  }
}

// The digit rule applies to the appended piece alone, even though text already stands before it:
// "1st graph" becomes "_1st_graph", hence the double underscore after "context_0_".
TEST(ToIdentifier, AppendsAfterExistingText) {
  std::string out = "context_0_";
  dolvan::appendIdentifier(out, "1st graph");
  EXPECT_EQ(out, "context_0__1st_graph");
}

// ----- floats -----

struct FloatCase {
  float value;
  std::string expected;
};

TEST(FloatToString, WritesNineSignificantDigitsLikePercentNineG) {
  const std::vector<FloatCase> cases = {
      {1.0f, "1"},
      {0.1f, "0.100000001"},
      {0.5f, "0.5"},
      {1e9f, "1e+09"},
      {1e-5f, "9.99999975e-06"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {FLT_MAX, "3.40282347e+38"},
      {FLT_MIN, "1.17549435e-38"},
      {-2.5f, "-2.5"},
      {123456789.0f, "123456792"},
      {0.0001f, "9.99999975e-05"},
      {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(dolvan::floatToString(c.value), c.expected) << "bits " << std::hex << bitsOf(c.value);
  }
}

// The number path must agree with the C library's "%.9g" for every finite float, not only the
// examples: a deterministic sweep over random bit patterns.
TEST(FloatToString, AgreesWithSnprintfOnRandomFiniteFloats) {
  std::mt19937 random(20240611u);
  int checked = 0;
  // Counts only finite values, so skipped NaN and infinity patterns do not reduce the 200000
  // comparisons. Those patterns are left out because their text deliberately differs from what
  // snprintf prints.
  while (checked < 200000) {
    const float value = floatFromBits(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.9g", static_cast<double>(value));
    // ASSERT rather than EXPECT, so that a broken conversion stops at its first value instead of
    // reporting up to 200000 failures.
    ASSERT_EQ(dolvan::floatToString(value), expected) << "bits " << std::hex << bitsOf(value);
    ++checked;
  }
}

// The C library would print "nan" and "inf", which are not constants in C, so the macro names are
// written instead. NaN loses its sign and payload, while infinity keeps its sign.
TEST(FloatToString, WritesNanAndInfinitiesAsMathMacros) {
  EXPECT_EQ(dolvan::floatToString(std::numeric_limits<float>::quiet_NaN()), "NAN");
  EXPECT_EQ(dolvan::floatToString(-std::numeric_limits<float>::quiet_NaN()), "NAN");
  EXPECT_EQ(dolvan::floatToString(floatFromBits(0x7F800001u)), "NAN");  // signalling, payload 1
  EXPECT_EQ(dolvan::floatToString(std::numeric_limits<float>::infinity()), "INFINITY");
  EXPECT_EQ(dolvan::floatToString(-std::numeric_limits<float>::infinity()), "-INFINITY");
}

TEST(FloatToString, AppendFormAppends) {
  std::string out = "{";
  dolvan::appendFloat(out, 0.5f);
  out += ", ";
  dolvan::appendFloat(out, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(out, "{0.5, -INFINITY");
}

struct Bfloat16Case {
  std::uint16_t bits;
  std::string expected;
};

// The 16 bits are the top half of a float whose lower half is zero. For example, 0x4049 widens to
// 0x40490000, which is 3.140625, and is then written by the same rules as a float.
TEST(Bfloat16ToString, WidensToTheUpperHalfOfAFloat) {
  const std::vector<Bfloat16Case> cases = {
      {0x3F80, "1"},   {0xBF80, "-1"},  {0x4049, "3.140625"},       {0x3DCD, "0.100097656"},
      {0x0000, "0"},   {0x8000, "-0"},  {0x7F80, "INFINITY"},       {0xFF80, "-INFINITY"},
      {0x7FC0, "NAN"}, {0xFFC1, "NAN"}, {0x7F7F, "3.38953139e+38"},
  };
  for (const Bfloat16Case& c : cases) {
    EXPECT_EQ(dolvan::bfloat16ToString(c.bits), c.expected) << "bits " << std::hex << c.bits;
  }
}

// Every float text, NaN and infinities included, is C that reads back as the value: compiled with
// the system compiler into an initializer, against the API header alone, as the generated
// program holds them.
TEST(FloatToString, TextReadsBackInACProgram) {
  dolvan_test::ScratchDir dir;
  std::vector<float> values = {1.0f,
                               0.1f,
                               0.5f,
                               1e9f,
                               1e-5f,
                               -0.0f,
                               FLT_MAX,
                               -FLT_MAX,
                               FLT_MIN,
                               std::numeric_limits<float>::denorm_min(),
                               3.14159274f,
                               -123456.789f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 random(7u);
  // The 16 chosen values above are topped up with 384 random finite ones.
  while (values.size() < 400) {
    const float value = floatFromBits(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) values.push_back(value);
  }
  const std::vector<std::uint16_t> brainFloats = {0x3F80, 0x4049, 0x3DCD, 0x7F80, 0xFF80, 0x7FC0};

  std::string initializer;
  // The texts carry no f suffix, so the compiler reads a double or, for "1", an integer and
  // converts it to float in the initializer. The comma after the last element is allowed in C.
  for (float v : values) initializer += "  " + dolvan::floatToString(v) + ",\n";
  for (std::uint16_t b : brainFloats) initializer += "  " + dolvan::bfloat16ToString(b) + ",\n";
  const std::string source =
      "#include \"VylInterface.h\"\n"  // the generated program's only include: NAN, INFINITY
      "#include <stdio.h>\n"
      "#include <string.h>\n"
      "int main(void) {\n"
      "  float values[] = {\n" +
      initializer +
      "  };\n"
      "  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {\n"
      "    uint32_t bits;\n"
      "    memcpy(&bits, &values[i], sizeof bits);\n"
      "    printf(\"%s %08x\\n\", isnan(values[i]) ? \"nan\" : \"num\", (unsigned)bits);\n"
      "  }\n"
      "  return 0;\n"
      "}\n";
  const dolvan_test::CProgramResult run = dolvan_test::compileAndRunC(dir.path(), "floats", source);
  ASSERT_TRUE(run.compiled) << run.compilerOutput;
  ASSERT_EQ(run.exitCode, 0) << run.output;

  std::string expected;
  // Builds the line the program should print for one value, straight from its bits and not from
  // the text under test.
  auto expect = [&expected](float v) {
    if (std::isnan(v)) {
      expected += "nan\n";  // NaN bits are not compared: any NaN is a right answer
      return;
    }
    // "-0" is the "%.9g" text of negative zero; C reads it as the integer 0, so the float comes
    // back as +0 (equal in value, sign of zero not kept).
    if (v == 0.0f) v = 0.0f;
    char line[32];
    std::snprintf(line, sizeof line, "num %08x\n", static_cast<unsigned>(bitsOf(v)));
    expected += line;
  };
  for (float v : values) expect(v);
  // The bfloat16 values come after the floats, as in the initializer, because the two outputs are
  // compared as whole strings. The shift widens them independently of bfloat16ToString.
  for (std::uint16_t b : brainFloats) expect(floatFromBits(static_cast<std::uint32_t>(b) << 16));

  std::string actual;  // the program's lines, NaN bit patterns dropped
  std::size_t start = 0;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    // A last line without a newline is still taken, up to the end of the output.
    if (end == std::string::npos) end = run.output.size();
    const std::string line = run.output.substr(start, end - start);
    // rfind with position 0 is a starts-with test. A line such as "nan 7fc00000" shrinks to "nan",
    // matching what the lambda wrote.
    actual += (line.rfind("nan", 0) == 0 ? std::string("nan") : line) + "\n";
    start = end + 1;
  }
  EXPECT_EQ(actual, expected);
}

// ----- integers and enum casts -----

enum class Colour : std::int32_t { red = 3, negative = -7 };

// The limits of each signed type are included because the minimum has no positive counterpart:
// negating -2147483648 in 32 bits would overflow. Enums are cast from their underlying value, sign
// included.
TEST(Decimal, PlainDecimalForEveryWidth) {
  EXPECT_EQ(dolvan::toDecimal(std::uint32_t{0}), "0");
  EXPECT_EQ(dolvan::toDecimal(std::numeric_limits<std::uint32_t>::max()), "4294967295");
  EXPECT_EQ(dolvan::toDecimal(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(dolvan::toDecimal(std::int32_t{-1}), "-1");
  EXPECT_EQ(dolvan::toDecimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(dolvan::toDecimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(dolvan::toDecimal(std::uint8_t{200}), "200");  // not a character
  EXPECT_EQ(dolvan::toEnumCast("Vyl_DataType_t", 1032u), "(Vyl_DataType_t)1032");
  EXPECT_EQ(dolvan::toEnumCast("Colour_t", Colour::red), "(Colour_t)3");
  EXPECT_EQ(dolvan::toEnumCast("Colour_t", Colour::negative), "(Colour_t)-7");
  std::string out = "x = ";
  dolvan::appendDecimal(out, std::int64_t{-42});
  EXPECT_EQ(out, "x = -42");
}

// ----- string literals -----

struct LiteralCase {
  std::string text;
  // Decides whether '%' is doubled: in a printf format a single one would start a conversion,
  // elsewhere it stands for itself.
  LiteralPosition position;
  std::string expected;
};

// Control bytes without a short escape become three octal digits. With fewer, a digit that follows
// would be absorbed: NUL then '7' must be "\0007", as "\07" would be a single byte. A question
// mark is escaped so that no trigraph can form, and bytes from 0x80 up pass through unchanged.
TEST(ToCStringLiteral, EscapesByTheLiteralRule) {
  const LiteralPosition plain = LiteralPosition::plain;
  const LiteralPosition format = LiteralPosition::printfFormat;
  const std::vector<LiteralCase> cases = {
      {"", plain, R"("")"},
      {"\"", plain, R"("\"")"},
      {"params.bin", plain, R"("params.bin")"},
      {"100%.bin", plain, R"("100%.bin")"},
      {"100%.bin", format, R"("100%%.bin")"},
      {"%%", format, R"("%%%%")"},
      {"a\\b", plain, R"("a\\b")"},
      {"?\?=", plain, R"("\?\?=")"},
      {"\n\r\t", plain, R"("\n\r\t")"},
      {"\x01", plain, R"("\001")"},
      {std::string("a\0"
                   "7",
                   3),
       plain, R"("a\0007")"},  // exactly three digits: no run-on
      {"\x1F\x7F\x1B", plain, R"("\037\177\033")"},
      {"caf\xC3\xA9 \xFF\x80", plain, "\"caf\xC3\xA9 \xFF\x80\""},
      {"q\"%\\?\n", format, R"("q\"%%\\\?\n")"},
  };
  for (const LiteralCase& c : cases) {
    EXPECT_EQ(dolvan::toCStringLiteral(c.text, c.position), c.expected) << "text: " << c.text;
  }
}

// appendEscapedString adds no quotes, so the caller supplies both. A null pointer gives the bare
// word NULL, which is distinct from the quoted empty literal.
TEST(ToCStringLiteral, EscapedBodyAndNullForms) {
  std::string out = "fopen(\"";
  dolvan::appendEscapedString(out, "my \"data\".bin");
  out += "\"";
  EXPECT_EQ(out, R"(fopen("my \"data\".bin")");
  EXPECT_EQ(dolvan::toCStringLiteralOrNull(nullptr), "NULL");
  EXPECT_EQ(dolvan::toCStringLiteralOrNull("op\"1"), R"("op\"1")");
  std::string literal = "x = ";
  dolvan::appendCStringLiteral(literal, "50%", LiteralPosition::printfFormat);
  EXPECT_EQ(literal, R"(x = "50%%")");
}

// The in-place form writes what the appending form appends, within the room it promises: every
// byte value alone (the octal escapes are the longest), and all of them in a row.
TEST(ToCStringLiteral, InPlaceFormWritesTheAppendedTextWithinItsRoom) {
  std::vector<std::string> texts;
  std::string allBytes;
  for (int b = 0; b < 256; ++b) {
    texts.emplace_back(1, static_cast<char>(b));
    allBytes += static_cast<char>(b);
  }
  texts.push_back(allBytes);
  for (const std::string& text : texts) {
    std::string expected;
    dolvan::appendEscapedString(expected, text);
    // One byte more than promised, filled with '#', serves as a guard: if it changes, the writer
    // went past its room, for instance by adding a terminator.
    std::vector<char> room(dolvan::maxEscapedSize(text.size()) + 1, '#');
    // The returned pointer is one past the last byte written, so the length is the difference from
    // the start.
    char* const end = dolvan::writeEscapedString(room.data(), text);
    ASSERT_LE(end - room.data(), static_cast<std::ptrdiff_t>(room.size() - 1));
    EXPECT_EQ(std::string(room.data(), static_cast<std::size_t>(end - room.data())), expected);
    EXPECT_EQ(room.back(), '#');
  }
}

// Every byte value, trigraph sequences and '%' read back from the literal byte for byte, also when
// the compiler honours trigraphs (-std=c11); in format position printf prints the text itself.
TEST(ToCStringLiteral, CompilerReadsBackTheTextByteForByte) {
  dolvan_test::ScratchDir dir;
  std::string allBytes;
  for (int b = 255; b >= 0; --b) allBytes += static_cast<char>(b);
  const std::vector<std::string> texts = {allBytes,
                                          "?\?=?\?(?\?/?\?)?\?'?\?<?\?!?\?>?\?-",
                                          "0\x01"
                                          "1\x02"
                                          "23",
                                          "%d %s %%",
                                          "",
                                          "end\\"};

  std::string table;
  std::string lengths;
  // The lengths travel in their own table because a text may contain NUL, where strlen would stop
  // early.
  for (const std::string& t : texts) {
    table += "  " + dolvan::toCStringLiteral(t) + ",\n";
    lengths += "  " + std::to_string(t.size()) + ",\n";
  }
  std::string expectedHex;
  for (const std::string& t : texts) {
    // Unsigned, since a negative char would widen to an int and print as ffffffff instead of ff.
    for (unsigned char c : t) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", c);
      expectedHex += hex;
    }
    expectedHex += "\n";
  }
  // Holds a '%s' with no argument to match it: were the percent signs not doubled, printf would
  // read a missing argument. It is printed last and without a newline, so it ends the expected
  // output.
  const std::string formatText = "100%.bin \"q\" \\ ?\?= %s";
  const std::string source =
      "#include <stdio.h>\n"
      "static const char* texts[] = {\n" +
      table +
      "};\n"
      "static const unsigned lengths[] = {\n" +
      lengths +
      "};\n"
      "int main(void) {\n"
      "  for (unsigned i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {\n"
      "    for (unsigned j = 0; j < lengths[i]; ++j) printf(\"%02x\", (unsigned "
      "char)texts[i][j]);\n"
      "    printf(\"\\n\");\n"
      "  }\n"
      "  printf(" +
      dolvan::toCStringLiteral(formatText, LiteralPosition::printfFormat) +
      ");\n"
      "  return 0;\n"
      "}\n";
  // Both dialects are needed: gnu11 ignores trigraphs and c11 replaces them. Warnings are errors,
  // so a literal that compiles only with a complaint fails too.
  for (const std::string flags :
       {"-std=gnu11 -Wall -Wextra -Werror", "-std=c11 -Wall -Wextra -Werror"}) {
    const dolvan_test::CProgramResult run =
        dolvan_test::compileAndRunC(dir.path(), "literals", source, flags);
    ASSERT_TRUE(run.compiled) << flags << "\n" << run.compilerOutput;
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, expectedHex + formatText) << flags;
  }
}

}  // namespace
