// CodeWriter: composes the C statements of one recorded call in memory.
//
// A recorder creates a fresh writer, writes the block's statements in order, takes the text once
// with takeText(true) and hands it on; a block it abandons is simply dropped with its writer, so a
// failed recording leaves no text anywhere. Nothing here touches a file.
//
// The statement rule: every statement is the current indentation, the statement's text and one
// '\n'. Only writeBlankLine and the final newline of takeText are written without indentation.
// Texts passed in are finished C text (names, casts, "&name", NULL, literals made by
// toCStringLiteral) and are written byte for byte: nothing is quoted, escaped or checked, and no
// operation can fail. Integers are written through the value-text path of emit/value_text.h
// (plain decimal), floats as floatToString writes them.
//
// The whole block is composed in one buffer made ahead (8 KiB, more than a typical block): each
// thread hands the buffer of its last writer to the next one, so composing a block grows nothing,
// and every text is copied into the buffer's free end directly, with one check of the room left.
// A writer is a local object of one call, never shared between threads, copied or stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "emit/line_text.h"
#include "emit/value_text.h"

namespace dolvan {

// Spaces per indentation step of every recorded block (the body indentation of the generated
// program's main function).
constexpr std::uint32_t kBlockIndentWidth = 3;

// One field of CodeWriter::writeStructInit. Its kind follows from the C++ type passed:
//   text      std::string / std::string_view      written byte for byte
//   C string  const char* (a literal such as "NULL") written up to its NUL
//   u32       std::uint32_t (e.g. 5u)             unsigned decimal
//   i32       std::int32_t (e.g. -1, or an int)   signed decimal
// Other integer types (size_t, u64, ...), enums and non-const char* are refused at compile time:
// cast a number to the kind the printed record's field has, or make text (toDecimal, toEnumCast,
// toCStringLiteral). Three more kinds are made by name and written straight into the line, so
// that a field needs no string of its own:
//   enumCast(type, value)     "(<type>)<value>", as appendEnumCast writes it
//   literalOrNull(text)       the literal of a client string, or NULL (toCStringLiteralOrNull)
//   prefixed(prefix, text)    <prefix><text>, such as ".v1 = " and a variable name
// Every kind refers to its text without copying it: the text must outlive the writeStructInit.
class StructField {
 public:
  StructField(std::string_view text) : text_(text) {}
  StructField(const std::string& text) : text_(text) {}
  StructField(const char* text) : text_(text) {}
  StructField(std::uint32_t value) : kind_(Kind::u32), u32_(value) {}
  StructField(std::int32_t value) : kind_(Kind::i32), i32_(value) {}
  template <typename T>
  StructField(T) = delete;

  static StructField enumCast(std::string_view enumType, std::int32_t value);
  static StructField literalOrNull(const char* text);
  static StructField prefixed(std::string_view prefix, std::string_view text);

 private:
  friend class CodeWriter;
  enum class Kind { text, u32, i32, enumCast, literalOrNull, prefixed };
  StructField() = default;

