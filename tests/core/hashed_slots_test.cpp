// The incrementally grown table behind the name registry's stores: values stay with their keys
// through every growth (also halfway through a drain, when the old table's first segments are
// freed already) and in a copy taken then, and the slots it holds stay within a bound of the keys
// stored; erased keys go without disturbing the others, also from a table that drains, and a
// store whose keys come and go does not grow.
#include "core/hashed_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/name_hash_set.h"

namespace {

using Counters = dolvan::HashedSlots<std::uint32_t>;

std::uint64_t keyOf(std::uint64_t i) {
  return dolvan::fnv1a64("base_" + std::to_string(i));
}

TEST(HashedSlots, ValuesStayWithTheirKeysThroughEveryGrowthAndInACopy) {
  Counters counters;
  Counters copy;
  bool copied = false;
  constexpr std::uint64_t kCount = 100000;
  for (std::uint64_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(counters.find(keyOf(i)), nullptr) << i;
    auto* slot = counters.insertAbsent(keyOf(i));
    ASSERT_EQ(slot->value, 0u) << i;  // a new slot starts at 0
    slot->value = static_cast<std::uint32_t>(i + 1);
    // While an old table drains (its passed segments already freed), earlier keys are still
    // found with their values: a spread sample of them on every insertion.
    if (counters.isGrowing()) {
      for (std::uint64_t j = 0; j < 8; ++j) {
        const std::uint64_t k = (i * 7919 + j * 104729) % (i + 1);
        const auto* found = counters.find(keyOf(k));
        ASSERT_NE(found, nullptr) << i << " " << k;
        ASSERT_EQ(found->value, k + 1) << i << " " << k;
      }
    }
    if (!copied && i > 1000 && counters.isGrowing()) {
      copy = counters;  // halfway through draining an old table
      copied = true;
      copy.insertAbsent(keyOf(kCount))->value = 7;  // the copy goes on alone
    }
    // Between growths the slots stay within 4/5 full and 1.5 times the keys after a growth.
    if (!counters.isGrowing() && i > 64) {
      ASSERT_LE(counters.slotCount() * 8, counters.size() * 15) << i;
    }
  }
  ASSERT_TRUE(copied);
  EXPECT_EQ(counters.size(), kCount);
  for (std::uint64_t i = 0; i < kCount; ++i) {
    const auto* slot = counters.find(keyOf(i));
    ASSERT_NE(slot, nullptr) << i;
    ASSERT_EQ(slot->value, i + 1) << i;
  }
  EXPECT_EQ(counters.find(keyOf(kCount)), nullptr);
  ASSERT_NE(copy.find(keyOf(kCount)), nullptr);
  EXPECT_EQ(copy.find(keyOf(kCount))->value, 7u);
  for (std::uint64_t i = 0; i < copy.size() - 1; ++i) {
    ASSERT_NE(copy.find(keyOf(i)), nullptr) << i;
    ASSERT_EQ(copy.find(keyOf(i))->value, i + 1) << i;
  }
}

// Insertions and erasures mixed at random, checked against a plain map: each erased key goes
// with its value, wherever it sits (current table, undrained or drained part of an old one), and
// every other key is still found with its own value, through many growths.
TEST(HashedSlots, ErasedKeysGoAndTheOthersStayThroughEveryGrowth) {
  Counters counters;
  std::unordered_map<std::uint64_t, std::uint32_t> model;
  std::vector<std::uint64_t> present;
  std::mt19937_64 random(7);
  std::uint64_t nextKey = 0;
  bool erasedWhileGrowing = false;
  for (int step = 0; step < 200000; ++step) {
    if (present.empty() || random() % 3 != 0) {
      const std::uint64_t key = keyOf(nextKey++);
      counters.insertAbsent(key)->value = static_cast<std::uint32_t>(step);
      model[key] = static_cast<std::uint32_t>(step);
      present.push_back(key);
    } else {
      const std::size_t at = random() % present.size();
      const std::uint64_t key = present[at];
      present[at] = present.back();
      present.pop_back();
      erasedWhileGrowing |= counters.isGrowing();
      ASSERT_TRUE(counters.erase(key)) << step;
      ASSERT_FALSE(counters.erase(key)) << step;
      ASSERT_EQ(counters.find(key), nullptr) << step;
      model.erase(key);
    }
    ASSERT_EQ(counters.size(), model.size()) << step;
    for (int probe = 0; probe < 4 && !present.empty(); ++probe) {
      const std::uint64_t key = present[random() % present.size()];
      const auto* found = counters.find(key);
      ASSERT_NE(found, nullptr) << step;
      ASSERT_EQ(found->value, model[key]) << step;
    }
  }
  EXPECT_TRUE(erasedWhileGrowing);
  for (const auto& [key, value] : model) {
    const auto* found = counters.find(key);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->value, value);
  }
}

// Keys that come and go, one at a time, leave nothing behind: the store keeps its size.
TEST(HashedSlots, KeysThatComeAndGoDoNotGrowTheStore) {
  Counters counters;
  for (std::uint64_t i = 0; i < 1000; ++i) counters.insertAbsent(keyOf(i));
  while (counters.isGrowing()) counters.insertAbsent(keyOf(counters.size()));
  const std::size_t slots = counters.slotCount();
  for (std::uint64_t i = 0; i < 100000; ++i) {
    const std::uint64_t key = keyOf(1000000 + i);
    counters.insertAbsent(key);
    ASSERT_TRUE(counters.erase(key));
  }
  EXPECT_EQ(counters.slotCount(), slots);
}

}  // namespace

// Cleared, a small store keeps its table for the next keys and forgets every key, also those of
// a table still draining; a large one is freed.
TEST(HashedSlots, ClearForgetsEveryKeyAndKeepsOnlyASmallTable) {
  for (const std::uint64_t count : {std::uint64_t{40}, std::uint64_t{200}, std::uint64_t{5000}}) {
    Counters counters;
    bool inserted = false;
    for (std::uint64_t i = 0; i < count; ++i) counters.findOrInsert(keyOf(i), inserted)->value = 1;
    const std::size_t slots = counters.slotCount();
    counters.clear(1024);
    EXPECT_EQ(counters.size(), 0u) << count;
    EXPECT_FALSE(counters.isGrowing()) << count;
    EXPECT_LE(counters.slotCount(), 1024u) << count;
    if (count == 40) {
      EXPECT_EQ(counters.slotCount(), slots);  // never grew: its table is kept
    }
    if (count == 5000) {
      EXPECT_EQ(counters.slotCount(), 0u);  // freed
    }
    for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(counters.find(keyOf(i)), nullptr) << i;
    for (std::uint64_t i = 0; i < count; ++i) {
      counters.findOrInsert(keyOf(i), inserted);
      ASSERT_TRUE(inserted) << i;
    }
    EXPECT_EQ(counters.size(), count);
  }
}
