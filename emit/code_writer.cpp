#include "emit/code_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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
  if (text.empty()) return;
  std::memcpy(reserveEnd(text.size()), text.data(), text.size());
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

// As emit/value_text.h's appendDecimal writes it.
template <typename Int>
void CodeWriter::putDecimal(Int value) {
  constexpr std::size_t kLongest = 24;  // "-9223372036854775808" is 20 characters
  char* const start = reserveEnd(kLongest);
  const std::to_chars_result r = std::to_chars(start, start + kLongest, value);
  size_ += static_cast<std::size_t>(r.ptr - start);
}

void CodeWriter::putField(const StructField& field) {
  switch (field.kind_) {
    case StructField::Kind::text:
      put(field.text_);
      break;
    case StructField::Kind::u32:
      putDecimal(field.u32_);
      break;
    case StructField::Kind::i32:
      putDecimal(field.i32_);
      break;
    case StructField::Kind::enumCast:
      // As appendEnumCast writes it.
      put('(');
      put(field.text_);
      put(')');
      putDecimal(field.i32_);
      break;
    case StructField::Kind::literalOrNull:
      if (field.literal_ == nullptr) {
        put("NULL");
      } else {
        valueText_.clear();
        appendCStringLiteral(valueText_, field.literal_);
        put(valueText_);
      }
      break;
    case StructField::Kind::prefixed:
      put(field.prefix_);
      put(field.text_);
      break;
  }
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
  beginStatement();
  put(type);
  put(' ');
  put(name);
  put(';');
  endStatement();
}

void CodeWriter::writeNullDeclaration(std::string_view type, std::string_view name) {
  beginStatement();
  put(type);
  put(' ');
  put(name);
  put(" = NULL;");
  endStatement();
}

template <typename List>
void CodeWriter::writeCallLine(std::string_view macro, std::string_view result,
                               std::string_view callee, const std::string_view* member,
                               const List& args) {
  beginStatement();
  put(macro);
  put('(');
  put(result);
  put(", ");
  put(callee);
  if (member != nullptr) {
    put('.');
    put(*member);
  }
  put('(');
  putJoined(args, [this](std::string_view arg) { put(arg); });
  put("));");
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
  beginArray(type, name);
  putJoined(elements, [this](std::string_view element) { put(element); });
  put("};");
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
  beginArray(type, name);
  putJoined(Range<Int>{elements, elements + count},
            [this](Int element) { putDecimal(static_cast<Printed>(element)); });
  put("};");
  endStatement();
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
  beginStatement();
  put(type);
  put(' ');
  put(name);
  put(" = {");
  putJoined(fields, [this](const StructField& field) { putField(field); });
  put("};");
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
