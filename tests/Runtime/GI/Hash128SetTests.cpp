// The hash set: lazy sorting with de-duplication, removal, its combined hash against a
// separate SpookyHash V2 of 16-byte messages, and the difference of two sets.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GI/Hash128Set.h"

namespace {

// SpookyHash V2 for 16-byte messages (its short path), written out here so that the set's
// chaining is checked against a second implementation.
uint64_t Rot(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// hash1 and hash2 hold the seeds on entry and the result on return, so a second call with the same
// pair chains the next message onto the hash of the one before.
void Spooky16(const uint8_t message[16], uint64_t& hash1, uint64_t& hash2) {
  const uint64_t kConst = 0xdeadbeefdeadbeefull;
  uint64_t words[2];
  // Copied rather than read through a cast pointer, since the byte array need not be aligned for
  // uint64_t. The words take the host's byte order.
  std::memcpy(words, message, 16);
  uint64_t a = hash1, b = hash2, c = kConst, d = kConst;
  c += words[0];
  d += words[1];
  // ShortMix
  c = Rot(c, 50), c += d, a ^= c;
  d = Rot(d, 52), d += a, b ^= d;
  a = Rot(a, 30), a += b, c ^= a;
  b = Rot(b, 41), b += c, d ^= b;
  c = Rot(c, 54), c += d, a ^= c;
  d = Rot(d, 48), d += a, b ^= d;
  a = Rot(a, 38), a += b, c ^= a;
  b = Rot(b, 37), b += c, d ^= b;
  c = Rot(c, 62), c += d, a ^= c;
  d = Rot(d, 34), d += a, b ^= d;
  a = Rot(a, 5), a += b, c ^= a;
  b = Rot(b, 36), b += c, d ^= b;
  // The message length goes into the top byte of d: 16 << 56 is 0x1000000000000000. The two words
  // used up all 16 bytes, so c and d otherwise take just the constant here.
  d += uint64_t(16) << 56;
  c += kConst;
  d += kConst;
  // ShortEnd
  d ^= c, c = Rot(c, 15), d += c;
  a ^= d, d = Rot(d, 52), a += d;
  b ^= a, a = Rot(a, 26), b += a;
  c ^= b, b = Rot(b, 51), c += b;
  d ^= c, c = Rot(c, 28), d += c;
  a ^= d, d = Rot(d, 9), a += d;
  b ^= a, a = Rot(a, 47), b += a;
  c ^= b, b = Rot(b, 54), c += b;
  d ^= c, c = Rot(c, 32), d += c;
  a ^= d, d = Rot(d, 25), a += d;
  b ^= a, a = Rot(a, 63), b += a;
  hash1 = a;
  hash2 = b;
}

Hash128 H(uint64_t first, uint64_t second = 0) { return Hash128(first, second); }

TEST(Hash128Set, SortsOnReadDropsDuplicatesAndRemovesOnlyMembers) {
  Hash128Set set;
  set.Append(H(5));
  set.Append(H(1, 9));
  set.Append(H(5));
  set.Append(H(1, 2));
  // This check must come before size(), which does the sort. The four appends then leave three
  // members, as H(5) was added twice.
  EXPECT_TRUE(set.IsSortPending());
  ASSERT_EQ(set.size(), 3u);
  EXPECT_FALSE(set.IsSortPending());
  EXPECT_EQ(set.Elements()[0], H(1, 2));
  EXPECT_EQ(set.Elements()[1], H(1, 9));
  EXPECT_EQ(set.Elements()[2], H(5));
  const Hash128 before = set.GetCombinedHash();
  // H(7) is not a member, so neither the members nor the hash may change.
  set.Remove(H(7));
  EXPECT_EQ(set.GetCombinedHash(), before);
  set.Remove(H(1, 9));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_FALSE(set.Contains(H(1, 9)));
  EXPECT_TRUE(set.Contains(H(5)));
  set.Remove(H(5));
  set.Remove(H(1, 2));
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.GetCombinedHash(), H(0, 0));
  // The order is by the first word, then the second, both unsigned.
  set.Append(H(~0ull, 0));
  // The first word decides: 1 is below ~0 when unsigned, while a signed compare would take ~0 as
  // -1 and put it first.
  set.Append(H(1, ~0ull));
  EXPECT_EQ(set.Elements()[0], H(1, ~0ull));
}

TEST(Hash128Set, CombinedHashChainsSpookyHashOverSortedMembersFromZeroSeeds) {
  const std::vector<Hash128> members = {H(0x0123456789abcdefull, 0xfedcba9876543210ull), H(3, 4), H(1, 0)};
  Hash128Set forward, backward;
  for (const Hash128& m : members) forward.Append(m);
  for (auto it = members.rbegin(); it != members.rend(); ++it) backward.Append(*it);
  EXPECT_TRUE(forward.Equals(backward));
  // Sorted: (1, 0), (3, 4), then the large one.
  uint64_t h1 = 0, h2 = 0;
  // h1 and h2 carry over from call to call, so the order of the members matters to the result.
  for (const Hash128& m : {members[2], members[1], members[0]}) Spooky16(m.Bytes(), h1, h2);
  EXPECT_EQ(forward.GetCombinedHash(), H(h1, h2));
  Hash128Set empty;
  EXPECT_EQ(empty.GetCombinedHash(), H(0, 0));
  // A single member: also the engine's own SpookyHash of its bytes with seeds 0.
  Hash128Set one;
  one.Append(members[1]);
  EXPECT_EQ(one.GetCombinedHash(), ComputeHash128(members[1].Bytes(), 16));
}

TEST(Hash128Set, DifferenceListsWhatToAddAndWhatToRemove) {
  const Hash128 A = H(1), B = H(2), C = H(3);
  Hash128Set current, wanted;
  current.Append(C);
  current.Append(A);
  wanted.Append(B);
  wanted.Append(C);
  dynamic_array<Hash128> toAdd(kMemTempAlloc), toRemove(kMemTempAlloc);
  // H(3) is in both sets and appears in neither list; one addition and one removal give the
  // returned 2.
  EXPECT_EQ(Hash128SetDifference(current, wanted, toAdd, toRemove), 2u);
  ASSERT_EQ(toAdd.size(), 1u);
  EXPECT_EQ(toAdd[0], B);
  ASSERT_EQ(toRemove.size(), 1u);
  EXPECT_EQ(toRemove[0], A);
  // Emptied so that the last check sees just what the second call puts there.
  toAdd.clear();
  toRemove.clear();
  Hash128Set same;
  same.Append(C);
  same.Append(B);
  EXPECT_EQ(Hash128SetDifference(wanted, same, toAdd, toRemove), 0u);
  EXPECT_TRUE(toAdd.empty() && toRemove.empty());
}

TEST(Hash128Set, PairSetsOrderAndCombineByTheirDataHash) {
  BasicHash128Set<std::pair<Hash128, Hash128>> pairs;
  pairs.Append({H(2), H(100)});
  pairs.Append({H(1), H(200)});
  // Has the same first hash as the first pair, so it counts as a duplicate although H(300) differs
  // from H(100).
  pairs.Append({H(2), H(300)});
  ASSERT_EQ(pairs.size(), 2u);
  Hash128Set hashes;
  hashes.Append(H(2));
  hashes.Append(H(1));
  EXPECT_TRUE(pairs.Equals(hashes));
}

}  // namespace
