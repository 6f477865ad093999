// The recorder pattern: the block and its commit (all or nothing across both files, under real
// write failures), the configuration-list procedure, the custom-configuration policy, handle
// texts, and log callbacks that call back into the library.
#include "recorders/recorder_pattern.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::BlockWrite;
using dolvan::commitBlock;
using dolvan::ConfigEmptyLines;
using dolvan::ConfigFamily;
using dolvan::DolvanRecorder;
using dolvan::RecordedCall;
using dolvan::RecordingBlock;
using dolvan_test::readFile;
using dolvan_test::takeLogTexts;

// The block's writer puts this indent before a line by itself: the tests hand it bare text and
// expect the three spaces in the result.
const std::string kIndent = "   ";

// Tests compare the whole source file, so their expected text starts with this header. The data
// file's name is part of its input and has to be the name the recorder really opens.
std::string header() {
  return dolvan::programHeader({}, "params.bin");
}

// A block of `lines` comment lines naming `name`, then its call line.
void fillBlock(RecordingBlock& block, const std::string& name, int lines = 1) {
  // The number of lines sets the size of the text, which the file size limit case uses to push a
  // block over the limit.
  for (int i = 0; i < lines; ++i) block.writer().writeLine("// " + name);
  // The written call is the same whatever RecordedCall is later passed to commitBlock. That
  // argument selects the answer, not the text, so one filler serves the cases of all calls.
  dolvan::writeInterfaceCall(block.writer(), "propertyHasCapability", {"(VylProperty_Key_t)5"});
}

// Mirrors fillBlock and has to change together with it. The second newline at the end is not
// written by fillBlock: the commit closes a block with an empty line.
std::string blockText(const std::string& name, int lines = 1) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += kIndent + "// " + name + "\n";
  return text + kIndent +
         "VALIDATE(error, interface.propertyHasCapability((VylProperty_Key_t)5));\n\n";
}

TEST(BlockCommit, WritesTheTextAndThenItsDataRunsInOrder) {
  dolvan_test::ScratchDir dir;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  // The expected bytes are later taken from this same array in memory, so the comparison holds for
  // either byte order.
  const std::uint32_t words[2] = {0x01020304u, 0x05060708u};
  const char tail[] = "abcdef";  // 6 bytes as 4-byte elements: one whole, one padded
  RecordingBlock block;
  fillBlock(block, "a");
  block.addData(words, 4, 2);
  block.addData(tail, 4, 0);  // nothing
  // Six bytes in elements of 4 round up to 2 elements, so 8 bytes land in the file and the last
  // two are zeros.
  EXPECT_EQ(block.addPaddedData(tail, 6, 4), 2u);
  // A landed propertyHasCapability block answers 4950, not 0, so a nonzero answer alone does not
  // mean that the commit failed. The file contents below show that it landed.
  EXPECT_EQ(commitBlock(block, RecordedCall::propertyHasCapability), 4950u);

  EXPECT_EQ(readFile("dolvan_output.c"), header() + blockText("a"));
  std::string expected(reinterpret_cast<const char*>(words), sizeof words);
  // The length 8 must be given: built from the literal alone, the string would end at the first
  // zero byte and lose the padding.
  expected += std::string("abcdef\0\0", 8);
  EXPECT_EQ(readFile("params.bin"), expected);
}

