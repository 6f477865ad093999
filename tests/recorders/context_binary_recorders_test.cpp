// The context binary blocks: fetching a binary (size variable, buffer, the .bin file the program
// writes, repeated fetches), handing one over (static array, fread, the bytes in the data file),
// and every failure leaving both files as they were.
#include "recorders/context_binary_recorders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "core/entries/context_entries.h"
#include "tests/recorders/context_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::blockOf;
using dolvan_test::ContextConfigs;

// Records calls through the context binary entry functions, then compares the C text in the source
// file and the raw bytes in the data file with exact expected values. ContextBinary tests call
// openOutput before the first entry; those that need a context take it from newContext, which
// marks where the text ends so that newBlocks returns only what came later. fetchLines and
// blockOfLines build the expected text of a binary fetch. The refusals of the hand-over calls sit
// in a table that handOver turns into real calls. Expected names carry counters starting at 0, so
// an additional object or call in a test shifts the numbers that follow it.
const char kAppendFailure[] =
    "Failed to write context binary to disk, ensure binaryBufferSize matches the actual buffer "
    "size.";

// ApiHandle appears only in the return type and cannot be deduced, so callers spell it out. Tests
// also use this to pass numbers nothing was registered under, such as 99 or 5.
template <typename ApiHandle>
ApiHandle api(dolvan::Handle handle) {
  return dolvan::toApiHandle<ApiHandle>(handle);
}

// Tests that never call newContext leave skip_ empty, so for them newBlocks and blocks give the
// same text.
class ContextBinary : public dolvan_test::ContextRecordingTest {
 protected:
  // A new context through the entry; its block is left out of what the test compares.
  Vyl_ContextHandle_t newContext() {
    Vyl_ContextHandle_t context = nullptr;
    // An EXPECT and not an ASSERT, because a fatal gtest assertion returns without a value and
    // does not compile in a function that returns one.
    EXPECT_EQ(dolvan::contextCreate(nullptr, nullptr, nullptr, &context), 0u);
    // Takes in the whole text so far, not only the create block, so whatever a test recorded
    // before this call drops out of newBlocks as well.
    skip_ = blocks();
    return context;
  }
  // Cuts by length alone, which relies on the source text only growing after newContext. A text
  // shorter than skip_ would make substr throw std::out_of_range.
  std::string newBlocks() const { return blocks().substr(skip_.size()); }
  // The tests dereference the result directly, so the context must still be registered; for a
  // freed one the recorder returns an empty pointer.
  std::shared_ptr<dolvan::DolvanContext> record(Vyl_ContextHandle_t context) const {
    return DolvanRecorder::getInstance().getContext(dolvan::handleValue(context));
  }
  // Measures the file on disk, because a FileSizeLimit counts from the start of the file and not
  // from the start of the next block.
  std::size_t sourceSize() const { return dolvan_test::readFile("dolvan_output.c").size(); }

  // The source text as it stood after the latest newContext call; a second call moves the mark
  // forward.
  std::string skip_;
};

// The lines of a fetch block; `n` is the suffix of a repeated fetch ("" or "_1", ...).
std::vector<std::string> fetchLines(const std::string& size, const std::string& written,
                                    const std::string& n = "") {
  // The owner is fixed as context_0, so these lines fit only fetches on the first context of a
  // test. size is C text, either digits such as 100 or the name of a size variable.
  std::vector<std::string> lines;
  // written is the argument as the call shows it. Dropping its first character, the ampersand,
  // turns &context_0_writtenBufferSize_1 into the name to declare; a NULL argument needs no
  // variable and so gets no declaration.
  if (written != "NULL") lines.push_back("Vyl_ContextBinarySize_t " + written.substr(1) + ";");
  lines.push_back("uint8_t* context_0_buffer" + n + " = (uint8_t*)malloc(" + size + ");");
  // The same size text goes into malloc, this call and fwrite, so a fetch that names the size
  // variable names it in these three places.
  lines.push_back("VALIDATE(error, interface.contextGetBinary(context_0, context_0_buffer" + n +
                  ", " + size + ", " + written + "));");
  lines.push_back("FILE* context_0_fp" + n + " = fopen(\"context_0" + n + ".bin\", \"wb\");");
  lines.push_back("if (!context_0_fp" + n + ") {");
  // The doubled backslash keeps \n as two characters in the generated source, where the C compiler
  // turns it into a line break. The leading spaces come on top of the indent that blockOfLines
  // adds.
  lines.push_back("   printf(\"ERROR: File open of context_0" + n +
                  ".bin failed on line: %d\\n\", __LINE__);");
  lines.push_back("   return -1;");
  lines.push_back("}");
  lines.push_back("fwrite(context_0_buffer" + n + ", 1, " + size + ", context_0_fp" + n + ");");
  lines.push_back("fclose(context_0_fp" + n + ");");
  lines.push_back("free(context_0_buffer" + n + ");");
  return lines;
}

