// The set of taken-name hashes: the fixed hash, exact membership through every growth (also
// halfway through draining the old table, and in a copy taken then), and the memory it keeps.
#include "core/name_hash_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using dolvan::fnv1a64;
using dolvan::NameHashSet;

TEST(NameHash, IsFnv1a64AndContinues) {
  // Published FNV-1a 64 values: the hash must not change, or recordings would name differently.
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
  EXPECT_EQ(fnv1a64(std::string("a\0b", 3)), fnv1a64("b", fnv1a64(std::string("a\0", 2))));
  static_assert(fnv1a64("a") == 0xaf63dc4c8601ec8cull, "usable at compile time");
}

// Every hash inserted so far is found, none of the rest is, and a second insert is refused:
// checked after every insert while the set grows from empty through many doublings, for hash
// patterns that spread well and for ones that crowd the same slots.
TEST(NameHashSet, MembershipIsExactThroughEveryGrowth) {
  const std::vector<std::function<std::uint64_t(std::uint64_t)>> patterns = {
      [](std::uint64_t i) { return fnv1a64("t_" + std::to_string(i)); },
      [](std::uint64_t i) { return i; },              // 0, 1, 2 ... (0 has no slot)
      [](std::uint64_t i) { return (i + 1) << 40; },  // low bits all zero
      [](std::uint64_t i) { return ~std::uint64_t{0} - i; },
  };
  constexpr std::uint64_t kCount = 5000;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const auto& hashOf = patterns[p];
    NameHashSet set;
    bool sawGrowth = false;
    for (std::uint64_t i = 0; i < kCount; ++i) {
      ASSERT_FALSE(set.contains(hashOf(i))) << p << " " << i;
      ASSERT_TRUE(set.insert(hashOf(i))) << p << " " << i;
      ASSERT_FALSE(set.insert(hashOf(i))) << p << " " << i;
      sawGrowth = sawGrowth || set.isGrowing();
      // A sample of earlier hashes (all of them every 256 inserts).
      const std::uint64_t step = (i % 256 == 0) ? 1 : 97;
      for (std::uint64_t j = i % step; j <= i; j += step) {
        ASSERT_TRUE(set.contains(hashOf(j))) << p << " " << i << " " << j;
      }
    }
    EXPECT_TRUE(sawGrowth) << p;
    EXPECT_EQ(set.size(), kCount) << p;
    for (std::uint64_t i = kCount; i < 2 * kCount; ++i) {
      ASSERT_FALSE(set.contains(hashOf(i))) << p << " " << i;
    }
  }
}

// A copy taken while the old table is half drained (as the tests' ScratchNames takes one) holds
// the same hashes, and the two go on independently.
TEST(NameHashSet, CopyMidGrowthIsIndependent) {
  NameHashSet set;
  std::uint64_t next = 1;
  while (!set.isGrowing()) set.insert(fnv1a64(std::to_string(next++)));
  set.insert(fnv1a64(std::to_string(next++)));
  ASSERT_TRUE(set.isGrowing());
  const NameHashSet saved = set;
  const std::uint64_t copied = next;
  for (int i = 0; i < 1000; ++i) set.insert(fnv1a64(std::to_string(next++)));
  for (std::uint64_t i = 1; i < copied; ++i) {
    ASSERT_TRUE(saved.contains(fnv1a64(std::to_string(i)))) << i;
    ASSERT_TRUE(set.contains(fnv1a64(std::to_string(i)))) << i;
  }
  EXPECT_FALSE(saved.contains(fnv1a64(std::to_string(copied))));
  EXPECT_EQ(saved.size(), copied - 1);
  NameHashSet restored;
  restored = saved;
  EXPECT_TRUE(restored.insert(fnv1a64(std::to_string(copied))));
  EXPECT_FALSE(restored.insert(fnv1a64(std::to_string(copied - 1))));
}

// 8 bytes a slot, at most half the slots used, at most two tables at once: once a growth has
// finished, at most 32 bytes a name (16 right after a doubling); while growing, at most 48.
TEST(NameHashSet, KeepsAtMostFourSlotsPerHash) {
  NameHashSet set;
  for (std::uint64_t i = 1; i <= 200000; ++i) {
    set.insert(fnv1a64(std::to_string(i)));
    if (i < 64) continue;
    const std::size_t limit = set.isGrowing() ? 6 : 4;
    ASSERT_LE(set.slotCount(), limit * set.size()) << i;
  }
}

}  // namespace