// The answer of a failed commit depends on the call and on whether the block carries data. For
// graphExecute it is 5999 without data and 6004 with it, while graphAddNode goes from 4999 to
// 5999.
TEST(BlockCommit, FailureCodesFollowTheRecorder) {
  dolvan_test::ScratchDir dir;
  dolvan_test::captureLogs();
  // The output is not open: every write fails.
  struct Case {
    RecordedCall call;
    bool withData;
    Vyl_ErrorHandle_t code;
  };
  const Case cases[] = {
      {RecordedCall::backendCreate, false, 4999},
      {RecordedCall::graphSetConfig, false, 6999},
      {RecordedCall::graphAddNode, false, 4999},
      {RecordedCall::graphAddNode, true, 5999},  // a tensor's data inside an op config
      {RecordedCall::backendValidateOpConfig, true, 5999},
      {RecordedCall::graphExecute, false, 5999},
      {RecordedCall::graphExecute, true, 6004},  // a tensor failure
      {RecordedCall::tensorCreate, true, 5999},
      {RecordedCall::contextCreateFromBinary, false, 5999},
      {RecordedCall::contextCreateFromBinary, true, 5005},
      {RecordedCall::contextCreateFromBinaryWithSignal, true, 5005},
      {RecordedCall::contextValidateBinary, true, 5999},
      {RecordedCall::profileGetEvents, false, 12999},
      {RecordedCall::deviceGetInfo, false, 14999},
  };
  const char byte = 'x';
  for (const Case& c : cases) {
    // Each row gets a new block, so no text or data carries over from the row before.
    RecordingBlock block;
    fillBlock(block, "b");
    // One byte is enough, because the table tells only blocks with data from blocks without.
    if (c.withData) block.addData(&byte, 1, 1);
    EXPECT_EQ(commitBlock(block, c.call), c.code) << static_cast<int>(c.call);
  }
  // The messages of all rows are collected together. The checks ask whether a text was logged at
  // all, not which row logged it.
  const std::vector<std::string> logs = takeLogTexts();
  EXPECT_TRUE(dolvan_test::containsText(
      logs,
      "Failed to write context binary to disk, ensure binaryBufferSize matches the actual buffer "
      "size."));
  EXPECT_TRUE(dolvan_test::containsText(logs, "Could not write data, FILE* is NULL"));
}

// A data file that cannot take data (a device that is always full): the block that carries data
// fails and leaves both files as they were; its names stay used; a block without data lands.
TEST(BlockCommit, DataFileOnAFullDeviceLeavesBothFilesAsBefore) {
  dolvan_test::ScratchDir dir;
  // The link has to exist before the output is opened, so that opening params.bin follows it to
  // the device. Opening /dev/full succeeds and only writing fails, which puts the failure into the
  // commit instead of the output check.
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);

  const std::vector<char> tensor(100000, 'T');
  RecordingBlock failing;
  // The name is drawn straight from the recorder before the commit, so a failed commit does not
  // give its number back: the next draw from this base is context_0_tensor_1.
  const std::string name = recorder.uniqueName("context_0_tensor");
  fillBlock(failing, name);
  failing.addData(tensor.data(), 4, tensor.size() / 4);
  EXPECT_EQ(commitBlock(failing, RecordedCall::tensorCreate), 5999u);
  // Only the source file is read back. Here params.bin is the device itself, and reading /dev/full
  // yields zero bytes without end.
  EXPECT_EQ(readFile("dolvan_output.c"), header());

  RecordingBlock next;
  EXPECT_EQ(recorder.uniqueName("context_0_tensor"), "context_0_tensor_1");
  fillBlock(next, "after");
  EXPECT_EQ(commitBlock(next, RecordedCall::contextFree), 0u);
  EXPECT_EQ(readFile("dolvan_output.c"), header() + blockText("after"));
}

