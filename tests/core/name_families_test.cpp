// Families change how the registry keeps names, never which names it hands out. Two registries
// are fed the same draws: one opens the family of every owner it draws (as the op config printer
// does), the other never does, and so keeps every name by its hash alone. They must answer alike
// over random sessions built from a handful of words, so that names meet all the time: an owner
// drawn below another owner's members, members spelled by names of their own before and after
// the owner, a call made from inside another that lands while a family is open, calls that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/name_hash_set.h"
#include "core/name_registry.h"
#include "core/staged_names.h"

namespace {

using dolvan::NameRegistry;
using dolvan::StagedNames;

class TwinRegistries {
 public:
  explicit TwinRegistries(unsigned seed) : random_(seed) {}

  // One recorded call in both registries; a nested call (a log callback) inside it now and then,
  // which also claims names below the outer call's owner, as names of its own.
  void call(StagedNames* outerA = nullptr, StagedNames* outerB = nullptr,
            const std::string& outerOwner = "") {
    StagedNames a(outerA);
    StagedNames b(outerB);
    std::string owner;
    const int steps = pick(14);
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      switch (pick(10)) {
        case 0:
        case 1:
          if (owner.empty()) {
            const std::string base = name();
            owner = same(withFamilies_.uniqueName(base, a), plain_.uniqueName(base, b));
            withFamilies_.openFamily(owner, a);
            break;
          }
          [[fallthrough]];
        case 2:
        case 3:
        case 4:
          if (!owner.empty()) {
            const std::string member = owner + "_" + role();
            same(withFamilies_.claimName(member, a), plain_.claimName(member, b));
            break;
          }
          [[fallthrough]];
        case 5: {
          const std::string own =
              !outerOwner.empty() && pick(2) == 0 ? outerOwner + "_" + role() : name();
          same(withFamilies_.claimName(own, a), plain_.claimName(own, b));
          break;
        }
        case 6: {
          const std::string base = name();
          same(withFamilies_.uniqueName(base, a), plain_.uniqueName(base, b));
          break;
        }
        case 7: {
          const std::string probe = pick(2) == 0 && !owner.empty() ? owner + "_" + role() : name();
          EXPECT_EQ(withFamilies_.isTaken(probe), plain_.isTaken(probe)) << probe;
          break;
        }
        case 8:
          if (outerA == nullptr && pick(3) == 0) call(&a, &b, owner);
          break;
        default:
          break;
      }
    }
    if (pick(4) == 0) {
      withFamilies_.discard(a);
      plain_.discard(b);
    } else {
      withFamilies_.adopt(a);
      plain_.adopt(b);
    }
  }

  // Every name the words can make, asked of both.
  void compareEveryShortName() {
    for (const char* w1 : kWords) {
      for (const char* w2 : kWords) {
        for (const char* w3 : kWords) {
          const std::string n = std::string(w1) + "_" + w2 + "_" + w3;
          ASSERT_EQ(withFamilies_.isTaken(n), plain_.isTaken(n)) << n;
        }
      }
    }
  }

  std::size_t owners() const { return withFamilies_.ownerCount(); }

 private:
  static constexpr const char* kWords[] = {"a", "b", "0", "1", "2", "in", "v1"};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string words(int most) {
    std::string text = kWords[pick(7)];
    for (int n = pick(most); n > 0; --n) text += std::string("_") + kWords[pick(7)];
    return text;
  }
  std::string name() { return words(4); }
  std::string role() { return words(2); }
  const std::string& same(const std::string& withFamilies, const std::string& plain) {
    EXPECT_EQ(withFamilies, plain);
    return withFamilies;
  }

  std::mt19937 random_;
  NameRegistry withFamilies_;
  NameRegistry plain_;
};

TEST(NameFamilies, HandOutExactlyTheNamesOfARegistryWithoutThem) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    TwinRegistries twins(seed);
    for (int call = 0; call < 400 && !HasFailure(); ++call) twins.call();
    twins.compareEveryShortName();
    ASSERT_FALSE(HasFailure()) << "seed " << seed;
    EXPECT_GT(twins.owners(), 0u) << "seed " << seed << " kept no family: the test shows nothing";
  }
}

