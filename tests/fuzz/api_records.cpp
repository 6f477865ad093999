#include "tests/fuzz/api_records.h"

#include <algorithm>
#include <string>

namespace dolvan_fuzz {
namespace {

// Texts that have broken generated programs or that name things the program names itself.
const char* const kNastyStrings[] = {
    "",          "\"",         "\\",       "\\\"",     "a\"b\\c",     "line\nbreak",
    "\r\n",      "tab\there",  "%s%n%d%%", "%",        "?\?/",        "?\?=?\?(?\?)",
    "*/ /*",     "// comment", "\x80",     "\xff\xfe", "caf\xc3\xa9", "\x01\x1f\x7f",
    "M PI",      "M_PI_2",     "M SQRT1",  "VALIDATE", "error",       "fp",
    "interface", "loghandle",  "main",     "NULL",     "context_0",   "context_0_tensor_0",
    "tensor_0",  "g",          "buffer",   "int",      "__x86",       "0abc",
    " ",         "_",
};

const char* const kFileNames[] = {
    "dolvan_output.c", "params.bin",    "a.c",    "b.bin",           "a%d.c",
    "q\"uote.c",       "new\nline.bin", "?\?/.c", "caf\xc3\xa9.bin", "\x80\xff.c",
    "back\\slash.c",   "sub/dir.c",     "-l.c",
};

// Op names that collide with names the program or its headers define, once an op of the name has
// been recorded a few times (M_PI_2, x_0_param_0, context_0_tensor_0 ...).
const char* const kOpNames[] = {"M PI", "M SQRT1", "x", "x_0_param", "tensor", "context_0_tensor"};

// dataType() draws most of its values here. The entry 0x0608 matters to scalar(), which must then
// set a string pointer; a new type whose value is a pointer needs the same care there.
constexpr Vyl_DataType_t kDataTypes[] = {
    0x0008, 0x0016, 0x0032, 0x0064, 0x0108, 0x0116, 0x0132, 0x0164, 0x0216, 0x0226, 0x0232,
    0x0264, 0x0304, 0x0308, 0x0316, 0x0332, 0x0404, 0x0408, 0x0416, 0x0432, 0x0508, 0x0608,
};

// Each value but the last has a case in quantizeParams() that fills its union member. 0x7FFFFFFF
// lands in the default case, where the union keeps its random bytes. A value added here needs a
// case there if the library reads a member for it.
constexpr std::int32_t kEncodings[] = {0, 1, 2, 3, 8, 0x7FFFFFFF};

constexpr std::uint32_t kBackendIds[] = {0, 1, 2, 3, 7, 0xFFFFFFFFu};

// Counted in longStrings_ over the life of one RecordBuilder, not per record, so the limit spans
// all calls made with that builder.
constexpr int kMaxLongStrings = 2;

}  // namespace

// Of ten equal draws, one gives NULL or "", three give a listed string, one gives a long string
// while the quota lasts, and the rest give short text from the input. With `nullable` false no
// path returns NULL, which contextConfigs() needs for its name list. Texts built here are kept in
// the arena; the literals need no owner.
const char* RecordBuilder::string(bool nullable) {
  switch (in_.pick(10)) {
    case 0:
      if (nullable) return nullptr;
      return "";
    case 1:
    case 2:
    case 3:
      return kNastyStrings[in_.pick(sizeof kNastyStrings / sizeof kNastyStrings[0])];
    case 4:
      if (longStrings_ < kMaxLongStrings) {
        ++longStrings_;
        // Tens of kilobytes of a short pattern of the input, in 7-bit bytes: clang takes seconds
        // over a string literal of tens of kilobytes of bytes that are not UTF-8, which would
        // make the compile check time out (the short strings carry such bytes).
        std::string pattern = in_.text(8);
        // The mask can create a NUL: the bytes 'a', 0x80, 'b' become 'a', 0x00, 'b', and the next
        // line then cuts the pattern to "a". This is why the cut comes after the mask.
        for (char& c : pattern) c = static_cast<char>(c & 0x7F);
        // With no NUL, find() returns npos, the largest size value, and min() keeps the whole
        // pattern; the resize can therefore shrink the pattern but not grow it.
        pattern.resize(std::min(pattern.size(), pattern.find('\0')));
        // An empty pattern would add nothing in the loop below, which would then never end.
        if (pattern.empty()) pattern = "x\"%\\";
        // Gives 10000 to 70000 bytes as the lower bound of the length. Whole patterns are
        // appended, so the text can run over by less than one pattern: for a size of 10000 and a
        // 3-byte pattern, 3334 copies make 10002 bytes.
        const std::size_t size = 10000 + in_.upTo(60000);
        std::string text;
        // The extra pattern length covers that overrun, so the appends do not reallocate.
        text.reserve(size + pattern.size());
        while (text.size() < size) text += pattern;
        return arena_.keep(std::move(text));
      }
      // Reached once the long strings are used up; the draw then yields a short text instead.
      [[fallthrough]];
    default: {
      std::string text = in_.text(48);
      // Cut at the first NUL, so the kept text is as long as its C string. If there is none,
      // substr() gets npos and takes everything.
      return arena_.keep(text.substr(0, text.find('\0')));
    }
  }
}

// Of eight draws, one gives NULL, three a listed name and four a name made from the input. The
// last kind can hold a slash or backslash too, since only NUL is filtered out.
const char* RecordBuilder::fileName() {
  switch (in_.pick(8)) {
    case 0:
      return nullptr;
    case 1:
    case 2:
    case 3:
      return kFileNames[in_.pick(sizeof kFileNames / sizeof kFileNames[0])];
    default: {
      // Any bytes up to the first NUL; short, never empty, never a directory's name.
      std::string name = in_.text(40);
      name = name.substr(0, name.find('\0'));
      // Turns "" into "n", "." into ".n" and ".." into "..n". The test has to follow the cut at
      // the NUL, because the cut can be what leaves the name empty or a lone dot.
      if (name.empty() || name == "." || name == "..") name += "n";
      return arena_.keep(std::move(name));
    }
  }
}

void* RecordBuilder::opaque() {
  if (in_.chance(50)) return nullptr;
  // Setting the lowest bit keeps this branch from giving NULL: a draw of 0 becomes 1. The pointer
  // refers to nothing, so it may only go into fields that are passed along and not followed.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(in_.u64() | 1));
}

template <typename T>
T* RecordBuilder::maybeArray(std::uint32_t count) {
  // The caller has already stored `count`, and it stays as it is when NULL comes back, so a record
  // can claim 4 elements and have no array. Every caller must test the pointer before it writes
  // elements.
  if (in_.chance(15)) return nullptr;
  return arena_.array<T>(count);
}

// tensorIds_ refers to the caller's list, so ids added after this builder was made are drawn as
// well. While the list is empty the result is 0 or any 32-bit value.
std::uint32_t RecordBuilder::tensorId() {
  if (!tensorIds_.empty() && in_.chance(50)) return tensorIds_[in_.pick(tensorIds_.size())];
  return in_.chance(50) ? 0 : in_.u32();
}

Vyl_DataType_t RecordBuilder::dataType() {
  if (in_.chance(85)) return kDataTypes[in_.pick(sizeof kDataTypes / sizeof kDataTypes[0])];
  return in_.u32();
}

// The whole union starts as random bytes, then the member chosen by the encoding is overwritten.
// The braced lists draw their values from left to right, as the language guarantees, so the same
// input gives the same record.
Vyl_QuantizeParams_t RecordBuilder::quantizeParams() {
  Vyl_QuantizeParams_t q;
  in_.fill(&q, sizeof q);  // garbage wherever the encoding does not select a member
  q.encodingDefinition = in_.chance(50) ? 0x7FFFFFFF : in_.i32();
  q.quantizationEncoding =
      in_.chance(85) ? kEncodings[in_.pick(sizeof kEncodings / sizeof kEncodings[0])] : in_.i32();
  // Switches on the final value, not on how it was drawn: an encoding that comes from in_.i32()
  // and happens to be 1 still gets a proper member instead of random pointers.
  switch (q.quantizationEncoding) {
    case 0:
      q.scaleOffsetEncoding = {in_.f32(), in_.i32()};
      break;
    case 1: {
      Vyl_AxisScaleOffset_t& a = q.axisScaleOffsetEncoding;
      a.axis = in_.i32();
      a.numScaleOffsets = in_.upTo(6);
      a.scaleOffset = maybeArray<Vyl_ScaleOffset_t>(a.numScaleOffsets);
      if (a.scaleOffset != nullptr) {
        for (std::uint32_t i = 0; i < a.numScaleOffsets; ++i) {
          a.scaleOffset[i] = {in_.f32(), in_.i32()};
        }
      }
      break;
    }
    case 2:
      q.bwScaleOffsetEncoding = {in_.u32(), in_.f32(), in_.i32()};
      break;
    // scales and offsets are drawn separately, so one may be NULL while the other holds
    // numElements values. Hence the test of each pointer inside the loop.
    case 3: {
      Vyl_BwAxisScaleOffset_t& b = q.bwAxisScaleOffsetEncoding;
      b.bitwidth = in_.u32();
      b.axis = in_.i32();
      b.numElements = in_.upTo(6);
      b.scales = maybeArray<float>(b.numElements);
      b.offsets = maybeArray<std::int32_t>(b.numElements);
      for (std::uint32_t i = 0; i < b.numElements; ++i) {
        if (b.scales != nullptr) b.scales[i] = in_.f32();
        if (b.offsets != nullptr) b.offsets[i] = in_.i32();
      }
      break;
    }
    // Here the union holds a pointer to the record, not the record itself.
    case 8: {
      if (in_.chance(20)) {
        q.bwAxisScaleOffsetMappedEncoding = nullptr;
        break;
      }
      Vyl_BwAxisScaleOffsetMapped_t m{};
      m.bitwidth = in_.u32();
      m.axis = in_.i32();
      m.mapping = in_.i32();
      m.numElements = in_.upTo(6);
      m.scales = maybeArray<float>(m.numElements);
      m.offsets = maybeArray<std::int32_t>(m.numElements);
      for (std::uint32_t i = 0; i < m.numElements; ++i) {
        if (m.scales != nullptr) m.scales[i] = in_.f32();
        if (m.offsets != nullptr) m.offsets[i] = in_.i32();
      }
      // The record has to live in the arena, as the local `m` ends with this block while the
      // pointer goes on in the returned value.
      q.bwAxisScaleOffsetMappedEncoding = arena_.one(m);
      break;
    }
    default:
      break;  // undefined or unsupported: the union is not read
  }
  return q;
}

// The fields of a tensor of version 1 or 2 (the version-1 fields lie at the same place in both).
void RecordBuilder::supportedTensor(Vyl_TensorV2_t& v, bool version2) {
  v.id = tensorId();
  v.name = string();
  v.type = in_.i32();
  v.dataFormat = in_.u32();
  v.dataType = dataType();
  v.quantizeParams = quantizeParams();
  // A huge rank may be any 32-bit value and comes with NULL dimensions and NULL
  // isDynamicDimensions, so nothing is allocated or filled for it. An ordinary rank is at most 6
  // and its arrays hold that many entries.
  const bool hugeRank = in_.chance(5);
  v.rank = hugeRank ? in_.u32() : in_.upTo(6);
  v.dimensions = hugeRank ? nullptr : maybeArray<std::uint32_t>(v.rank);
  if (v.dimensions != nullptr) {
    for (std::uint32_t i = 0; i < v.rank; ++i) v.dimensions[i] = in_.u32();
  }
  v.memType = in_.chance(90) ? 0 : in_.i32();
  if (in_.chance(25)) {
    // Without data the size can be any value, since there are no bytes it would have to match.
    v.clientBuf = {nullptr, in_.u32()};
  } else {
    // Any size, most not a whole number of elements; now and then tens of kilobytes.
    const std::uint32_t size = in_.chance(3) ? in_.upTo(70000) : in_.upTo(80);
    auto* bytes = arena_.array<std::uint8_t>(size);
    in_.fill(bytes, size);
    v.clientBuf = {bytes, size};
  }
  // For version 1 the later fields keep the zeros that tensor() wrote.
  if (!version2) return;
  v.isDynamicDimensions = hugeRank ? nullptr : maybeArray<std::uint8_t>(v.rank);
  if (v.isDynamicDimensions != nullptr) in_.fill(v.isDynamicDimensions, v.rank);
  v.sparseParams = {in_.i32(), {in_.u32(), in_.u32()}};
  v.isProduced = in_.u8();
}

Vyl_Tensor_t RecordBuilder::tensor() {
  Vyl_Tensor_t t;
  // Draws 0 to 3 give version 1, 4 to 7 version 2, and 8 and 9 an unsupported version.
  const unsigned kind = in_.pick(10);
  if (kind >= 8) {
    // Another version: garbage throughout, rank and pointers included.
    in_.fill(&t, sizeof t);
    // Setting bit 2 makes the last candidate at least 4, so it can't turn into 1 or 2 and mark
    // random pointers as a supported tensor. The version is stored after the fill, which would
    // overwrite it.
    const std::uint32_t versions[] = {0, 3, 0xFFFFFFFFu, in_.u32() | 4};
    t.version = versions[in_.pick(4)];
    return t;
  }
  std::memset(&t, 0, sizeof t);
  t.version = kind < 4 ? 1 : 2;
  supportedTensor(t.v2, t.version == 2);
  return t;
}

Vyl_Tensor_t* RecordBuilder::tensorArray(std::uint32_t& count) {
  // Set before the array is drawn, so a NULL result can come with a count above zero.
  count = in_.upTo(3);
  Vyl_Tensor_t* tensors = maybeArray<Vyl_Tensor_t>(count);
  if (tensors == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < count; ++i) tensors[i] = tensor();
  return tensors;
}

Vyl_Scalar_t RecordBuilder::scalar() {
  Vyl_Scalar_t s;
  in_.fill(&s, sizeof s);
  s.dataType = dataType();
  // The fill left random bytes in the union; for this type they would be taken as a string
  // pointer, so they are replaced by a real string or NULL.
  if (s.dataType == 0x0608) s.stringValue = string();
  return s;
}

Vyl_Param_t RecordBuilder::param() {
  Vyl_Param_t p;
  in_.fill(&p, sizeof p);  // an unknown parameter type leaves the union unread
  const unsigned kind = in_.pick(10);
  // Draws 0 to 4 give a scalar, 5 to 8 a tensor, and 9 any value. That value may itself be 0 or 1,
  // so the tests below look at paramType rather than at `kind`.
  p.paramType = kind < 5 ? 0 : kind < 9 ? 1 : in_.u32();
  p.name = string();
  if (p.paramType == 0) p.scalarParam = scalar();
  if (p.paramType == 1) p.tensorParam = tensor();
  return p;
}

Vyl_OpConfig_t RecordBuilder::opConfig() {
  Vyl_OpConfig_t op;
  if (in_.chance(10)) {
    // Another version: garbage throughout.
    in_.fill(&op, sizeof op);
    // Setting bit 1 rules out 0 and 1, so this random record can't pass for version 1; the 0 comes
    // from the other branch.
    op.version = in_.chance(50) ? 0 : in_.u32() | 2;
    return op;
  }
  std::memset(&op, 0, sizeof op);
  op.version = 1;
  Vyl_OpConfigV1_t& v = op.v1;
  v.name = in_.chance(40) ? kOpNames[in_.pick(sizeof kOpNames / sizeof kOpNames[0])] : string();
  v.packageName = string();
  v.typeName = string();
  v.numOfParams = in_.upTo(4);
  v.params = maybeArray<Vyl_Param_t>(v.numOfParams);
  if (v.params != nullptr) {
    for (std::uint32_t i = 0; i < v.numOfParams; ++i) v.params[i] = param();
  }
  v.inputTensors = tensorArray(v.numOfInputs);
  v.outputTensors = tensorArray(v.numOfOutputs);
  return op;
}

// A NULL list now and then, else up to four entries built by `fill` and the NULL that ends them
// (a NULL entry among them ends the list early).
template <typename Config, typename Fill>
const Config** RecordBuilder::configList(Fill fill) {
  if (in_.chance(10)) return nullptr;
  const std::uint32_t count = in_.upTo(4);
  // The extra slot is the terminator. Nothing writes it, nor the entries skipped below, so the
  // list depends on the arena handing out zeroed elements.
  const Config** list = arena_.array<const Config*>(count + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (in_.chance(5)) continue;  // stays NULL
    Config* config = arena_.array<Config>(1);
    // Must come before the callback, which sets the option and the matching member on top of the
    // random bytes.
    in_.fill(config, sizeof *config);  // garbage where the option selects no member
    fill(*config);
    list[i] = config;
  }
  return list;
}

const VylBackend_Config_t** RecordBuilder::backendConfigs() {
  return configList<VylBackend_Config_t>([this](VylBackend_Config_t& c) {
    // An option from in_.u32() that happens to be 0, 1 or 2 still gets its member below, because
    // the tests read the stored option. The other config lists work the same way.
    c.option = in_.chance(90) ? in_.pick(3) : in_.u32();
    if (c.option == 0) c.customConfig = opaque();
    if (c.option == 1) c.errorConfig = {in_.i32(), in_.u32()};
    if (c.option == 2) c.platformOption = string();
  });
}

const VylContext_Config_t** RecordBuilder::contextConfigs() {
  return configList<VylContext_Config_t>([this](VylContext_Config_t& c) {
    c.option = in_.chance(90) ? in_.pick(8) : in_.u32();
    switch (c.option) {
      case 0:
        c.customConfig = opaque();
        break;
      case 1:
        c.priority = in_.i32();
        break;
      case 2:
        c.errorConfig = {in_.i32(), in_.u32()};
        break;
      case 3:
        c.oemString = string();
        break;
      case 4:
        c.asyncExeQueueDepth = {in_.chance(80) ? 0 : in_.u32(), in_.u32()};
        break;
      case 5: {
        if (in_.chance(15)) {
          c.enableGraphs = nullptr;
          break;
        }
        const std::uint32_t count = in_.upTo(3);
        const char** names = arena_.array<const char*>(count + 1);
        // A NULL name would end the list early, so string() is told not to return one. The slot at
        // `count` stays zero and ends the list.
        for (std::uint32_t i = 0; i < count; ++i) names[i] = string(false);
        c.enableGraphs = names;
        break;
      }
      case 6:
        c.memoryLimitHint = in_.u64();
        break;
      case 7:
        c.isPersistentBinary = in_.u8();
        break;
      default:
        break;
    }
  });
}

const VylGraph_Config_t** RecordBuilder::graphConfigs() {
  return configList<VylGraph_Config_t>([this](VylGraph_Config_t& c) {
    // The third option is drawn even when it is not picked, so each entry uses the same amount of
    // input for this choice.
    const std::uint32_t options[] = {0, 3, in_.u32()};
    c.option = options[in_.pick(3)];
    if (c.option == 0) c.customConfig = opaque();
    if (c.option == 3) c.priority = in_.i32();
  });
}

const VylDevice_PlatformInfo_t* RecordBuilder::platformInfo() {
  if (in_.chance(15)) return nullptr;
  auto* info = arena_.array<VylDevice_PlatformInfo_t>(1);
  in_.fill(info, sizeof *info);
  if (in_.chance(10)) {
    // Setting bit 1 keeps the version away from 1, the one whose pointers are set up below.
    // Devices and cores use the same trick.
    info->version = in_.u32() | 2;  // another version: garbage
    return info;
  }
  info->version = 1;
  info->v1.numHwDevices = in_.upTo(3);
  info->v1.hwDevices = maybeArray<VylDevice_HardwareDeviceInfo_t>(info->v1.numHwDevices);
  // The NULL test sits in the loop condition: when the array is missing, the count stays as drawn
  // and the loop does not run. The loop over the cores does the same.
  for (std::uint32_t d = 0; info->v1.hwDevices != nullptr && d < info->v1.numHwDevices; ++d) {
    VylDevice_HardwareDeviceInfo_t& device = info->v1.hwDevices[d];
    in_.fill(&device, sizeof device);
    if (in_.chance(10)) {
      device.version = in_.u32() | 2;
      // Leaves this device as random bytes but still builds the ones after it.
      continue;
    }
    device.version = 1;
    device.v1.deviceInfoExtension = opaque();
    device.v1.numCores = in_.upTo(3);
    device.v1.cores = maybeArray<VylDevice_CoreInfo_t>(device.v1.numCores);
    for (std::uint32_t c = 0; device.v1.cores != nullptr && c < device.v1.numCores; ++c) {
      VylDevice_CoreInfo_t& core = device.v1.cores[c];
      in_.fill(&core, sizeof core);
      core.version = in_.chance(90) ? 1 : in_.u32() | 2;
      if (core.version == 1) core.v1.coreInfoExtension = opaque();
    }
  }
  return info;
}

const VylDevice_Config_t** RecordBuilder::deviceConfigs() {
  return configList<VylDevice_Config_t>([this](VylDevice_Config_t& c) {
    c.option = in_.chance(90) ? in_.pick(2) : in_.u32();
    if (c.option == 0) c.customConfig = opaque();
    // May set NULL, as platformInfo() sometimes returns none.
    if (c.option == 1) c.hardwareInfo = platformInfo();
  });
}

const VylProfile_Config_t** RecordBuilder::profileConfigs() {
  return configList<VylProfile_Config_t>([this](VylProfile_Config_t& c) {
    c.option = in_.chance(90) ? in_.pick(2) : in_.u32();
    if (c.option == 0) c.customConfig = opaque();
    if (c.option == 1) c.numMaxEvents = in_.u64();
  });
}

const VylDolvan_Config_t** RecordBuilder::dolvanConfigs() {
  return configList<VylDolvan_Config_t>([this](VylDolvan_Config_t& c) {
    c.option = in_.chance(95) ? in_.pick(6) : in_.u32();
    switch (c.option) {
      case VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY:
        c.outputDirectory = string();
        break;
      case VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP:
        c.appendTimestamp = in_.u8();
        break;
      case VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID:
        // A few IDs: each ID the recording meets keeps an (empty) entry of extra headers.
        c.backendId = kBackendIds[in_.pick(sizeof kBackendIds / sizeof kBackendIds[0])];
        break;
      case VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG:
        c.fileConfig.modelFileName = fileName();
        c.fileConfig.dataFileName = fileName();
        break;
      case VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER:
        c.writeOutputHeader = in_.u8();
        break;
      case VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER:
        c.writeOutputFooter = in_.u8();
        break;
      default:
        break;
    }
  });
}

// Draw 0 gives NULL with a size of 0 or any value, and draw 1 gives real bytes with 4 GiB added to
// their count: 10 bytes are reported as 4294967306. The remaining draws report the true size.
const void* RecordBuilder::binary(Vyl_ContextBinarySize_t& size) {
  const unsigned kind = in_.pick(10);
  if (kind == 0) {
    size = in_.chance(50) ? 0 : in_.u64();
    return nullptr;
  }
  const std::uint32_t bytes = in_.chance(3) ? in_.upTo(70000) : in_.upTo(64);
  auto* data = arena_.array<std::uint8_t>(bytes);
  in_.fill(data, bytes);
  // 4 GiB or more is refused before the binary is read; otherwise the size is what is there.
  size = kind == 1 ? (std::uint64_t{1} << 32) + bytes : bytes;
  return data;
}

const Vyl_VersionedRecord_t** RecordBuilder::versionedRecords(std::uint32_t& count,
                                                              bool terminated) {
  // Stored before the NULL return, so the caller may get a count above zero without a list.
  count = in_.upTo(3);
  if (in_.chance(15)) return nullptr;
  const Vyl_VersionedRecord_t** list =
      arena_.array<const Vyl_VersionedRecord_t*>(count + (terminated ? 1 : 0));
  for (std::uint32_t i = 0; i < count; ++i) {
    // The skipped entry stays NULL. In a terminated list it ends the list early; in a counted one
    // it is a NULL among the `count` entries.
    if (in_.chance(10)) continue;
    list[i] = arena_.one(Vyl_VersionedRecord_t{in_.chance(50) ? 1 : in_.u32()});
  }
  return list;
}

}  // namespace dolvan_fuzz