// Gives each line a three-space indent and closes the block with one empty line. Taking a vector
// lets the result of fetchLines be passed straight in.
std::string blockOfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "   " + line + "\n";
  return text + "\n";
}

// ---------------------------------------------------------------------------------------------
// Fetching a binary

TEST_F(ContextBinary, SizeQueryWithoutPointerPassesNullAndDeclaresNothing) {
  openOutput();
  Vyl_ContextHandle_t context = newContext();
  // 4950 is the normal answer of a recorded query, not a sign that the block is missing; a failed
  // write gives 5999 instead.
  EXPECT_EQ(dolvan::contextGetBinarySize(context, nullptr), 4950u);
  // Without a host pointer no variable is declared, so the name stays empty and the fetch below
  // has to fall back on the literal 100.
  EXPECT_EQ(record(context)->binarySizeVarName, "");
  std::vector<std::uint8_t> buffer(100, 0xAB);
  EXPECT_EQ(dolvan::contextGetBinary(context, buffer.data(), 100, nullptr), 4950u);
  EXPECT_EQ(newBlocks(),
            blockOf({"VALIDATE(error, interface.contextGetBinarySize(context_0, NULL));"}) +
                blockOfLines(fetchLines("100", "NULL")));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0xAB));  // never written through
  // The program obtains these bytes itself when it runs, so a fetch has nothing to put into the
  // data file.
  EXPECT_EQ(data(), "");
}

TEST_F(ContextBinary, RecordedSizeVariableReplacesTheHostsSize) {
  openOutput();
  Vyl_ContextHandle_t context = newContext();
  // 77 here and 5 below are markers: finding them unchanged after the calls shows that the
  // recorder leaves the host's variables alone.
  Vyl_ContextBinarySize_t size = 77;
  EXPECT_EQ(dolvan::contextGetBinarySize(context, &size), 4950u);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(record(context)->binarySizeVarName, "context_0_binaryBufferSize");
  Vyl_ContextBinarySize_t written = 5;
  std::uint8_t buffer[4] = {1, 2, 3, 4};
  // The host passes 4, yet the block must name context_0_binaryBufferSize, because the size the
  // program learns when it runs may differ from the host's number.
  EXPECT_EQ(dolvan::contextGetBinary(context, buffer, 4, &written), 4950u);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(newBlocks(), blockOf({"Vyl_ContextBinarySize_t context_0_binaryBufferSize;",
                                  "VALIDATE(error, interface.contextGetBinarySize(context_0, "
                                  "&context_0_binaryBufferSize));"}) +
                             blockOfLines(fetchLines("context_0_binaryBufferSize",
                                                     "&context_0_writtenBufferSize")));
}

// Repeated fetches on one context: the size variable is declared once and passed again; later
// binary fetches number their names and their .bin file, so nothing is declared twice and no
// fetched binary replaces another.
TEST_F(ContextBinary, RepeatedFetchesDeclareNothingTwice) {
  openOutput();
  Vyl_ContextHandle_t context = newContext();
  Vyl_ContextBinarySize_t size = 0;
  Vyl_ContextBinarySize_t written = 0;
  // No size query has been recorded yet, so this first fetch writes the literal 8 and takes the
  // names without a suffix.
  EXPECT_EQ(dolvan::contextGetBinary(context, nullptr, 8, &written), 4950u);
  EXPECT_EQ(dolvan::contextGetBinarySize(context, &size), 4950u);
  // The variable exists by now, so this block holds the call alone; a second declaration in the
  // same scope would not compile.
  EXPECT_EQ(dolvan::contextGetBinarySize(context, &size), 4950u);
  // The second binary fetch gets the suffix _1 on its buffer, file pointer, .bin file and written
  // size. The two size queries in between do not advance that number.
  EXPECT_EQ(dolvan::contextGetBinary(context, nullptr, 8, &written), 4950u);
  // Without a written pointer the argument is NULL, but the fetch still counts and takes _2.
  EXPECT_EQ(dolvan::contextGetBinary(context, nullptr, 8, nullptr), 4950u);
  const std::string sizeCall =
      "VALIDATE(error, interface.contextGetBinarySize(context_0, &context_0_binaryBufferSize));";
  EXPECT_EQ(newBlocks(),
            blockOfLines(fetchLines("8", "&context_0_writtenBufferSize")) +
                blockOf({"Vyl_ContextBinarySize_t context_0_binaryBufferSize;", sizeCall}) +
                blockOf({sizeCall}) +
                blockOfLines(fetchLines("context_0_binaryBufferSize",
                                        "&context_0_writtenBufferSize_1", "_1")) +
                blockOfLines(fetchLines("context_0_binaryBufferSize", "NULL", "_2")));
}