// A file size limit makes the writes fall short: a block whose text, or whose data, does not fit
// leaves both files exactly as before; the next block that fits still lands.
TEST(BlockCommit, FileSizeLimitLeavesBothFilesAsBeforeAndTheNextBlockLands) {
  dolvan_test::ScratchDir dir;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  // A first block that lands gives both files contents of their own, so the checks below show that
  // a failed block is taken back to this state and not to an empty file.
  RecordingBlock first;
  fillBlock(first, "first");
  first.addData("0123", 1, 4);
  ASSERT_EQ(commitBlock(first, RecordedCall::graphExecute), 0u);
  const std::string source = readFile("dolvan_output.c");
  const std::string data = readFile("params.bin");

  {
    // The limit counts for each file separately. The source has 200 bytes left, while the data
    // file, holding 4 bytes, has room for nearly the whole limit.
    dolvan_test::FileSizeLimit limit(source.size() + 200);
    RecordingBlock longText;  // its data fits, its text does not
    // Twenty comment lines of 11 bytes make 220, and the call line with the closing empty line
    // adds 76. These 296 bytes exceed the 200 left, while the data file only grows from 4 to 8
    // bytes.
    fillBlock(longText, "long", 20);
    longText.addData("4567", 1, 4);
    // The block carries data, yet the answer is 5999 and not the 6004 that the table above gives
    // for a graphExecute data failure: here it is the text that falls short.
    EXPECT_EQ(commitBlock(longText, RecordedCall::graphExecute), 5999u);
    EXPECT_EQ(readFile("dolvan_output.c"), source);
    // The four data bytes would fit, but they must not remain without the text that goes with
    // them.
    EXPECT_EQ(readFile("params.bin"), data);

    // Sized from the source file, because the limit is too: 1000 bytes more than the source is 800
    // over the limit, even for an empty data file.
    const std::vector<char> big(source.size() + 1000, 'B');
    RecordingBlock bigData;  // its text fits, its data does not
    fillBlock(bigData, "big");
    bigData.addData(big.data(), 1, big.size());
    // A graphAddNode block answers 4999 when its text fails and 5999 when its data does, so this
    // code also shows which of the two fell short.
    EXPECT_EQ(commitBlock(bigData, RecordedCall::graphAddNode), 5999u);
    EXPECT_EQ(readFile("dolvan_output.c"), source);
    EXPECT_EQ(readFile("params.bin"), data);

    RecordingBlock fits;
    fillBlock(fits, "fits");
    // These bytes have to follow "0123" directly. Anything left over from the two failed blocks
    // would show up between them in the final comparison.
    fits.addData("89", 1, 2);
    EXPECT_EQ(commitBlock(fits, RecordedCall::graphExecute), 0u);
  }
  EXPECT_EQ(readFile("dolvan_output.c"), source + blockText("fits"));
  EXPECT_EQ(readFile("params.bin"), data + "89");
}

// ---------------------------------------------------------------------------------------------
// Configuration lists

struct FakeConfig {
  // Takes precedence over word, so a dropped entry may leave word null.
  bool custom;  // a set custom pointer: dropped by the printer
  // Becomes the end of the variable's name, as in dev_a. Null stands for a configuration that the
  // printer refuses with 5000.
  const char* word;
};

// Follows the contract of a list printer: 0 with an element appended means printed, 0 with nothing
// appended means dropped, and any other code ends the list. The appended text is the expression
// that goes into the array, such as "&dev_a".
Vyl_ErrorHandle_t printFake(const FakeConfig* config, const std::string& owner,
                            dolvan::CodeWriter& writer, std::vector<std::string>& elements) {
  // Must come before the null test: the dropped entry in the cases below has no word and would
  // otherwise answer 5000.
  if (config->custom) return 0;  // dropped: nothing written, nothing appended
  if (config->word == nullptr) return 5000;
  const std::string name = owner + "_" + config->word;
  writer.writeLine("FakeConfig_t " + name + ";");
  elements.push_back("&" + name);
  return 0;
}

// Returns the text of a block that is never committed, so the list cases need no output files. The
// code goes out through result because the text is the return value.
std::string listText(const std::vector<const FakeConfig*>& entries, bool nullList,
                     ConfigEmptyLines rule, Vyl_ErrorHandle_t* result = nullptr) {
  std::vector<const FakeConfig*> list = entries;
  // Lists carry no count and end at a null pointer. An empty list is therefore an array holding
  // just this null, which is a different input from the null list that nullList asks for.
  list.push_back(nullptr);
  RecordingBlock block;
  std::string arrayName;
  const Vyl_ErrorHandle_t code = dolvan::recordConfigList(
      block, nullList ? nullptr : list.data(), "dev", printFake, rule, "FakeConfig_t", arrayName);
  if (result != nullptr) *result = code;
  // Adds the returned array name to the text, so one string comparison checks both the declaration
  // and the name handed back. After a failure there is no array to name.
  if (code == 0) block.writer().writeLine("// array " + arrayName);
  return block.writer().takeText(false);
}

