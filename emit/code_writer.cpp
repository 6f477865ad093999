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

void takeSpareBuffers(std::string& text, std::string& value) {
  // A writer made by an exit-time destructor makes its own buffers.
  if (SpareBuffers* spare = ThreadKept<SpareBuffers>::get()) {
    text.swap(spare->text);
    value.swap(spare->value);
  }
  // Zero-filled once per thread (or per nested writer), then kept at this size.
  if (text.size() < kInitialSize) text.resize(kInitialSize);
}

void returnSpareBuffers(std::string& text, std::string& value) {
  SpareBuffers* spare = ThreadKept<SpareBuffers>::get();
  if (spare == nullptr) return;
  if (text.size() <= kLargestKept && spare->text.size() < text.size()) spare->text.swap(text);
  if (value.capacity() <= kLargestKept && spare->value.capacity() < value.capacity()) {
    spare->value.swap(value);
  }
}

// `N` bytes moved through a temporary, which compiles to a few register moves.
template <std::size_t N>
void moveBytes(char* out, const char* in) {
  char bytes[N];
  std::memcpy(bytes, in, N);
  std::memcpy(out, bytes, N);
}

// Copies `n` bytes of `text` to `out` and returns the end. The texts of a line are short (names,
// types, casts), where calling memcpy costs more than the copy: up to 64 bytes are copied as two
// fixed-size moves that overlap in the middle.
inline char* copyText(char* out, const char* text, std::size_t n) {
  if (n <= 16) {
    if (n >= 8) {
      moveBytes<8>(out, text);
      moveBytes<8>(out + n - 8, text + n - 8);
    } else if (n >= 4) {
      moveBytes<4>(out, text);
      moveBytes<4>(out + n - 4, text + n - 4);
    } else if (n != 0) {
      out[0] = text[0];
      out[n / 2] = text[n / 2];
      out[n - 1] = text[n - 1];
    }
  } else if (n <= 32) {
    moveBytes<16>(out, text);
    moveBytes<16>(out + n - 16, text + n - 16);
  } else if (n <= 64) {
    moveBytes<32>(out, text);
    moveBytes<32>(out + n - 32, text + n - 32);
  } else {
    std::memcpy(out, text, n);
  }
  return out + n;
}

inline char* copyText(char* out, std::string_view text) {
  return copyText(out, text.data(), text.size());
}

// A fixed text (a string literal) without its NUL.
template <std::size_t N>
char* copyFixed(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + (N - 1);
}

// The longest decimal of a 32-bit integer ("-2147483648"), and of any integer.
constexpr std::size_t kLongest32 = 11;
constexpr std::size_t kLongestDecimal = 20;

// As emit/value_text.h's appendDecimal writes it.
template <typename Int>
char* writeDecimal(char* out, Int value) {
  return std::to_chars(out, out + kLongestDecimal, value).ptr;
}

// The most bytes of `items` joined by ", ".
template <typename List>
std::size_t joinedSize(const List& items) {
  std::size_t size = 0;
  for (const auto& item : items) size += std::string_view(item).size() + 2;
  return size;
}

// `items` written at `out` joined by ", ".
template <typename List>
char* writeJoined(char* out, const List& items) {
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

CodeWriter::CodeWriter(std::uint32_t indentWidth)
    : indent_(indentWidth, ' '), indentWidth_(indentWidth) {
  takeSpareBuffers(buffer_, valueText_);
}

CodeWriter::~CodeWriter() {
  returnSpareBuffers(buffer_, valueText_);
}

template <typename List, typename PutItem>
void CodeWriter::putJoined(const List& items, PutItem putItem) {
  bool first = true;
  for (const auto& item : items) {
    if (!first) put(", ");
    first = false;
    putItem(item);
  }
}

char* CodeWriter::reserveEnd(std::size_t room) {
  if (buffer_.size() - size_ < room) {
    buffer_.resize(std::max(buffer_.size() * 2, size_ + room));
  }
  return &buffer_[size_];
}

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

template <typename Int>
void CodeWriter::putDecimal(Int value) {
  char* const start = reserveEnd(kLongestDecimal);
  size_ += static_cast<std::size_t>(writeDecimal(start, value) - start);
}

char* CodeWriter::openLine(std::size_t longest) {
  return copyText(reserveEnd(indent_.size() + longest + 1), indent_);
}

void CodeWriter::closeLine(char* end) {
  *end++ = '\n';
  size_ = static_cast<std::size_t>(end - buffer_.data());
}

std::size_t CodeWriter::longestField(const StructField& field) {
  switch (field.kind_) {
    case StructField::Kind::text:
      return field.text_.size();
    case StructField::Kind::u32:
    case StructField::Kind::i32:
      return kLongest32;
    case StructField::Kind::enumCast:
      return field.text_.size() + 2 + kLongest32;
    case StructField::Kind::literalOrNull:
      return field.null_ ? 4 : maxEscapedSize(field.text_.size()) + 2;
    case StructField::Kind::prefixed:
      return field.prefix_.size() + field.text_.size();
  }
  return 0;
}

char* CodeWriter::writeField(char* out, const StructField& field) {
  switch (field.kind_) {
    case StructField::Kind::text:
      return copyText(out, field.text_);
    case StructField::Kind::u32:
      return writeDecimal(out, field.u32_);
    case StructField::Kind::i32:
      return writeDecimal(out, field.i32_);
    case StructField::Kind::enumCast:
      // As appendEnumCast writes it.
      *out++ = '(';
      out = copyText(out, field.text_);
      *out++ = ')';
      return writeDecimal(out, field.i32_);
    case StructField::Kind::literalOrNull:
      // As toCStringLiteralOrNull writes it.
      if (field.null_) return copyFixed(out, "NULL");
      *out++ = '"';
      out = writeEscapedString(out, field.text_);
      *out++ = '"';
      return out;
    case StructField::Kind::prefixed:
      out = copyText(out, field.prefix_);
      return copyText(out, field.text_);
  }
  return out;
}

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
  putSpaces(indentWidth_);
  put("printf(\"ERROR: File open of ");
  put(path);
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
  char* out = openLine(type.size() + name.size() + count * kLongestElement + 9);
  out = copyText(out, type);
  *out++ = ' ';
  out = copyText(out, name);
  out = copyFixed(out, "[] = {");
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out = copyFixed(out, ", ");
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
  writeArrayInit(type, name, elements.data(), elements.size());
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::vector<std::int32_t>& elements) {
  writeArrayInit(type, name, elements.data(), elements.size());
}

void CodeWriter::writeStructInit(std::string_view type, std::string_view name,
                                 std::initializer_list<StructField> fields) {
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

void CodeWriter::changeIndent(std::int32_t steps) {
  if (steps >= 0) {
    indent_.append(static_cast<std::size_t>(steps) * indentWidth_, ' ');
    return;
  }
  const std::size_t remove =
      static_cast<std::size_t>(-static_cast<std::int64_t>(steps)) * indentWidth_;
  indent_.resize(remove >= indent_.size() ? 0 : indent_.size() - remove);
}

std::string_view CodeWriter::finishText(bool newline) {
  if (newline) put('\n');
  return std::string_view(buffer_.data(), size_);
}

std::string CodeWriter::takeText(bool newline) {
  if (newline) put('\n');
  // A copy of exactly the text's size; the buffer stays for the next block.
  std::string text(buffer_.data(), size_);
  size_ = 0;
  return text;
}

}  // namespace dolvan