// A fetch whose block was not written declares nothing: a size query that failed leaves no size
// variable to name, and a failed binary fetch takes no number and leaves its names free, so the
// retry declares exactly what the failed fetch would have.
TEST_F(ContextBinary, FailedFetchesLeaveNothingForLaterBlocksToName) {
  openOutput();
  Vyl_ContextHandle_t context = newContext();
  Vyl_ContextBinarySize_t size = 0;
  {
    // Ten more bytes are too few for either block, so both writes fail. The limit has to end with
    // this scope, or the retry below would fail as well.
    dolvan_test::FileSizeLimit limit(sourceSize() + 10);
    EXPECT_EQ(dolvan::contextGetBinarySize(context, &size), 5999u);
    EXPECT_EQ(dolvan::contextGetBinary(context, nullptr, 9, nullptr), 5999u);
  }
  EXPECT_EQ(newBlocks(), "");
  EXPECT_EQ(record(context)->binarySizeVarName, "");
  // The size name is still empty, so the literal 9 is written, and the names carry no suffix
  // because the failed fetch took no number.
  EXPECT_EQ(dolvan::contextGetBinary(context, nullptr, 9, nullptr), 4950u);
  // Spelled out in full and not built by fetchLines, so this check does not depend on that helper
  // being right.
  EXPECT_EQ(newBlocks(),
            blockOfLines({"uint8_t* context_0_buffer = (uint8_t*)malloc(9);",
                          "VALIDATE(error, interface.contextGetBinary(context_0, "
                          "context_0_buffer, 9, NULL));",
                          "FILE* context_0_fp = fopen(\"context_0.bin\", \"wb\");",
                          "if (!context_0_fp) {",
                          "   printf(\"ERROR: File open of context_0.bin failed on line: %d\\n\", "
                          "__LINE__);",
                          "   return -1;", "}", "fwrite(context_0_buffer, 1, 9, context_0_fp);",
                          "fclose(context_0_fp);", "free(context_0_buffer);"}));
}

// ---------------------------------------------------------------------------------------------
// Handing a binary over

// The worked example: backend_0, device 0, no configurations, 16 bytes, profile 0, for context_1.
TEST_F(ContextBinary, CreateFromBinaryWritesTheWorkedExampleAndAppendsTheBytes) {
  openOutput();
  const dolvan::Handle backend = registerBackend();
  // Uses up context_0, so the hand-over call below creates context_1 and its block alone is left
  // in newBlocks.
  newContext();  // context_0
  const std::string binary = "0123456789abcdef";
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(dolvan::contextCreateFromBinary(api<Vyl_BackendHandle_t>(backend), nullptr, nullptr,
                                            binary.data(), binary.size(), &context, nullptr),
            0u);
  EXPECT_NE(context, nullptr);
  // The order matters to the generated program: the array must exist before fread fills it, and it
  // must be filled before the call passes it on. The configuration array counts per context, hence
  // context_1_config_0.
  EXPECT_EQ(newBlocks(),
            blockOf({"Vyl_ContextHandle_t context_1;", "static uint8_t context_1_binary[16];",
                     "fread(context_1_binary, 1, 16, fp);",
                     "const VylContext_Config_t* context_1_config_0[] = {NULL};",
                     "VALIDATE(error, interface.contextCreateFromBinary(backend_0, NULL, "
                     "context_1_config_0, context_1_binary, 16, &context_1, NULL));"}));
  // The data file holds the 16 raw bytes with no header or terminator, which is exactly what the
  // fread of 16 consumes.
  EXPECT_EQ(data(), binary);
}