TEST(ConfigList, EmptyLinesFollowEachFamilysRule) {
  const FakeConfig a{false, "a"};
  const FakeConfig b{false, "b"};
  const FakeConfig dropped{true, nullptr};
  const std::string lineA = kIndent + "FakeConfig_t dev_a;\n";
  const std::string lineB = kIndent + "FakeConfig_t dev_b;\n";
  // The number n is the row's position in the table: each list that succeeds draws the next number
  // of the dev_config counter. Inserting or moving a row shifts the numbers of the rows after it.
  const auto array = [](int n, const std::string& items) {
    const std::string name = "dev_config_" + std::to_string(n);
    return kIndent + "const FakeConfig_t* " + name + "[] = {" + items + "};\n" + kIndent +
           "// array " + name + "\n";
  };
  struct Case {
    const char* what;
    std::vector<const FakeConfig*> entries;
    bool nullList;
    ConfigEmptyLines rule;
    std::string expected;
  };
  // With beforeEachAndAfterList, a list of k entries gives k + 1 empty lines: one for the null
  // list, two for one dropped entry. With afterEach it gives k, so the empty list has none. A
  // dropped entry counts in both, and an array is written even when NULL is its only element.
  const Case cases[] = {
      {"backend, NULL list",
       {},
       true,
       ConfigEmptyLines::beforeEachAndAfterList,
       "\n" + array(0, "NULL")},
      {"backend, one dropped element",
       {&dropped},
       false,
       ConfigEmptyLines::beforeEachAndAfterList,
       "\n\n" + array(1, "NULL")},
      {"backend, two elements",
       {&a, &b},
       false,
       ConfigEmptyLines::beforeEachAndAfterList,
       "\n" + lineA + "\n" + lineB + "\n" + array(2, "&dev_a, &dev_b, NULL")},
      {"after each, two elements",
       {&a, &b},
       false,
       ConfigEmptyLines::afterEach,
       lineA + "\n" + lineB + "\n" + array(3, "&dev_a, &dev_b, NULL")},
      {"after each, dropped element keeps its line",
       {&dropped, &a},
       false,
       ConfigEmptyLines::afterEach,
       "\n" + lineA + "\n" + array(4, "&dev_a, NULL")},
      {"after each, empty list", {}, false, ConfigEmptyLines::afterEach, array(5, "NULL")},
      {"none, two elements",
       {&a, &b},
       false,
       ConfigEmptyLines::none,
       lineA + lineB + array(6, "&dev_a, &dev_b, NULL")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listText(c.entries, c.nullList, c.rule), c.expected) << c.what;
  }
}

TEST(ConfigList, PrinterFailureEndsTheListBeforeTheArrayIsNamed) {
  const FakeConfig a{false, "a"};
  // Neither custom nor given a word, so the printer answers 5000 in the middle of the list, after
  // one entry has already been printed.
  const FakeConfig bad{false, nullptr};
  const FakeConfig never{false, "never"};
  Vyl_ErrorHandle_t code = 0;
  listText({&a, &bad, &never}, false, ConfigEmptyLines::afterEach, &code);
  EXPECT_EQ(code, 5000u);
  // Getting number 0 here proves that the failed list never drew a name for its array. A number
  // drawn before the failure would have made this dev_config_1.
  EXPECT_EQ(DolvanRecorder::getInstance().uniqueName("dev_config"), "dev_config_0");
}

TEST(ConfigList, ArrayOwnerCanDifferFromThePrintersOwner) {
  const FakeConfig a{false, "a"};
  std::vector<const FakeConfig*> list = {&a, nullptr};
  RecordingBlock block;
  std::vector<std::string> elements;
  // Has to run before the array is written: it fills elements, which the array's initializer is
  // then built from. The closing NULL is not among them and is added by writeConfigArray.
  ASSERT_EQ(dolvan::printConfigElements(block.writer(), list.data(), "dev", printFake,
                                        ConfigEmptyLines::none, elements),
            0u);
  // The owner here is the text "NULL", the same text that the handle functions below give for a
  // null handle. It ends up as an ordinary prefix of the array's name.
  EXPECT_EQ(dolvan::writeConfigArray(block.writer(), "FakeConfig_t", "NULL", elements),
            "NULL_config_0");
  EXPECT_EQ(block.writer().text(), kIndent + "FakeConfig_t dev_a;\n" + kIndent +
                                       "const FakeConfig_t* NULL_config_0[] = {&dev_a, NULL};\n");
}

