/*
 * Composes lines of C source text in a byte buffer that its thread reuses from writer to writer.
 * Text reaches the buffer by two routes. In one, openLine reserves the longest form a line can
 * take, the pieces go through a raw pointer, and closeLine moves size_ past them. In the other,
 * beginStatement, the put functions and endStatement check the room and move size_ piece by piece.
 * The first route has no later check, so a bound must never be smaller than what is written.
 * finishText and takeText hand out the bytes before size_.
 */
#include "emit/code_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

#include "emit/value_text.h"
#include "log/thread_kept.h"

namespace dolvan {

StructField StructField::enumCast(std::string_view enumType, std::int32_t value) {
  StructField field;
  field.kind_ = Kind::enumCast;
  field.text_ = enumType;
  field.i32_ = value;
  return field;
}

// text_ stays empty for a null pointer, since a string_view must not be built from one. null_
// alone tells that case, written as NULL, from an empty string, written as "".
StructField StructField::literalOrNull(const char* text) {
  StructField field;
  field.kind_ = Kind::literalOrNull;
  field.null_ = text == nullptr;
  if (text != nullptr) field.text_ = text;
  return field;
}

StructField StructField::prefixed(std::string_view prefix, std::string_view text) {
  StructField field;
  field.kind_ = Kind::prefixed;
  field.prefix_ = prefix;
  field.text_ = text;
  return field;
}

namespace {

// Each thread keeps the buffers of its last writer for the next one, so that a block is composed
// into memory made once rather than grown from nothing by doubling on every call. A writer made
// while another one holds the buffers (a nested recording) gets buffers of its own.
constexpr std::size_t kInitialSize = 8 * 1024;
// A buffer grown larger than this by an unusually long block is not kept.
constexpr std::size_t kLargestKept = 64 * 1024;

struct SpareBuffers {
  std::string text;
  std::string value;
};

// Swapping leaves the writer's own empty strings in the spare, so a nested writer on this thread
// finds nothing there and falls through to the resize.
void takeSpareBuffers(std::string& text, std::string& value) {
  // A writer made by an exit-time destructor makes its own buffers.
  if (SpareBuffers* spare = ThreadKept<SpareBuffers>::get()) {
    text.swap(spare->text);
    value.swap(spare->value);
  }
  // Zero-filled once per thread (or per nested writer), then kept at this size.
  if (text.size() < kInitialSize) text.resize(kInitialSize);
}

// The larger buffer wins. If a nested writer returned 8 KiB first and the outer one grew to 16
// KiB, the outer buffer takes its place and the smaller one is freed with the outer writer. By
// doubling from 8 KiB, 64 KiB is still kept and 128 KiB is not.
void returnSpareBuffers(std::string& text, std::string& value) {
  SpareBuffers* spare = ThreadKept<SpareBuffers>::get();
  if (spare == nullptr) return;
  if (text.size() <= kLargestKept && spare->text.size() < text.size()) spare->text.swap(text);
  // Compared by capacity, unlike the text buffer: the size of this string is only the length of
  // the last value put in it.
  if (value.capacity() <= kLargestKept && spare->value.capacity() < value.capacity()) {
    spare->value.swap(value);
  }
}

using line_text::copyFixed;
using line_text::copyText;
using line_text::kLongest32;
using line_text::kLongestDecimal;
using line_text::writeDecimal;

// The most bytes of `items` joined by ", ".
template <typename List>
std::size_t joinedSize(const List& items) {
  // Counts a separator after the last item too, so a list that is not empty is overestimated by
  // two: "a" and "bc" give 7, while "a, bc" takes 5.
  std::size_t size = 0;
  for (const auto& item : items) size += std::string_view(item).size() + 2;
  return size;
}

// `items` written at `out` joined by ", ".
template <typename List>
char* writeJoined(char* out, const List& items) {
  // Does not check the room: the caller must have reserved at least joinedSize(items) bytes at
  // `out`.
  bool first = true;
  for (const auto& item : items) {
    if (!first) out = copyFixed(out, ", ");
    first = false;
    out = copyText(out, std::string_view(item));
  }
  return out;
}

// A plain pointer range usable in a range-for.
template <typename T>
struct Range {
  const T* first;
  const T* last;
  const T* begin() const { return first; }
  const T* end() const { return last; }
};

}  // namespace

// size_ starts at 0, so whatever an earlier writer left in the borrowed buffer is not part of this
// writer's text.
CodeWriter::CodeWriter(std::uint32_t indentWidth)
    : indent_(indentWidth, ' '), indentWidth_(indentWidth) {
  takeSpareBuffers(buffer_, valueText_);
}

CodeWriter::~CodeWriter() {
  returnSpareBuffers(buffer_, valueText_);
}

// The checked counterpart of writeJoined, for items whose length is not known before they are
// formatted.
template <typename List, typename PutItem>
void CodeWriter::putJoined(const List& items, PutItem putItem) {
  bool first = true;
  for (const auto& item : items) {
    if (!first) put(", ");
    first = false;
    putItem(item);
  }
}

// Growing may move the buffer, so a pointer obtained earlier must not be used after another call.
// With 8192 bytes of which 8000 are used, a room of 500 doubles the buffer to 16384, while a room
// of 20000 takes it to 28000. The subtraction cannot wrap, because size_ never passes the buffer's
// size.
char* CodeWriter::reserveEnd(std::size_t room) {
  if (buffer_.size() - size_ < room) {
    buffer_.resize(std::max(buffer_.size() * 2, size_ + room));
  }
  return &buffer_[size_];
}

// `text` must not point into this writer's own buffer, such as a view from finishText: reserveEnd
// may move the buffer before the copy reads it.
void CodeWriter::put(std::string_view text) {
  copyText(reserveEnd(text.size()), text);
  size_ += text.size();
}

void CodeWriter::put(char c) {
  *reserveEnd(1) = c;
  ++size_;
}

void CodeWriter::putSpaces(std::size_t count) {
  std::memset(reserveEnd(count), ' ', count);
  size_ += count;
}

// Reserves for the longest number but advances size_ only by the characters written, so 42 moves
// it by two.
template <typename Int>
void CodeWriter::putDecimal(Int value) {
  char* const start = reserveEnd(kLongestDecimal);
  size_ += static_cast<std::size_t>(writeDecimal(start, value) - start);
}

namespace {

// The typed field of a StructField::literalOrNull.
LiteralOrNullField literalField(bool null, std::string_view text) {
  // Built from nullptr and then filled in, because the constructor takes a C string and would
  // measure again a text whose length is already known.
  LiteralOrNullField literal(nullptr);
  literal.null = null;
  literal.text = text;
  return literal;
}

}  // namespace

// Must stay in step with writeField: a new kind needs a case in both, and its bound here must
// cover all that its case there writes, since writeStructInit reserves the sum of these once.
std::size_t CodeWriter::longestField(const StructField& field) {
  switch (field.kind_) {
    case StructField::Kind::text:
      return FieldText<std::string_view>::bound(field.text_);
    case StructField::Kind::u32:
      return FieldText<std::uint32_t>::bound(field.u32_);
    case StructField::Kind::i32:
      return FieldText<std::int32_t>::bound(field.i32_);
    case StructField::Kind::enumCast:
      return FieldText<EnumCastField>::bound({field.text_, field.i32_});
    case StructField::Kind::literalOrNull:
      return FieldText<LiteralOrNullField>::bound(literalField(field.null_, field.text_));
    case StructField::Kind::prefixed:
      return FieldText<PrefixedField>::bound({field.prefix_, field.text_});
  }
  return 0;
}

char* CodeWriter::writeField(char* out, const StructField& field) {
  switch (field.kind_) {
    case StructField::Kind::text:
      return FieldText<std::string_view>::write(out, field.text_);
    case StructField::Kind::u32:
      return FieldText<std::uint32_t>::write(out, field.u32_);
    case StructField::Kind::i32:
      return FieldText<std::int32_t>::write(out, field.i32_);
    case StructField::Kind::enumCast:
      return FieldText<EnumCastField>::write(out, {field.text_, field.i32_});
    case StructField::Kind::literalOrNull:
      return FieldText<LiteralOrNullField>::write(out, literalField(field.null_, field.text_));
    case StructField::Kind::prefixed:
      return FieldText<PrefixedField>::write(out, {field.prefix_, field.text_});
  }
  return out;
}

// Leaves the line open for put calls. These must not be mixed into a line begun with openLine:
// size_ has not moved yet, so they would overwrite that line's start.
void CodeWriter::beginStatement() {
  put(indent_);
}

void CodeWriter::endStatement() {
  put('\n');
}

void CodeWriter::writeBlankLine() {
  put('\n');
}

void CodeWriter::writeDeclaration(std::string_view type, std::string_view name) {
  // The 2 is the space and the ';'. openLine itself adds the indentation and the newline, so the
  // bounds in this file leave them out.
  char* out = openLine(type.size() + name.size() + 2);
  out = copyText(out, type);
  *out++ = ' ';
  out = copyText(out, name);
  *out++ = ';';
  closeLine(out);
}

void CodeWriter::writeNullDeclaration(std::string_view type, std::string_view name) {
  char* out = openLine(type.size() + name.size() + 9);
  out = copyText(out, type);
  *out++ = ' ';
  out = copyText(out, name);
  out = copyFixed(out, " = NULL;");
  closeLine(out);
}

// A null `member` drops the dot as well as the name, which is how one body serves both interface
// calls and plain function calls. The fixed characters '(', ", ", '(' and "));" take seven bytes,
// which the 8 covers; the dot is counted in memberSize.
template <typename List>
void CodeWriter::writeCallLine(std::string_view macro, std::string_view result,
                               std::string_view callee, const std::string_view* member,
                               const List& args) {
  const std::size_t memberSize = member != nullptr ? member->size() + 1 : 0;
  char* out =
      openLine(macro.size() + result.size() + callee.size() + memberSize + joinedSize(args) + 8);
  out = copyText(out, macro);
  *out++ = '(';
  out = copyText(out, result);
  out = copyFixed(out, ", ");
  out = copyText(out, callee);
  if (member != nullptr) {
    *out++ = '.';
    out = copyText(out, *member);
  }
  *out++ = '(';
  out = writeJoined(out, args);
  out = copyFixed(out, "));");
  closeLine(out);
}

void CodeWriter::writeValidateInterfaceCall(std::string_view macro, std::string_view result,
                                            std::string_view object, std::string_view member,
                                            std::initializer_list<std::string_view> args) {
  writeCallLine(macro, result, object, &member, args);
}

void CodeWriter::writeValidateInterfaceCall(std::string_view macro, std::string_view result,
                                            std::string_view object, std::string_view member,
                                            const std::vector<std::string>& args) {
  writeCallLine(macro, result, object, &member, args);
}

void CodeWriter::writeValidateCall(std::string_view macro, std::string_view result,
                                   std::string_view function,
                                   std::initializer_list<std::string_view> args) {
  writeCallLine(macro, result, function, nullptr, args);
}

void CodeWriter::writeValidateCall(std::string_view macro, std::string_view result,
                                   std::string_view function,
                                   const std::vector<std::string>& args) {
  writeCallLine(macro, result, function, nullptr, args);
}

// `count` is a number of elements, not bytes, and goes into both statements, so the array and the
// read agree: an elementSize of 4 and a count of 10 give "[10]" and "4, 10" in the fread.
void CodeWriter::writeStaticArrayRead(std::string_view type, std::string_view name,
                                      std::uint32_t elementSize, std::uint32_t count,
                                      std::string_view file) {
  beginStatement();
  put("static ");
  put(type);
  put(' ');
  put(name);
  put('[');
  putDecimal(count);
  put("];");
  endStatement();

  beginStatement();
  put("fread(");
  put(name);
  put(", ");
  putDecimal(elementSize);
  put(", ");
  putDecimal(count);
  put(", ");
  put(file);
  put(");");
  endStatement();
}

// `type` is also the cast, so it must be the whole pointer type: "float*" with size "16" gives
// "float* p = (float*)malloc(16);".
void CodeWriter::writeMallocDeclaration(std::string_view type, std::string_view name,
                                        std::string_view size) {
  beginStatement();
  put(type);
  put(' ');
  put(name);
  put(" = (");
  put(type);
  put(")malloc(");
  put(size);
  put(");");
  endStatement();
}

void CodeWriter::writeFree(std::string_view name) {
  beginStatement();
  put("free(");
  put(name);
  put(");");
  endStatement();
}

// The "return -1;" in the failure branch means the text must end up in a function that returns a
// number, such as the generated main.
void CodeWriter::writeFileOpen(std::string_view var, std::string_view path, std::string_view mode) {
  beginStatement();
  put("FILE* ");
  put(var);
  put(" = fopen(\"");
  put(path);
  put("\", \"");
  put(mode);
  put("\");");
  endStatement();

  beginStatement();
  put("if (!");
  put(var);
  put(") {");
  endStatement();

  beginStatement();
  // The deeper step is written by hand for these two lines, so indent_ is unchanged and the
  // closing brace lines up with the "if".
  putSpaces(indentWidth_);
  put("printf(\"ERROR: File open of ");
  put(path);
  // The doubled backslash puts the two characters \n into the generated string literal instead of
  // breaking the line there. %d and __LINE__ are likewise left for the generated program, which
  // reports its own line.
  put(" failed on line: %d\\n\", __LINE__);");
  endStatement();

  beginStatement();
  putSpaces(indentWidth_);
  put("return -1;");
  endStatement();

  beginStatement();
  put('}');
  endStatement();
}

// The element size is known while recording, but `count` is text, so it can be a variable or
// expression of the generated program.
void CodeWriter::writeFwrite(std::string_view name, std::uint32_t elementSize,
                             std::string_view count, std::string_view file) {
  beginStatement();
  put("fwrite(");
  put(name);
  put(", ");
  putDecimal(elementSize);
  put(", ");
  put(count);
  put(", ");
  put(file);
  put(");");
  endStatement();
}

void CodeWriter::writeFclose(std::string_view var) {
  beginStatement();
  put("fclose(");
  put(var);
  put(");");
  endStatement();
}

void CodeWriter::writeLine(std::string_view text) {
  beginStatement();
  put(text);
  endStatement();
}

// Leaves the statement open after the brace: the caller must write the elements, "};" and
// endStatement.
void CodeWriter::beginArray(std::string_view type, std::string_view name) {
  beginStatement();
  put(type);
  put(' ');
  put(name);
  put("[] = {");
}

template <typename List>
void CodeWriter::writeTextArray(std::string_view type, std::string_view name,
                                const List& elements) {
  char* out = openLine(type.size() + name.size() + joinedSize(elements) + 9);
  out = copyText(out, type);
  *out++ = ' ';
  out = copyText(out, name);
  out = copyFixed(out, "[] = {");
  out = writeJoined(out, elements);
  out = copyFixed(out, "};");
  closeLine(out);
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                std::initializer_list<std::string_view> elements) {
  writeTextArray(type, name, elements);
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::vector<std::string>& elements) {
  writeTextArray(type, name, elements);
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name, const float* elements,
                                std::size_t count) {
  beginArray(type, name);
  putJoined(Range<float>{elements, elements + count}, [this](float element) {
    // Emptied for each element so that put copies this element's text alone; one string serves the
    // whole array.
    valueText_.clear();
    appendFloat(valueText_, element);
    put(valueText_);
  });
  put("};");
  endStatement();
}

template <typename Int>
void CodeWriter::writeIntegerArray(std::string_view type, std::string_view name,
                                   const Int* elements, std::size_t count) {
  // Bytes widened, so that they print as numbers.
  using Printed = std::conditional_t<(sizeof(Int) < sizeof(std::uint32_t)), std::uint32_t, Int>;
  // An element's longest text with its ", ": every digit, a sign, and one digit that digits10
  // leaves out ("-2147483648, " for an int32_t, "255, " for a byte).
  constexpr std::size_t kLongestElement = std::numeric_limits<Int>::digits10 + 2 + 2;
  // Reserves the worst case up front so that the loop needs no check. A thousand int32_t reserve
  // 13000 bytes for the elements, even if each is a single digit and the list takes about 3000.
  char* out = openLine(type.size() + name.size() + count * kLongestElement + 9);
  out = copyText(out, type);
  *out++ = ' ';
  out = copyText(out, name);
  out = copyFixed(out, "[] = {");
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out = copyFixed(out, ", ");
    // Widening to uint32_t keeps a byte's value, so 200 prints as 200. A signed type narrower than
    // 32 bits would not fit this scheme: its -1 would print as 4294967295, longer than the room
    // reserved for it.
    out = writeDecimal(out, static_cast<Printed>(elements[i]));
  }
  out = copyFixed(out, "};");
  closeLine(out);
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::int32_t* elements, std::size_t count) {
  writeIntegerArray(type, name, elements, count);
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::uint32_t* elements, std::size_t count) {
  writeIntegerArray(type, name, elements, count);
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::uint8_t* elements, std::size_t count) {
  writeIntegerArray(type, name, elements, count);
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::vector<float>& elements) {
  // An empty vector may give a null data(), which is harmless here: with a count of 0 no element
  // is read and the line ends in "{}".
  writeArrayInit(type, name, elements.data(), elements.size());
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::vector<std::int32_t>& elements) {
  writeArrayInit(type, name, elements.data(), elements.size());
}