// Configurations of a hand-over call get no empty lines; registered device and profile are
// named; the signal is always NULL.
TEST_F(ContextBinary, CreateFromBinaryWithSignalNamesItsHandlesAndPassesNullForTheSignal) {
  openOutput();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const dolvan::Handle device = recorder.createDevice();
  const dolvan::Handle profile = recorder.createProfile();
  ContextConfigs configs;
  configs.priority(1).memoryLimitHint(5);
  // The zero in front and the 0xFF show that the given size decides how much is stored, not the
  // end of a string.
  const std::uint8_t binary[3] = {0, 0xFF, 7};
  Vyl_ContextHandle_t context = nullptr;
  // The signal value 0x5151 was never registered, yet the call succeeds: the block writes NULL for
  // it and no lookup refuses it.
  ASSERT_EQ(dolvan::contextCreateFromBinaryWithSignal(
                nullptr, api<Vyl_DeviceHandle_t>(device), configs.get(), binary, 3, &context,
                api<Vyl_ProfileHandle_t>(profile), api<Vyl_SignalHandle_t>(0x5151)),
            0u);
  EXPECT_EQ(blocks(),
            blockOf({"Vyl_ContextHandle_t context_0;", "static uint8_t context_0_binary[3];",
                     "fread(context_0_binary, 1, 3, fp);",
                     "VylContext_Config_t context_0_priority_0 = "
                     "{VYL_CONTEXT_CONFIG_OPTION_PRIORITY, .priority=(Vyl_Priority_t)1};",
                     "VylContext_Config_t context_0_memoryLimitHint_0 = "
                     "{VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT, .memoryLimitHint=5};",
                     "const VylContext_Config_t* context_0_config_0[] = {&context_0_priority_0, "
                     "&context_0_memoryLimitHint_0, NULL};",
                     "VALIDATE(error, interface.contextCreateFromBinaryWithSignal(NULL, device_0, "
                     "context_0_config_0, context_0_binary, 3, &context_0, profile_0, NULL));"}));
  // The explicit length is needed, since a std::string built from the literal alone would stop at
  // the leading zero byte and be empty.
  EXPECT_EQ(data(), std::string("\0\xFF\x07", 3));
}

// A NULL binary is passed as NULL with its full 64-bit size: no array, no bytes, never refused.
TEST_F(ContextBinary, NullBinaryWritesNoArrayAndAppendsNothing) {
  openOutput();
  Vyl_ContextHandle_t context = nullptr;
  // 5000000000 lies above the 4294967295 bytes accepted for a binary that has data. The limit does
  // not apply here, because the program has nothing to read back.
  ASSERT_EQ(dolvan::contextCreateFromBinary(nullptr, nullptr, nullptr, nullptr, 5000000000ull,
                                            &context, nullptr),
            0u);
  // A validation creates no context, so its names have no owner number: context_config_0 and not
  // context_0_config_0.
  ASSERT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, nullptr, nullptr, 12), 0u);
  EXPECT_EQ(blocks(), blockOf({"Vyl_ContextHandle_t context_0;",
                               "const VylContext_Config_t* context_0_config_0[] = {NULL};",
                               "VALIDATE(error, interface.contextCreateFromBinary(NULL, NULL, "
                               "context_0_config_0, NULL, 5000000000, &context_0, NULL));"}) +
                          blockOf({"const VylContext_Config_t* context_config_0[] = {NULL};",
                                   "VALIDATE(error, interface.contextValidateBinary(NULL, NULL, "
                                   "context_config_0, NULL, 12));"}));
  EXPECT_EQ(data(), "");
}

// Validation blocks draw their names from counters shared by every such call of the process.
TEST_F(ContextBinary, ValidateNamesCountOnAcrossCallsAndBinariesAppendInBlockOrder) {
  openOutput();
  ContextConfigs configs;
  configs.priority(2);
  ASSERT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, configs.get(), "abc", 3), 0u);
  Vyl_ContextHandle_t context = nullptr;
  // Names of a creation start with its own context, here context_0, so this call between the two
  // validations does not advance their counters.
  ASSERT_EQ(dolvan::contextCreateFromBinary(nullptr, nullptr, nullptr, "de", 2, &context, nullptr),
            0u);
  ASSERT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, configs.get(), "fghi", 4), 0u);
  // One number serves all three names because each of these validations draws exactly one buffer,
  // one priority and one array name. After a refused validation the counters can differ.
  const auto validateBlock = [](const std::string& n, const std::string& count) {
    return blockOf({"static uint8_t binaryBuffer_" + n + "[" + count + "];",
                    "fread(binaryBuffer_" + n + ", 1, " + count + ", fp);",
                    "VylContext_Config_t context_priority_" + n +
                        " = {VYL_CONTEXT_CONFIG_OPTION_PRIORITY, .priority=(Vyl_Priority_t)2};",
                    "const VylContext_Config_t* context_config_" + n + "[] = {&context_priority_" +
                        n + ", NULL};",
                    "VALIDATE(error, interface.contextValidateBinary(NULL, NULL, context_config_" +
                        n + ", binaryBuffer_" + n + ", " + count + "));"});
  };
  const std::string text = blocks();
  // Only the start and the end of the text are compared; the create block in between is not
  // checked here.
  EXPECT_EQ(text.substr(0, validateBlock("0", "3").size()), validateBlock("0", "3"));
  EXPECT_EQ(text.substr(text.size() - validateBlock("1", "4").size()), validateBlock("1", "4"));
  // The generated program reads this file front to back with one fread per block, so the bytes
  // must lie in the order of the blocks: abc, de, fghi.
  EXPECT_EQ(data(), "abcdefghi");
}

