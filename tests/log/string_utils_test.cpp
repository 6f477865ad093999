// Bounded string functions: the strlcpy and strlcat semantics at the size boundaries.
#include "log/string_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks bounded copying, appending, moving and prefix duplication at the sizes where results get
// cut. Buffers are filled with marker characters first, so a write past the given size shows up as
// a changed byte. Copy and append return the length they would have needed, whereas move returns
// the number of bytes it moved.
TEST(BoundedCopyTest, CopiesAtMostSizeMinusOne) {
  const struct {
    std::uint32_t size;
    const char* expected;
  } cases[] = {{1, ""}, {2, "h"}, {5, "hell"}, {6, "hello"}, {7, "hello"}, {64, "hello"}};
  for (const auto& c : cases) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    // The result is the source length whatever the size, so a result equal to or above the size
    // tells the caller that the text was cut.
    EXPECT_EQ(vyl::log::boundedCopy(buffer, "hello", c.size), 5u) << c.size;
    EXPECT_STREQ(buffer, c.expected) << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the size " << c.size;
  }
}

TEST(BoundedCopyTest, SizeZeroWritesNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(vyl::log::boundedCopy(buffer, "abc", 0), 3u);
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(BoundedAppendTest, AppendsWithinSizeInAll) {
  const struct {
    std::uint32_t size;
    const char* expected;  // NULL: the buffer is left as it was
    std::uint32_t result;
  } cases[] = {
      {0, nullptr, 3},  // no terminator within 0 bytes: size + length of the source
      {2, nullptr, 5},  // "ab" fills both bytes: no terminator within them
      {3, "ab", 5},    {4, "abc", 5}, {5, "abcd", 5}, {6, "abcde", 5}, {16, "abcde", 5},
  };
  for (const auto& c : cases) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, "ab", 3);
    const std::string before(buffer, sizeof buffer);
    // The size covers the whole destination, not the space left: with 4, "ab" takes two bytes, "c"
    // one and the terminator the last, while the result is still 2 + 3 = 5.
    EXPECT_EQ(vyl::log::boundedAppend(buffer, "cde", c.size), c.result) << c.size;
    if (c.expected == nullptr) {
      EXPECT_EQ(std::string(buffer, sizeof buffer), before) << c.size;
    } else {
      EXPECT_STREQ(buffer, c.expected) << c.size;
      EXPECT_EQ(buffer[c.size], before[c.size]) << "wrote past the size " << c.size;
    }
  }
}

TEST(BoundedAppendTest, UnterminatedDestinationIsLeftAlone) {
  char buffer[4] = {'w', 'x', 'y', 'z'};
  // No terminator lies within the 4 bytes, so the size itself counts as the length: 4 + 2 = 6.
  EXPECT_EQ(vyl::log::boundedAppend(buffer, "12", 4), 6u);
  EXPECT_EQ(std::string(buffer, 4), "wxyz");
}

TEST(BoundedMoveTest, MovesTheSmallerSize) {
  char buffer[] = "0123456789";
  // Source and target overlap: "01234" lands at offset 2 intact. A plain forward byte loop would
  // read bytes it had already overwritten and give "0101010789".
  EXPECT_EQ(vyl::log::boundedMove(buffer + 2, 8, buffer, 5), 5u);  // overlapping
  EXPECT_STREQ(buffer, "0101234789");
  char target[4] = {'.', '.', '.', '.'};
  EXPECT_EQ(vyl::log::boundedMove(target, 3, "abcdef", 6), 3u);
  // Raw bytes are moved without adding a terminator, so the fourth byte keeps its dot.
  EXPECT_EQ(std::string(target, 4), "abc.");
  EXPECT_EQ(vyl::log::boundedMove(target, 0, "abc", 3), 0u);
  EXPECT_EQ(vyl::log::boundedMove(target, 4, "abc", 0), 0u);
  EXPECT_EQ(vyl::log::boundedMove(nullptr, 4, "abc", 3), 0u);
  EXPECT_EQ(vyl::log::boundedMove(target, 4, nullptr, 3), 0u);
  EXPECT_EQ(std::string(target, 4), "abc.");
}

TEST(DuplicatePrefixTest, CopiesAtMostNCharacters) {
  const struct {
    const char* source;
    std::uint32_t n;
    const char* expected;
  } cases[] = {{"hello", 3, "hel"}, {"hi", 10, "hi"}, {"abc", 0, ""}, {"abc", 3, "abc"}};
  for (const auto& c : cases) {
    char* copy = vyl::log::duplicatePrefix(c.source, c.n);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.expected);
    // The copy comes from the heap and belongs to the caller.
    std::free(copy);
  }
}

}  // namespace