  Kind kind_ = Kind::text;
  std::string_view text_;    // text, the enum type, the text after the prefix, or the literal's
  std::string_view prefix_;  // prefixed
  bool null_ = false;        // literalOrNull of a null pointer
  std::uint32_t u32_ = 0;
  std::int32_t i32_ = 0;  // i32, or the enumCast value
};

// The fields of the writeStructInit that takes its fields as arguments: the same kinds as
// StructField's, each known by its type where the line is written, so that writing a field is
// its own few instructions rather than a choice among kinds for every field. Like StructField's,
// they refer to their texts without copying them.
struct EnumCastField {  // "(<type>)<value>", as appendEnumCast writes it
  std::string_view type;
  std::int32_t value;
};
struct LiteralOrNullField {  // the literal of a client string, or NULL (toCStringLiteralOrNull)
  explicit LiteralOrNullField(const char* clientText)
      : null(clientText == nullptr), text(clientText != nullptr ? clientText : "") {}
  bool null;
  std::string_view text;
};
struct PrefixedField {  // <prefix><text>
  std::string_view prefix;
  std::string_view text;
};

// How a field of each type is written: bound(field), the most bytes it can take, and
// write(out, field), the field written at `out` (which has that room), returning the end. Defined
// for the types StructField takes (text as std::string, std::string_view, a string literal or a
// const char*; std::uint32_t; std::int32_t) and the three fields above; any other type (another
// integer type, an enum, a non-const char*) has none and is refused at compile time.
template <typename Field>
struct FieldText;

template <>
struct FieldText<std::string_view> {
  static std::size_t bound(std::string_view text) { return text.size(); }
  static char* write(char* out, std::string_view text) { return line_text::copyText(out, text); }
};
template <>
struct FieldText<std::string> : FieldText<std::string_view> {};
template <>
struct FieldText<const char*> : FieldText<std::string_view> {};
template <std::size_t N>
struct FieldText<char[N]> {  // a literal: its length is known here
  static constexpr std::size_t bound(const char (&)[N]) { return N - 1; }
  static char* write(char* out, const char (&text)[N]) {
    return line_text::copyText(out, text, N - 1);
  }
};
template <>
struct FieldText<std::uint32_t> {
  static constexpr std::size_t bound(std::uint32_t) { return line_text::kLongest32; }
  static char* write(char* out, std::uint32_t value) { return line_text::writeDecimal(out, value); }
};
template <>
struct FieldText<std::int32_t> {
  static constexpr std::size_t bound(std::int32_t) { return line_text::kLongest32; }
  static char* write(char* out, std::int32_t value) { return line_text::writeDecimal(out, value); }
};
template <>
struct FieldText<EnumCastField> {
  static std::size_t bound(const EnumCastField& field) {
    return field.type.size() + 2 + line_text::kLongest32;
  }
  [[gnu::always_inline]] static char* write(char* out, const EnumCastField& field) {
    *out++ = '(';
    out = line_text::copyText(out, field.type);
    *out++ = ')';
    return line_text::writeDecimal(out, field.value);
  }
};
template <>
struct FieldText<LiteralOrNullField> {
  static std::size_t bound(const LiteralOrNullField& field) {
    return field.null ? 4 : maxEscapedSize(field.text.size()) + 2;
  }
  static char* write(char* out, const LiteralOrNullField& field) {
    if (field.null) return line_text::copyFixed(out, "NULL");
    *out++ = '"';
    out = writeEscapedString(out, field.text);
    *out++ = '"';
    return out;
  }
};
template <>
struct FieldText<PrefixedField> {
  static std::size_t bound(const PrefixedField& field) {
    return field.prefix.size() + field.text.size();
  }
  static char* write(char* out, const PrefixedField& field) {
    return line_text::copyText(line_text::copyText(out, field.prefix), field.text);
  }
};

class CodeWriter {
 public:
  // `indent` starts as `indentWidth` spaces; every recorder uses kBlockIndentWidth.
  explicit CodeWriter(std::uint32_t indentWidth = kBlockIndentWidth);
  ~CodeWriter();
  CodeWriter(const CodeWriter&) = delete;
  CodeWriter& operator=(const CodeWriter&) = delete;

  // ----- statement shapes -----

  // "\n" only, never indented.
  void writeBlankLine();
  // <indent><type> <name>;
  void writeDeclaration(std::string_view type, std::string_view name);
  // <indent><type> <name> = NULL;
  void writeNullDeclaration(std::string_view type, std::string_view name);

  // <indent><macro>(<result>, <object>.<member>(<a1>, ..., <an>));
  // Arguments joined by ", "; an empty list gives "...<member>());". Recorders pass "VALIDATE",
  // "error" and "interface".
  void writeValidateInterfaceCall(std::string_view macro, std::string_view result,
                                  std::string_view object, std::string_view member,
                                  std::initializer_list<std::string_view> args);
  void writeValidateInterfaceCall(std::string_view macro, std::string_view result,
                                  std::string_view object, std::string_view member,
                                  const std::vector<std::string>& args);