// Every refusal of a hand-over call writes nothing to either file.
struct HandOverRefusal {
  // Becomes part of the gtest name, so it must be unique in the table and consist of letters,
  // digits or underscores.
  const char* title;
  // 0: contextCreateFromBinary, 1: ...WithSignal, 2: contextValidateBinary
  int member;
  dolvan::Handle backend;  // 1: the registered backend_0, other values unknown
  // 0 stands for no device, which the calls accept; 99 is never registered.
  dolvan::Handle device;
  // Adds option 8 behind a valid priority, so the list fails partway through.
  bool faultyConfig;
  // The size the call claims. It may exceed the 8 bytes really behind the pointer only where the
  // call is refused for that size.
  Vyl_ContextBinarySize_t size;
  Vyl_ErrorHandle_t code;
  // Must be the only message logged, since the test compares the complete list.
  const char* message;
};

const char kNoBackend[] = "No backend associated with the provided handle";
const char kNoDevice[] = "No device associated with the provided handle";
// 4294967296 is 2^32 and the limit is one less. The text contains the size of the case, so a row
// using it must pass exactly 1ull << 32.
const char kTooLarge[] =
    "Context binary of 4294967296 bytes is too large to record, at most 4294967295 bytes are "
    "supported";

// The code depends on the call as well as on the cause: creation answers 4011 or 14000 for an
// unknown handle and 5005 for the size, while validation answers 5002 and 5999. A faulty
// configuration gives 5000 in both.
const HandOverRefusal kHandOverRefusals[] = {
    {"CreateUnknownBackend", 0, 99, 0, false, 8, 4011, kNoBackend},
    {"CreateUnknownDevice", 0, 1, 99, false, 8, 14000, kNoDevice},
    {"SignalUnknownDevice", 1, 0, 99, false, 8, 14000, kNoDevice},
    {"ValidateUnknownBackend", 2, 99, 0, false, 8, 5002, kNoBackend},
    {"ValidateUnknownDevice", 2, 1, 99, false, 8, 5002, kNoDevice},
    {"CreateFaultyConfig", 0, 0, 0, true, 8, 5000, "Unknown config option provided: 8"},
    {"ValidateFaultyConfig", 2, 0, 0, true, 8, 5000, "Unknown config option provided: 8"},
    // A binary of 2^32 bytes or more cannot be read back by the program: refused, never cut.
    {"CreateTooLarge", 0, 0, 0, false, 1ull << 32, 5005, kTooLarge},
    {"SignalTooLarge", 1, 0, 0, false, 1ull << 32, 5005, kTooLarge},
    {"ValidateTooLarge", 2, 0, 0, false, 1ull << 32, 5999, kTooLarge},
};

// The recording fixture is already a gtest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ContextBinaryRefusal : public dolvan_test::ContextRecordingTest,
                             public ::testing::WithParamInterface<HandOverRefusal> {};

// Profile and signal are passed as null, so only the backend, the device, the configurations or
// the size can cause the refusal.
Vyl_ErrorHandle_t handOver(int member, dolvan::Handle backend, dolvan::Handle device,
                           const VylContext_Config_t** configs, const void* binary,
                           Vyl_ContextBinarySize_t size, Vyl_ContextHandle_t* out) {
  const auto b = api<Vyl_BackendHandle_t>(backend);
  const auto d = api<Vyl_DeviceHandle_t>(device);
  switch (member) {
    case 0:
      return dolvan::contextCreateFromBinary(b, d, configs, binary, size, out, nullptr);
    case 1:
      return dolvan::contextCreateFromBinaryWithSignal(b, d, configs, binary, size, out, nullptr,
                                                       nullptr);
    // Takes each number other than 0 and 1. Validation has no out-pointer, so out is left alone in
    // these cases.
    default:
      return dolvan::contextValidateBinary(b, d, configs, binary, size);
  }
}