// Owners of a shape of their own each: once the store of role lists is full, further owners keep
// their members one by one, which must stay taken all the same.
TEST(NameFamilies, MembersOfOwnersBeyondTheStoreOfListsStayTaken) {
  NameRegistry names;
  const std::size_t owners = dolvan::RoleLists::kMaxLists + 100;
  for (std::size_t i = 0; i < owners; ++i) {
    StagedNames call;
    const std::string op = names.uniqueName("g_op", call);
    ASSERT_TRUE(names.openFamily(op, call));
    ASSERT_EQ(names.claimName(op + "_role_" + std::to_string(i), call),
              op + "_role_" + std::to_string(i));
    names.adopt(call);
  }
  EXPECT_EQ(names.roleListCount(), dolvan::RoleLists::kMaxLists);
  for (const std::size_t i : {std::size_t{0}, owners - 1}) {
    const std::string member = "g_op_" + std::to_string(i) + "_role_" + std::to_string(i);
    EXPECT_TRUE(names.isTaken(member)) << member;
    EXPECT_EQ(names.claimName(member), member + "_0");
  }
}

// A family is opened only where the registry can show nothing below the owner is taken.
TEST(NameFamilies, OpenOnlyBelowAFreshlyDrawnOwnerWithNothingTakenBelowIt) {
  NameRegistry names;
  names.claimName("g_x_0_param_0_scalar");  // a graph named like a member, before the op
  StagedNames call;
  const std::string x = names.uniqueName("g_x", call);
  EXPECT_FALSE(names.openFamily(x, call));  // a name of its own lies below g_x_0
  EXPECT_EQ(names.claimName(x + "_param_0_scalar", call), "g_x_0_param_0_scalar_0");
  const std::string y = names.uniqueName("g_y", call);
  EXPECT_TRUE(names.openFamily(y, call));
  EXPECT_FALSE(names.openFamily(y, call));                             // one family a call
  EXPECT_FALSE(names.openFamily("g_z_0", call));                       // not drawn by this call
  EXPECT_FALSE(names.openFamily(names.claimName("g_w", call), call));  // no number at its end
  names.adopt(call);
}

// A member is known by every byte of its owner, whatever the owner's length: a candidate that
// differs from "<owner>_<role>" in any one byte of the owner or its '_' is no member. A member is
// staged with its whole name's hash, once; a role that is empty or holds a '\n' makes no member,
// and a claim at another adoption count closes the family.
TEST(NameFamilies, AMemberIsKnownByEveryByteOfItsOwner) {
  using Claim = StagedNames::MemberClaim;
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::string owner = std::string(length - 1, 'o') + "7";
    for (std::size_t at = 0; at <= length; ++at) {
      StagedNames call;
      ASSERT_TRUE(call.openFamily(owner, dolvan::fnv1a64(owner), 0));
      std::string candidate = owner + "_r";
      candidate[at] = 'x';
      EXPECT_EQ(call.claimMember(candidate, 0), Claim::notMember) << candidate;
    }
    StagedNames call;
    ASSERT_TRUE(call.openFamily(owner, dolvan::fnv1a64(owner), 0));
    EXPECT_EQ(call.claimMember(owner + "_r", 0), Claim::staged);
    EXPECT_EQ(call.claimMember(owner + "_r", 0), Claim::taken);
    EXPECT_EQ(call.hashes(), std::vector<std::uint64_t>{dolvan::fnv1a64(owner + "_r")});
    EXPECT_EQ(call.claimMember(owner + "_", 0), Claim::notMember);
    EXPECT_EQ(call.claimMember(owner + "_a\nb", 0), Claim::notMember);
    EXPECT_EQ(call.claimMember(owner + "_s", 1), Claim::notMember);
    EXPECT_EQ(call.claimMember(owner + "_s", 0), Claim::notMember);  // closed by the claim before
    EXPECT_EQ(call.familyRoles(), "r\n");
  }
}

// Roles of every length up to 40 are kept byte for byte, and a '\n' anywhere in one makes no
// member.
TEST(NameFamilies, EveryRoleIsKeptAsItIsAndNoneHoldsANewline) {
  using Claim = StagedNames::MemberClaim;
  const std::string owner = "g_op_0";
  StagedNames call;
  ASSERT_TRUE(call.openFamily(owner, dolvan::fnv1a64(owner), 0));
  std::string roles;
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string role;
    for (std::size_t i = 0; i < length; ++i) role += static_cast<char>('a' + (i * 7 + length) % 26);
    for (std::size_t at = 0; at < length; ++at) {
      std::string spoiled = role;
      spoiled[at] = '\n';
      EXPECT_EQ(call.claimMember(owner + "_" + spoiled, 0), Claim::notMember)
          << length << " " << at;
    }
    EXPECT_EQ(call.claimMember(owner + "_" + role, 0), Claim::staged) << role;
    roles += role + "\n";
  }
  EXPECT_EQ(call.familyRoles(), roles);
}

}  // namespace