  // <indent><macro>(<result>, <function>(<a1>, ..., <an>));  arguments joined as above.
  void writeValidateCall(std::string_view macro, std::string_view result, std::string_view function,
                         std::initializer_list<std::string_view> args);
  void writeValidateCall(std::string_view macro, std::string_view result, std::string_view function,
                         const std::vector<std::string>& args);

  // Two statements:
  //   <indent>static <type> <name>[<count>];
  //   <indent>fread(<name>, <elementSize>, <count>, <file>);
  void writeStaticArrayRead(std::string_view type, std::string_view name, std::uint32_t elementSize,
                            std::uint32_t count, std::string_view file);

  // <indent><type> <name> = (<type>)malloc(<size>);
  void writeMallocDeclaration(std::string_view type, std::string_view name, std::string_view size);
  // <indent>free(<name>);
  void writeFree(std::string_view name);

  // Five statements (inner two one step deeper):
  //   <indent>FILE* <var> = fopen("<path>", "<mode>");
  //   <indent>if (!<var>) {
  //   <indent+step>printf("ERROR: File open of <path> failed on line: %d\n", __LINE__);
  //   <indent+step>return -1;
  //   <indent>}
  // `path` and `mode` are inserted unchanged, so they must need no escaping in a string literal
  // or a printf format (no '"', '\\', '%', '?' or control bytes), e.g. "context_0.bin", "wb".
  void writeFileOpen(std::string_view var, std::string_view path, std::string_view mode);

  // <indent>fwrite(<name>, <elementSize>, <count>, <file>);   (`count` is a text)
  void writeFwrite(std::string_view name, std::uint32_t elementSize, std::string_view count,
                   std::string_view file);
  // <indent>fclose(<var>);
  void writeFclose(std::string_view var);

  // ----- initializer lines -----

  // <indent><text>   (fixed comment lines and other finished statements)
  void writeLine(std::string_view text);
  // `text` as it stands, no indentation or newline added: part of the statements another writer of
  // the same indentation composed (a block composed ahead of its names, filled in piece by piece).
  void writeText(std::string_view text) { put(text); }

  // <indent><type> <name>[] = {<e1>, <e2>, ..., <en>};   an empty list gives "{}".
  // Text elements are written byte for byte, float elements as floatToString writes them
  // (NaN and infinities included), i32 elements in signed decimal, u32 and u8 elements in unsigned
  // decimal.
  void writeArrayInit(std::string_view type, std::string_view name,
                      std::initializer_list<std::string_view> elements);
  void writeArrayInit(std::string_view type, std::string_view name,
                      const std::vector<std::string>& elements);
  void writeArrayInit(std::string_view type, std::string_view name, const float* elements,
                      std::size_t count);
  void writeArrayInit(std::string_view type, std::string_view name, const std::int32_t* elements,
                      std::size_t count);
  // Unsigned elements (dimensions, flags) in unsigned decimal.
  void writeArrayInit(std::string_view type, std::string_view name, const std::uint32_t* elements,
                      std::size_t count);
  void writeArrayInit(std::string_view type, std::string_view name, const std::uint8_t* elements,
                      std::size_t count);
  void writeArrayInit(std::string_view type, std::string_view name,
                      const std::vector<float>& elements);
  void writeArrayInit(std::string_view type, std::string_view name,
                      const std::vector<std::int32_t>& elements);

  // <indent><type> <name> = {<f1>, <f2>, ..., <fn>};   fields joined by ", " (see StructField).
  // Example: writeStructInit("Vyl_AxisScaleOffset_t", "q_0", {-1, 4294967295u, "s"}) gives
  //   Vyl_AxisScaleOffset_t q_0 = {-1, 4294967295, s};
  void writeStructInit(std::string_view type, std::string_view name,
                       std::initializer_list<StructField> fields);
  // The same line of one or more fields passed as arguments (see FieldText), for the lines written
  // on every call of a frequent kind:
  //   writeStructInit("Vyl_Param_t", "p", EnumCastField{"Vyl_ParamType_t", 0},
  //                   LiteralOrNullField("group"), PrefixedField{".scalarParam = ", "p_scalar"})
  // gives  Vyl_Param_t p = {(Vyl_ParamType_t)0, "group", .scalarParam = p_scalar};
  template <typename First, typename... Rest>
  void writeStructInit(std::string_view type, std::string_view name, const First& first,
                       const Rest&... rest);