TEST_P(ContextBinaryRefusal, WritesNothingToEitherFile) {
  const HandOverRefusal& c = GetParam();
  openOutput();
  // The table writes backend 1 for a registered one, so the first registration has to return
  // exactly that handle.
  ASSERT_EQ(registerBackend(), 1u);
  // Puts text and data into both files first, so the test also shows that a refusal keeps what was
  // already recorded.
  ASSERT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, nullptr, "seen", 4), 0u);
  const std::string before = blocks();
  // Discards the messages so far, so the check below sees only those of the refused call.
  logs();
  ContextConfigs configs;
  configs.priority(1);
  if (c.faultyConfig) configs.option(8);
  const std::vector<char> binary(8, 'b');  // never read beyond 8 bytes: the big sizes are refused
  Vyl_ContextHandle_t out = api<Vyl_ContextHandle_t>(0x1234);
  EXPECT_EQ(handOver(c.member, c.backend, c.device, configs.get(), binary.data(), c.size, &out),
            c.code);
  EXPECT_EQ(logs(), std::vector<std::string>{c.message});
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(data(), "seen");
  EXPECT_EQ(out, api<Vyl_ContextHandle_t>(0x1234));  // the host's value stays
}

INSTANTIATE_TEST_SUITE_P(Refusals, ContextBinaryRefusal, ::testing::ValuesIn(kHandOverRefusals),
                         [](const auto& info) { return std::string(info.param.title); });

// A too large binary is refused before its array name is drawn; a validation refused at its
// handles has drawn it already.
TEST_F(ContextBinary, RefusedValidationsUseUpOnlyTheNamesTheyDrew) {
  openOutput();
  // Draws nothing, while the next call draws binaryBuffer_0 and is refused before it reaches an
  // array name. The third call therefore gets binaryBuffer_1 next to context_config_0.
  EXPECT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, nullptr, "x", 1ull << 32), 5999u);
  EXPECT_EQ(dolvan::contextValidateBinary(api<Vyl_BackendHandle_t>(5), nullptr, nullptr, "x", 1),
            5002u);
  ASSERT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, nullptr, "y", 1), 0u);
  EXPECT_EQ(blocks(),
            blockOf({"static uint8_t binaryBuffer_1[1];", "fread(binaryBuffer_1, 1, 1, fp);",
                     "const VylContext_Config_t* context_config_0[] = {NULL};",
                     "VALIDATE(error, interface.contextValidateBinary(NULL, NULL, "
                     "context_config_0, binaryBuffer_1, 1));"}));
  // Neither refused call left its x behind; a stray byte would shift what the later fread calls of
  // the program receive.
  EXPECT_EQ(data(), "y");
}

// A data file that takes no bytes: the append fails, its own code and message come back, and the
// source file keeps nothing of the block.
TEST_F(ContextBinary, FailedAppendReturnsTheBinaryCodesAndWritesNoText) {
  // Must come before openOutput, which opens the data file under this name. On Linux a write to
  // /dev/full fails as if the disk were full.
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  openOutput();
  const std::string binary(64, 'z');
  Vyl_ContextHandle_t out = nullptr;
  // The code follows the call: both creations answer 5005 and the validation 5999, with the same
  // message.
  EXPECT_EQ(
      dolvan::contextCreateFromBinary(nullptr, nullptr, nullptr, binary.data(), 64, &out, nullptr),
      5005u);
  EXPECT_TRUE(logged(kAppendFailure));
  EXPECT_EQ(dolvan::contextCreateFromBinaryWithSignal(nullptr, nullptr, nullptr, binary.data(), 64,
                                                      &out, nullptr, nullptr),
            5005u);
  EXPECT_TRUE(logged(kAppendFailure));
  EXPECT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, nullptr, binary.data(), 64), 5999u);
  EXPECT_TRUE(logged(kAppendFailure));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(blocks(), "");
  // A block without data still lands.
  EXPECT_EQ(dolvan::contextValidateBinary(nullptr, nullptr, nullptr, nullptr, 64), 0u);
  EXPECT_NE(blocks(), "");
}

}  // namespace