// claimFamily stands for openFamily and the member claims one by one exactly when each of those
// claims gives its candidate; otherwise it stages nothing, and the claims one by one then give
// what they always give. Two registries with the same history, one claiming at once where it can,
// over random roles lists (repeated and empty roles among them), owners drawn below taken names,
// and calls nested in a call that staged some of the members.
TEST(NameFamilies, ClaimedAtOnceExactlyWhenEveryMemberComesOutAsItStands) {
  const char* const words[] = {"a", "b", "0", "1", "in", "v1"};
  std::mt19937 random(7);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const auto word = [&] { return std::string(words[pick(6)]); };
  NameRegistry atOnce;
  NameRegistry oneByOne;
  int claimedAtOnce = 0;
  int declined = 0;
  for (int call = 0; call < 3000 && !HasFailure(); ++call) {
    StagedNames outerA;
    StagedNames outerB;
    const bool nested = pick(4) == 0;
    StagedNames a(nested ? &outerA : nullptr);
    StagedNames b(nested ? &outerB : nullptr);
    const std::string base = "g_" + word();
    const std::string owner = atOnce.uniqueName(base, a);
    ASSERT_EQ(oneByOne.uniqueName(base, b), owner);
    std::vector<std::string> roles;
    std::string rolesText;
    if (pick(10) == 0) {  // a large op: many roles, now and then one of them twice
      for (int n = 0; n < 70; ++n) roles.push_back("r" + std::to_string(n));
      if (pick(2) == 0) roles.push_back("r" + std::to_string(pick(70)));
    } else {
      for (int n = pick(6); n > 0; --n) {
        roles.push_back(pick(20) == 0 ? std::string() : word() + (pick(2) ? "_" + word() : ""));
      }
    }
    for (const std::string& role : roles) rolesText += role + "\n";
    if (nested && !roles.empty() && pick(2) == 0) {  // the interrupted call holds a member
      const std::string member = owner + "_" + roles[pick(static_cast<int>(roles.size()))];
      ASSERT_EQ(atOnce.claimName(member, outerA), oneByOne.claimName(member, outerB));
    }
    const bool opened = oneByOne.openFamily(owner, b);
    bool asTheyStand = opened;
    for (const std::string& role : roles) {
      const std::string candidate = owner + "_" + role;
      asTheyStand = oneByOne.claimName(candidate, b) == candidate && asTheyStand;
    }
    b.closeFamily();
    const std::size_t stagedBefore = a.hashes().size();
    // Half the time with the members' hashes made ahead, as a node prepared under the op
    // variable it expects brings them.
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint64_t> scratch;
    NameRegistry::hashMembers(owner, rolesText, hashes);
    const bool ahead = pick(2) == 0 && dolvan::allDistinctHashes(hashes, scratch);
    const bool claimed = atOnce.claimFamily(owner, rolesText, ahead ? hashes.data() : nullptr, a);
    EXPECT_EQ(claimed, asTheyStand && (roles.empty() ||
                                       std::find(roles.begin(), roles.end(), "") == roles.end()))
        << owner << " with " << rolesText;
    if (claimed) {
      ++claimedAtOnce;
    } else {
      ++declined;
      EXPECT_EQ(a.hashes().size(), stagedBefore) << "declined, yet staged";
      atOnce.openFamily(owner, a);  // what the printer then does
      for (const std::string& role : roles) atOnce.claimName(owner + "_" + role, a);
      a.closeFamily();
    }
    EXPECT_EQ(a.hashes(), b.hashes()) << owner << " with " << rolesText;
    EXPECT_EQ(a.familyRoles(), b.familyRoles());
    if (pick(5) == 0) {
      atOnce.discard(a);
      oneByOne.discard(b);
    } else {
      atOnce.adopt(a);
      oneByOne.adopt(b);
    }
    for (int probe = 0; probe < 4; ++probe) {
      const std::string name = owner + "_" + word() + (pick(2) ? "_" + word() : "");
      ASSERT_EQ(atOnce.isTaken(name), oneByOne.isTaken(name)) << name;
    }
  }
  EXPECT_GT(claimedAtOnce, 100);
  EXPECT_GT(declined, 100);
}