// ---------------------------------------------------------------------------------------------
// Custom configurations

void setBackendId(std::uint32_t id) {
  dolvan_test::DolvanConfigList config;
  // An id of 0 counts as no backend ID. Rows with 0 follow rows with 7 in the policy table, so
  // setting 0 must really clear the earlier id.
  config.backendId(id);
  ASSERT_EQ(DolvanRecorder::getInstance().applyConfig(config.get()), 0u);
}

TEST(CustomConfig, PolicyByFamilyAndBackendId) {
  dolvan_test::captureLogs();
  const std::string warning =
      "Custom config provided without specifying backend ID, provide a backend ID via "
      "VylDolvan_Initialize() to record custom configs.";
  const std::string dolvanError =
      "Dolvan backend ID was provided and a custom config was passed to VylBackend_Initialize(). "
      "Dolvan does not support custom configs.";
  struct Case {
    ConfigFamily family;
    std::uint32_t backendId;
    Vyl_ErrorHandle_t code;
    std::string message;
    std::int32_t level;
  };
  // Without a backend ID each family answers 0 and logs a level 2 warning, so recording goes on.
  // With an ID the family's own error comes back at level 1. Context and device use one text for
  // any ID, while backend, graph and profile tell ID 2 from ID 7.
  const Case cases[] = {
      {ConfigFamily::backend, 0, 0, warning, 2},
      {ConfigFamily::backend, 2, 4004, dolvanError, 1},
      {ConfigFamily::backend, 7, 4004, "Unknown backend ID provided: 7", 1},
      {ConfigFamily::context, 0, 0, warning, 2},
      {ConfigFamily::context, 2, 5000,
       "Custom context config parsing not supported for chosen backend ID", 1},
      {ConfigFamily::context, 7, 5000,
       "Custom context config parsing not supported for chosen backend ID", 1},
      {ConfigFamily::device, 0, 0, warning, 2},
      {ConfigFamily::device, 2, 1000,
       "Custom device config parsing not supported for chosen backend ID", 1},
      {ConfigFamily::device, 7, 1000,
       "Custom device config parsing not supported for chosen backend ID", 1},
      {ConfigFamily::graph, 0, 0, warning, 2},
      {ConfigFamily::graph, 2, 6000, dolvanError, 1},
      {ConfigFamily::graph, 7, 6000, "Unknown or unsupported backend ID provided: 7", 1},
      {ConfigFamily::profile, 0, 0, warning, 2},
      {ConfigFamily::profile, 2, 1004, dolvanError, 1},
      {ConfigFamily::profile, 7, 1004,
       "Custom profile config parsing not supported for backend ID 7", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.family) << " id " << c.backendId);
    setBackendId(c.backendId);
    // Empties the list of received messages, so that the single message counted below can only
    // come from the policy call.
    dolvan_test::takeReceived();
    EXPECT_EQ(dolvan::customConfigPolicy(c.family), c.code);
    const std::vector<dolvan_test::ReceivedMessage> logs = dolvan_test::takeReceived();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].text, c.message);
    EXPECT_EQ(logs[0].level, c.level);
  }
}