  // ----- indentation and result -----

  // steps >= 0 appends steps * indentWidth spaces to the indentation; a negative value removes
  // |steps| * indentWidth characters from its end (emptying it when it is shorter).
  void changeIndent(std::int32_t steps);

  // Hands over the accumulated text (the writer is empty afterwards). With `newline` true one more
  // unindented '\n' is written first, so a block ends with an empty line; every recorder passes
  // true.
  std::string takeText(bool newline);
  // The same end of the text without a copy: the text is handed out as a view into the writer,
  // valid until the writer is next changed; clearText() then empties the writer for another use.
  std::string_view finishText(bool newline);
  void clearText() { size_ = 0; }

  // A copy of the text so far, for inspection (tests, size checks); takeText is how a block
  // leaves.
  std::string text() const { return std::string(buffer_.data(), size_); }

 private:
  // <macro>(<result>, <callee>[.<member>](<args>));  member is null for a plain function call.
  template <typename List>
  void writeCallLine(std::string_view macro, std::string_view result, std::string_view callee,
                     const std::string_view* member, const List& args);
  template <typename List>
  void writeTextArray(std::string_view type, std::string_view name, const List& elements);
  void beginArray(std::string_view type, std::string_view name);
  // `<type> <name>[] = {e1, e2, ...};` of integers in decimal (a byte as a number, not a char).
  template <typename Int>
  void writeIntegerArray(std::string_view type, std::string_view name, const Int* elements,
                         std::size_t count);
  void beginStatement();
  void endStatement();

  // The free end of the buffer, grown to hold at least `room` more bytes; the caller writes there
  // and advances size_ by what it wrote.
  char* reserveEnd(std::size_t room);
  void put(std::string_view text);
  void put(char c);
  void putSpaces(std::size_t count);
  template <typename Int>
  void putDecimal(Int value);
  // The most bytes `field` can take in a line, and the field written at `out` (which has that
  // room); returns the end of what was written.
  static std::size_t longestField(const StructField& field);
  static char* writeField(char* out, const StructField& field);
  // A statement composed in place: the indentation written at the buffer's free end, with room
  // reserved for `longest` more bytes and the final '\n'; the caller writes its text there (no
  // further check of the room) and closeLine(end) ends the statement.
  char* openLine(std::size_t longest) {
    const std::size_t room = indent_.size() + longest + 1;
    char* const out = buffer_.size() - size_ >= room ? buffer_.data() + size_ : reserveEnd(room);
    return line_text::copyText(out, indent_);
  }
  void closeLine(char* end) {
    *end++ = '\n';
    size_ = static_cast<std::size_t>(end - buffer_.data());
  }
  // Items joined by ", ", each written by `putItem(item)`.
  template <typename List, typename PutItem>
  void putJoined(const List& items, PutItem putItem);

  // The text is buffer_[0, size_); the string is kept at its full size (its bytes past size_ are
  // stale), so that writing needs no call into the string.
  std::string buffer_;
  std::size_t size_ = 0;
  std::string valueText_;  // a float's or a literal's text, made by emit/value_text.h
  std::string indent_;
  std::uint32_t indentWidth_;
};

template <typename First, typename... Rest>
void CodeWriter::writeStructInit(std::string_view type, std::string_view name, const First& first,
                                 const Rest&... rest) {
  char* out = openLine(type.size() + name.size() + 7 + FieldText<First>::bound(first) +
                       (std::size_t{0} + ... + (FieldText<Rest>::bound(rest) + 2)));
  out = line_text::copyText(out, type);
  *out++ = ' ';
  out = line_text::copyText(out, name);
  out = line_text::copyFixed(out, " = {");
  out = FieldText<First>::write(out, first);
  ((out = FieldText<Rest>::write(line_text::copyFixed(out, ", "), rest)), ...);
  out = line_text::copyFixed(out, "};");
  closeLine(out);
}

}  // namespace dolvan