void CodeWriter::writeStructInit(std::string_view type, std::string_view name,
                                 std::initializer_list<StructField> fields) {
  // The 7 is the space, " = {" and "};". The fields are walked twice, first for their bounds and
  // then for their text, so the texts they refer to must not change in between.
  std::size_t longest = type.size() + name.size() + 7;
  for (const StructField& field : fields) longest += longestField(field) + 2;
  char* out = openLine(longest);
  out = copyText(out, type);
  *out++ = ' ';
  out = copyText(out, name);
  out = copyFixed(out, " = {");
  bool first = true;
  for (const StructField& field : fields) {
    if (!first) out = copyFixed(out, ", ");
    first = false;
    out = writeField(out, field);
  }
  out = copyFixed(out, "};");
  closeLine(out);
}

// The starting indentation can be removed too. At width 3 a new writer has 3 spaces: +1 makes 6,
// and from there -1 gives 3 and -5 gives none.
void CodeWriter::changeIndent(std::int32_t steps) {
  if (steps >= 0) {
    indent_.append(static_cast<std::size_t>(steps) * indentWidth_, ' ');
    return;
  }
  // Widened to 64 bits before the sign is changed, because the lowest int32_t has no positive
  // counterpart in 32 bits.
  const std::size_t remove =
      static_cast<std::size_t>(-static_cast<std::int64_t>(steps)) * indentWidth_;
  // Removing more than there is must stop at 0: the unsigned subtraction would otherwise wrap to a
  // huge size.
  indent_.resize(remove >= indent_.size() ? 0 : indent_.size() - remove);
}

std::string_view CodeWriter::finishText(bool newline) {
  // Written before the view is made, since put may move the buffer. The text is not emptied here,
  // so a second call with `newline` true adds another newline.
  if (newline) put('\n');
  return std::string_view(buffer_.data(), size_);
}

std::string CodeWriter::takeText(bool newline) {
  if (newline) put('\n');
  // A copy of exactly the text's size; the buffer stays for the next block.
  std::string text(buffer_.data(), size_);
  // Only the text is reset. The indentation stays as changeIndent left it and applies to whatever
  // is written next.
  size_ = 0;
  return text;
}

}  // namespace dolvan