TEST(CustomConfig, UnknownOptionByFamily) {
  dolvan_test::captureLogs();
  struct Case {
    ConfigFamily family;
    Vyl_ErrorHandle_t code;
  };
  // For four families the code equals the policy's code with a backend ID set. Devices differ:
  // 1004 here, but 1000 there.
  const Case cases[] = {{ConfigFamily::backend, 4004},
                        {ConfigFamily::context, 5000},
                        {ConfigFamily::device, 1004},
                        {ConfigFamily::graph, 6000},
                        {ConfigFamily::profile, 1004}};
  for (const Case& c : cases) {
    // The option is too large for a signed 32-bit number. Read as one, it becomes 4000000000 -
    // 4294967296 = -294967296, the text expected for devices.
    EXPECT_EQ(dolvan::unknownConfigOption(c.family, 4000000000u), c.code);
    // Printed as the API's formats read it: %ld, and %d for devices.
    const std::string shown = c.family == ConfigFamily::device ? "-294967296" : "4000000000";
    EXPECT_EQ(takeLogTexts(), std::vector<std::string>{"Unknown config option provided: " + shown});
  }
}

// ---------------------------------------------------------------------------------------------
// Handles as text

TEST(HandleText, BackendDeviceAndProfileRules) {
  dolvan_test::captureLogs();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  std::string text = "unchanged";
  EXPECT_EQ(dolvan::backendHandleText(0, text), 0u);
  EXPECT_EQ(text, "NULL");
  text = "unchanged";
  // No backend has been added yet, so 5 is unknown. The optional third argument replaces the
  // default 4011, which lets a caller of another family answer with its own code.
  EXPECT_EQ(dolvan::backendHandleText(5, text), 4011u);
  EXPECT_EQ(dolvan::backendHandleText(5, text, 5002), 5002u);
  // On failure the output text is left alone, so a caller must look at the code before using it.
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(takeLogTexts(),
            (std::vector<std::string>{"No backend associated with the provided handle",
                                      "No backend associated with the provided handle"}));
  const dolvan::Handle backend = recorder.addBackend("backend_0");
  EXPECT_EQ(dolvan::backendHandleText(backend, text), 0u);
  EXPECT_EQ(text, "backend_0");

  EXPECT_EQ(dolvan::deviceHandleText(0, text), 0u);
  EXPECT_EQ(text, "NULL");
  const dolvan::Handle device = recorder.createDevice();
  // Only one device exists, so the handle after it is unknown.
  EXPECT_EQ(dolvan::deviceHandleText(device + 1, text), 14000u);
  EXPECT_EQ(dolvan::deviceHandleText(device + 1, text, 5002), 5002u);
  EXPECT_EQ(takeLogTexts(),
            (std::vector<std::string>{"No device associated with the provided handle",
                                      "No device associated with the provided handle"}));
  EXPECT_EQ(dolvan::deviceHandleText(device, text), 0u);
  EXPECT_EQ(text, "device_0");

  const dolvan::Handle profile = recorder.createProfile();
  EXPECT_EQ(dolvan::profileHandleText(0), "NULL");
  // Profiles have no error path: an unknown handle becomes "NULL" just like a null one, and
  // nothing is logged. A removed profile counts as unknown too.
  EXPECT_EQ(dolvan::profileHandleText(profile + 1), "NULL");
  EXPECT_EQ(dolvan::profileHandleText(profile), "profile_0");
  EXPECT_TRUE(takeLogTexts().empty());
  recorder.removeProfile(profile);
  EXPECT_EQ(dolvan::profileHandleText(profile), "NULL");
}

// ---------------------------------------------------------------------------------------------
// Log callbacks that call back into the library

std::vector<Vyl_ErrorHandle_t> nestedResults;
// Global, like the results, because the log callback is a plain function with no argument for a
// test's own state. Set before the first message, it adds a third result.
bool nestedSwitch = false;

// On its first message: runs the output check, records a block of its own and, when asked, tries
// to switch the files, keeping each result.
void nestedRecordingCallback(const char*, VylLog_Level_t, std::uint64_t, va_list) {
  // Lets only the first message act. A nested commit that fails can log as well, and without this
  // return its message would start another nested call.
  if (!nestedResults.empty()) return;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  // The test that triggers the message already holds this lock on the same thread, so the lock has
  // to allow being taken again by its owner.
  const DolvanRecorder::CallGuard guard = recorder.lockForCall();
  nestedResults.push_back(recorder.ensureOutputOpen());
  RecordingBlock block;
  fillBlock(block, "nested");
  // Committed as deviceFree so that the results tell the outcomes apart: 0 when the block lands,
  // 14999 when it is refused, a code that no outer commit here returns.
  nestedResults.push_back(commitBlock(block, RecordedCall::deviceFree));
  if (nestedSwitch) {
    dolvan_test::DolvanConfigList config;
    config.files("switched.c", "switched.bin");
    nestedResults.push_back(VylDolvan_initialize(config.get()));
  }
}

