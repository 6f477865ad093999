#include "emit/code_writer.h"

#include <utility>

#include "emit/value_text.h"

namespace dolvan {

namespace {

void appendText(std::string& out, std::string_view text) {
  out.append(text.data(), text.size());
}

// Items joined by ", ", each appended by `appendItem(out, item)`.
template <typename List, typename AppendItem>
void appendJoined(std::string& out, const List& items, AppendItem appendItem) {
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    appendItem(out, item);
  }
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
  field.literal_ = text;
  return field;
}

StructField StructField::prefixed(std::string_view prefix, std::string_view text) {
  StructField field;
  field.kind_ = Kind::prefixed;
  field.prefix_ = prefix;
  field.text_ = text;
  return field;
}

void StructField::appendTo(std::string& out) const {
  switch (kind_) {
    case Kind::text:
      appendText(out, text_);
      break;
    case Kind::u32:
      appendDecimal(out, u32_);
      break;
    case Kind::i32:
      appendDecimal(out, i32_);
      break;
    case Kind::enumCast:
      appendEnumCast(out, text_, i32_);
      break;
    case Kind::literalOrNull:
      if (literal_ == nullptr) {
        out += "NULL";
      } else {
        appendCStringLiteral(out, literal_);
      }
      break;
    case Kind::prefixed:
      appendText(out, prefix_);
      appendText(out, text_);
      break;
  }
}

namespace {

// Each thread keeps the buffer of its last writer for the next one, so that a block is composed
// into memory reserved once rather than grown from nothing by doubling on every call. A writer
// made while another one holds the buffer (a nested recording) gets a buffer of its own.
constexpr std::size_t kInitialReserve = 8 * 1024;
// A buffer grown larger than this by an unusually long block is not kept.
constexpr std::size_t kLargestKept = 64 * 1024;

struct SpareBuffer {
  std::string text;
  ~SpareBuffer();
};
// Trivially destructible, so still readable after the thread's SpareBuffer is gone (a writer made
// by an exit-time destructor then makes its own buffer).
thread_local bool spareGone = false;
thread_local SpareBuffer spare;
SpareBuffer::~SpareBuffer() {
  spareGone = true;
}

std::string takeSpareBuffer() {
  std::string buffer;
  if (!spareGone) buffer.swap(spare.text);
  if (buffer.capacity() < kInitialReserve) buffer.reserve(kInitialReserve);
  return buffer;
}

void returnSpareBuffer(std::string& buffer) {
  if (spareGone || buffer.capacity() > kLargestKept) return;
  if (spare.text.capacity() >= buffer.capacity()) return;
  buffer.clear();
  spare.text.swap(buffer);
}

}  // namespace

CodeWriter::CodeWriter(std::uint32_t indentWidth)
    : buffer_(takeSpareBuffer()), indent_(indentWidth, ' '), indentWidth_(indentWidth) {}

CodeWriter::~CodeWriter() {
  returnSpareBuffer(buffer_);
}

void CodeWriter::beginStatement() {
  buffer_ += indent_;
}

void CodeWriter::endStatement() {
  buffer_ += '\n';
}

void CodeWriter::writeBlankLine() {
  buffer_ += '\n';
}

void CodeWriter::writeDeclaration(std::string_view type, std::string_view name) {
  beginStatement();
  appendText(buffer_, type);
  buffer_ += ' ';
  appendText(buffer_, name);
  buffer_ += ';';
  endStatement();
}

void CodeWriter::writeNullDeclaration(std::string_view type, std::string_view name) {
  beginStatement();
  appendText(buffer_, type);
  buffer_ += ' ';
  appendText(buffer_, name);
  buffer_ += " = NULL;";
  endStatement();
}

template <typename List>
void CodeWriter::writeCallLine(std::string_view macro, std::string_view result,
                               std::string_view callee, const std::string_view* member,
                               const List& args) {
  beginStatement();
  appendText(buffer_, macro);
  buffer_ += '(';
  appendText(buffer_, result);
  buffer_ += ", ";
  appendText(buffer_, callee);
  if (member != nullptr) {
    buffer_ += '.';
    appendText(buffer_, *member);
  }
  buffer_ += '(';
  appendJoined(buffer_, args, [](std::string& out, std::string_view arg) { appendText(out, arg); });
  buffer_ += "));";
  endStatement();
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
  buffer_ += "static ";
  appendText(buffer_, type);
  buffer_ += ' ';
  appendText(buffer_, name);
  buffer_ += '[';
  appendDecimal(buffer_, count);
  buffer_ += "];";
  endStatement();

  beginStatement();
  buffer_ += "fread(";
  appendText(buffer_, name);
  buffer_ += ", ";
  appendDecimal(buffer_, elementSize);
  buffer_ += ", ";
  appendDecimal(buffer_, count);
  buffer_ += ", ";
  appendText(buffer_, file);
  buffer_ += ");";
  endStatement();
}

void CodeWriter::writeMallocDeclaration(std::string_view type, std::string_view name,
                                        std::string_view size) {
  beginStatement();
  appendText(buffer_, type);
  buffer_ += ' ';
  appendText(buffer_, name);
  buffer_ += " = (";
  appendText(buffer_, type);
  buffer_ += ")malloc(";
  appendText(buffer_, size);
  buffer_ += ");";
  endStatement();
}

void CodeWriter::writeFree(std::string_view name) {
  beginStatement();
  buffer_ += "free(";
  appendText(buffer_, name);
  buffer_ += ");";
  endStatement();
}

void CodeWriter::writeFileOpen(std::string_view var, std::string_view path, std::string_view mode) {
  beginStatement();
  buffer_ += "FILE* ";
  appendText(buffer_, var);
  buffer_ += " = fopen(\"";
  appendText(buffer_, path);
  buffer_ += "\", \"";
  appendText(buffer_, mode);
  buffer_ += "\");";
  endStatement();

  beginStatement();
  buffer_ += "if (!";
  appendText(buffer_, var);
  buffer_ += ") {";
  endStatement();

  const std::string inner = indent_ + std::string(indentWidth_, ' ');
  buffer_ += inner;
  buffer_ += "printf(\"ERROR: File open of ";
  appendText(buffer_, path);
  buffer_ += " failed on line: %d\\n\", __LINE__);";
  endStatement();

  buffer_ += inner;
  buffer_ += "return -1;";
  endStatement();

  beginStatement();
  buffer_ += '}';
  endStatement();
}

void CodeWriter::writeFwrite(std::string_view name, std::uint32_t elementSize,
                             std::string_view count, std::string_view file) {
  beginStatement();
  buffer_ += "fwrite(";
  appendText(buffer_, name);
  buffer_ += ", ";
  appendDecimal(buffer_, elementSize);
  buffer_ += ", ";
  appendText(buffer_, count);
  buffer_ += ", ";
  appendText(buffer_, file);
  buffer_ += ");";
  endStatement();
}

void CodeWriter::writeFclose(std::string_view var) {
  beginStatement();
  buffer_ += "fclose(";
  appendText(buffer_, var);
  buffer_ += ");";
  endStatement();
}

void CodeWriter::writeLine(std::string_view text) {
  beginStatement();
  appendText(buffer_, text);
  endStatement();
}

void CodeWriter::beginArray(std::string_view type, std::string_view name) {
  beginStatement();
  appendText(buffer_, type);
  buffer_ += ' ';
  appendText(buffer_, name);
  buffer_ += "[] = {";
}

template <typename List>
void CodeWriter::writeTextArray(std::string_view type, std::string_view name,
                                const List& elements) {
  beginArray(type, name);
  appendJoined(buffer_, elements,
               [](std::string& out, std::string_view element) { appendText(out, element); });
  buffer_ += "};";
  endStatement();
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
  appendJoined(buffer_, Range<float>{elements, elements + count}, appendFloat);
  buffer_ += "};";
  endStatement();
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::int32_t* elements, std::size_t count) {
  beginArray(type, name);
  appendJoined(buffer_, Range<std::int32_t>{elements, elements + count},
               [](std::string& out, std::int32_t element) { appendDecimal(out, element); });
  buffer_ += "};";
  endStatement();
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::uint32_t* elements, std::size_t count) {
  beginArray(type, name);
  appendJoined(buffer_, Range<std::uint32_t>{elements, elements + count},
               [](std::string& out, std::uint32_t element) { appendDecimal(out, element); });
  buffer_ += "};";
  endStatement();
}

void CodeWriter::writeArrayInit(std::string_view type, std::string_view name,
                                const std::uint8_t* elements, std::size_t count) {
  beginArray(type, name);
  appendJoined(
      buffer_, Range<std::uint8_t>{elements, elements + count},
      [](std::string& out, std::uint8_t element) { appendDecimal(out, std::uint32_t{element}); });
  buffer_ += "};";
  endStatement();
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
  beginStatement();
  appendText(buffer_, type);
  buffer_ += ' ';
  appendText(buffer_, name);
  buffer_ += " = {";
  appendJoined(buffer_, fields,
               [](std::string& out, const StructField& field) { field.appendTo(out); });
  buffer_ += "};";
  endStatement();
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
  if (newline) buffer_ += '\n';
  return buffer_;
}

std::string CodeWriter::takeText(bool newline) {
  if (newline) buffer_ += '\n';
  // A copy of exactly the text's size; the reserved buffer stays for the next block.
  std::string text(buffer_);
  buffer_.clear();
  return text;
}

}  // namespace dolvan
