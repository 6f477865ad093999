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
  char* openLine(std::size_t longest);
  void closeLine(char* end);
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

}  // namespace dolvan