// Has to be called before the step whose message should trigger the nested call. The debug level
// lets both warnings and errors reach the callback.
void installNestedCallback() {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(dolvan::logCreate(nestedRecordingCallback, VYL_LOG_LEVEL_DEBUG, &handle), 0u);
}

// The warning of a dropped custom configuration arrives while the outer block is being built:
// the nested call records its block whole, then the outer block follows.
TEST(ReentrantCallback, CallWhileABlockIsBuiltRecordsWholeBlocks) {
  dolvan_test::ScratchDir dir;
  installNestedCallback();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const DolvanRecorder::CallGuard guard = recorder.lockForCall();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  RecordingBlock outer;
  fillBlock(outer, "outer");
  // No backend ID is set, so this takes the warning path and answers 0. The callback runs inside
  // this call, when the outer block is filled but not yet committed.
  EXPECT_EQ(dolvan::customConfigPolicy(ConfigFamily::context), 0u);  // logs the warning
  EXPECT_EQ(commitBlock(outer, RecordedCall::contextCreate), 0u);
  EXPECT_EQ(nestedResults, (std::vector<Vyl_ErrorHandle_t>{0, 0}));
  // The order in the file follows the commits, not the moment a block was begun: the outer block
  // was filled first and still comes second.
  EXPECT_EQ(readFile("dolvan_output.c"), header() + blockText("nested") + blockText("outer"));
}

// A write failure is logged in the middle of the outer commit: a nested block, or a switch of
// the files, would tear it apart, so both are refused and the files stay as before.
TEST(ReentrantCallback, CallDuringACommitIsRefused) {
  dolvan_test::ScratchDir dir;
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  installNestedCallback();
  nestedSwitch = true;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const DolvanRecorder::CallGuard guard = recorder.lockForCall();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  RecordingBlock outer;
  fillBlock(outer, "outer");
  // The data is what makes the commit fail: a block with text alone would land even with the data
  // file on the full device.
  outer.addData("data", 1, 4);
  EXPECT_EQ(commitBlock(outer, RecordedCall::tensorCreate), 5999u);
  // The output is already open, so the nested check answers 0. The nested block is refused with
  // 14999 and the switch of files with 4951.
  EXPECT_EQ(nestedResults, (std::vector<Vyl_ErrorHandle_t>{0, 14999, 4951}));
  EXPECT_EQ(readFile("dolvan_output.c"), header());
  EXPECT_FALSE(dolvan_test::fileExists("switched.c"));
  EXPECT_EQ(recorder.getModelFileName(), "dolvan_output.c");
}

// The output check fails and logs while opening; a nested output check meanwhile is refused.
TEST(ReentrantCallback, CallWhileTheOutputIsOpenedIsRefused) {
  dolvan_test::ScratchDir dir;
  // A directory of that name cannot be opened for writing, so the output check fails at the data
  // file.
  ASSERT_EQ(mkdir("params.bin", 0755), 0);
  installNestedCallback();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const DolvanRecorder::CallGuard guard = recorder.lockForCall();
  EXPECT_EQ(recorder.ensureOutputOpen(), 4000u);
  // The nested check gets the same 4000 as the outer one instead of starting a second opening, and
  // the nested block finds no output to go to.
  EXPECT_EQ(nestedResults, (std::vector<Vyl_ErrorHandle_t>{4000, 14999}));
  EXPECT_FALSE(recorder.isInitialized());
  // The source file must not stay open on its own after the data file has failed, or later calls
  // would find only half of the output in place.
  EXPECT_FALSE(recorder.modelWriter().isOpen());
}

}  // namespace
