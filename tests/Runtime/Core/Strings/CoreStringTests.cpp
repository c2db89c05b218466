/*
 * Checks the string class for its storage decisions and for behaviour equal to std::string. The
 * storage tests plug RecordingStorage into the string template, so block sizes and frees can be
 * compared with exact numbers. Those numbers follow from one rule: a text beyond the in-place
 * capacity takes its length plus the NUL, rounded up to a multiple of 16. The random edit test
 * then runs the same operations on both string classes, and the last tests cover mixing with
 * standard strings and the errors thrown for bad requests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"

namespace {
// Heap storage that records every block, so the tests see block sizes and frees.
struct RecordingStorage {
  static constexpr MemoryLabel kLabel = kMemString;
  static inline std::vector<size_t> s_Blocks;
  static inline int s_Frees = 0;
  // Counts blocks allocated and not yet freed across the whole program run. Reset leaves it alone,
  // because strings that exist at that moment still free their blocks later.
  static inline int s_Live = 0;
  static char* Allocate(size_t bytes) {
    s_Blocks.push_back(bytes);
    ++s_Live;
    return static_cast<char*>(AllocateMemory(bytes, kMemString, 16, "", 0));
  }
  static void Free(char* p) noexcept {
    ++s_Frees;
    --s_Live;
    FreeMemoryNoThrow(p, kMemString);
  }
  static void Reset() {
    s_Blocks.clear();
    s_Frees = 0;
  }
};
using TestString = BasicCoreString<RecordingStorage>;

// Addresses are compared as integers, since ordering pointers into unrelated objects is not
// defined by the language.
bool PointsInside(const void* object, size_t size, const void* p) {
  auto o = reinterpret_cast<uintptr_t>(object), q = reinterpret_cast<uintptr_t>(p);
  return q >= o && q < o + size;
}
}  // namespace

TEST(CoreString, TypesUseTheirLabels) {
  EXPECT_EQ(CoreString::kLabel, kMemString);
  EXPECT_EQ(ScratchString::kLabel, kMemTempAlloc);
  EXPECT_EQ(CoreString::kInPlaceCapacity, 22u);
}

TEST(CoreString, TwentyTwoCharactersStayInPlaceAndLongerTextsTakeRoundedBlocks) {
  RecordingStorage::Reset();
  {
    // The temporary std::string uses its own allocator, so it adds nothing to s_Blocks.
    TestString s22(std::string(22, 'a'));
    EXPECT_TRUE(s22.is_in_place());
    EXPECT_EQ(s22.capacity(), 22u);
    EXPECT_TRUE(PointsInside(&s22, sizeof s22, s22.data()));
    EXPECT_TRUE(RecordingStorage::s_Blocks.empty());

    TestString s23(std::string(23, 'b'));
    EXPECT_FALSE(s23.is_in_place());
    // 23 characters and the NUL need 24 bytes, rounded up to 32.
    ASSERT_EQ(RecordingStorage::s_Blocks, std::vector<size_t>{32});
    EXPECT_EQ(s23.capacity(), 31u) << "block size minus the terminating NUL";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s23.data()) % 16, 0u);
    EXPECT_EQ(s23, std::string(23, 'b'));
    EXPECT_EQ(s23.c_str()[23], '\0');

    // 31 characters and the NUL fill 32 bytes exactly; one more needs 33 and takes a 48-byte
    // block.
    TestString s31(std::string(31, 'c')), s32(std::string(32, 'd'));
    EXPECT_EQ(RecordingStorage::s_Blocks, (std::vector<size_t>{32, 32, 48}));
  }
  EXPECT_EQ(RecordingStorage::s_Live, 0) << "destruction frees every block";
  EXPECT_EQ(RecordingStorage::s_Frees, 3);
}

TEST(CoreString, GrowthAtLeastDoublesAndFreesTheOldBlock) {
  RecordingStorage::Reset();
  TestString s(std::string(22, 'x'));
  // Doubling 22 gives 44, and 45 bytes with the NUL round up to 48. The first growth leaves the
  // in-place buffer, so it frees nothing.
  s += 'y';  // 22 -> at least 44 characters: a 48-byte block
  EXPECT_EQ(RecordingStorage::s_Blocks, std::vector<size_t>{48});
  EXPECT_EQ(s.capacity(), 47u);
  // Twice the capacity of 47 is 94, and with the NUL 95 bytes round up to 96. The 48-byte block is
  // the one free counted below.
  s.append(std::string(25, 'z'));  // 48 characters: at least 94, a 96-byte block
  EXPECT_EQ(RecordingStorage::s_Blocks, (std::vector<size_t>{48, 96}));
  EXPECT_EQ(RecordingStorage::s_Frees, 1);
  // The text needs 48 + 300 = 348 characters, more than twice the capacity of 95, so the size is
  // 349 bytes rounded up to 352.
  s.insert(0, std::string(300, 'w'));  // more than double: exactly what is needed, rounded
  EXPECT_EQ(RecordingStorage::s_Blocks.back(), 352u);
  EXPECT_EQ(s.size(), 348u);
  EXPECT_EQ(s.substr(0, 300), std::string(300, 'w'));
  EXPECT_EQ(s.substr(300), std::string(22, 'x') + "y" + std::string(25, 'z'));

  RecordingStorage::Reset();
  s.assign("short");  // fits: the storage is kept
  EXPECT_TRUE(RecordingStorage::s_Blocks.empty());
  EXPECT_EQ(s.capacity(), 351u);
  // Five characters fit in place, so shrinking moves them back into the object and frees the
  // block.
  s.shrink_to_fit();
  EXPECT_TRUE(s.is_in_place());
  EXPECT_EQ(s, "short");
  EXPECT_EQ(RecordingStorage::s_Frees, 1);
}

TEST(CoreString, CopyTakesStorageForItsLengthAndMoveStealsTheBlock) {
  TestString big(std::string(100, 'q'));
  // Leaves a short text in a large block, so that length and capacity lead to different answers
  // for the copy.
  big.resize(5);
  TestString copy(big);
  EXPECT_TRUE(copy.is_in_place()) << "a copy is sized by the text, not the source capacity";

  TestString heap(std::string(40, 'h'));
  const char* block = heap.data();
  // Cleared after the block of heap was recorded, so an allocation made by the move would show.
  RecordingStorage::Reset();
  TestString moved(std::move(heap));
  EXPECT_EQ(moved.data(), block);
  EXPECT_TRUE(RecordingStorage::s_Blocks.empty());
  EXPECT_TRUE(heap.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty and usable
  heap = "again";
  EXPECT_EQ(heap, "again");

  TestString small("tiny");
  // In-place text has no block to hand over, so its characters have to be copied.
  TestString movedSmall(std::move(small));
  EXPECT_EQ(movedSmall, "tiny");
  moved = std::move(movedSmall);
  EXPECT_EQ(moved, "tiny");
  EXPECT_EQ(RecordingStorage::s_Frees, 1) << "the overwritten block is freed";
}

// Every edit compared with std::string, including edits whose source lies inside the string.
TEST(CoreString, EditsMatchStdStringIncludingSelfReferencingSources) {
  // The seed is fixed, so a failing step number can be reproduced.
  std::mt19937 rng(12345);
  TestString s;
  std::string ref;
  // Returns a value from 0 to n inclusive. Positions may therefore equal the size, which is a
  // valid place to insert, and pos + count and from + len stay within the text.
  auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % (n + 1)) : 0; };
  for (int step = 0; step < 4000; ++step) {
    const size_t pos = pick(ref.size());
    const size_t count = pick(ref.size() - pos);
    const size_t from = pick(ref.size());
    const size_t len = pick(ref.size() - from);
    std::string chunk(1 + rng() % 40, static_cast<char>('a' + rng() % 26));
    switch (rng() % 9) {
      case 0:
        s.append(chunk);
        ref.append(chunk);
        break;
      case 1:
        // The source lies in the string being edited and may move when it grows. The reference
        // side takes a substr copy first, so its result does not depend on overlap.
        s.append(s.data() + from, len);
        ref.append(ref.substr(from, len));
        break;
      case 2:
        s.insert(pos, s.data() + from, len);
        ref.insert(pos, ref.substr(from, len));
        break;
      case 3:
        s.replace(pos, count, s.data() + from, len);
        ref.replace(pos, count, ref.substr(from, len));
        break;
      case 4:
        s.erase(pos, count);
        ref.erase(pos, count);
        break;
      case 5:
        s.assign(s.data() + from, len);
        ref = ref.substr(from, len);
        break;
      case 6:
        s.replace(pos, count, chunk);
        ref.replace(pos, count, chunk);
        break;
      case 7:
        // The new size may be below or above the old one, so this both cuts and pads with '#'.
        s.resize(pos + chunk.size(), '#');
        ref.resize(pos + chunk.size(), '#');
        break;
      case 8:
        // Doubling would grow the text without limit; clearing it above 200 characters also brings
        // the string back to short texts again and again.
        if (ref.size() > 200) {
          s.clear();
          ref.clear();
        } else {
          s += s;
          ref += ref;
        }
        break;
    }
    ASSERT_EQ(std::string_view(s), ref) << "step " << step;
    ASSERT_EQ(s.c_str()[s.size()], '\0');
    ASSERT_GE(s.capacity(), s.size());
  }
}

TEST(CoreString, WorksWithStandardStringsAndOtherLabels) {
  CoreString a("alpha");
  ScratchString b("beta");
  std::string c = "gamma";

  EXPECT_EQ(a, "alpha");
  EXPECT_EQ("alpha", a);
  EXPECT_EQ(a, std::string("alpha"));
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_GT(CoreString("b"), "abc");
  EXPECT_LT(CoreString("ab"), CoreString("abc"));
  // With signed characters 0xff would be -1 and sort before 'a'.
  EXPECT_LT(CoreString("a"), CoreString("\xff")) << "bytes compare as unsigned";

  CoreString joined = a + "-" + b + '-' + c;
  EXPECT_EQ(joined, "alpha-beta-gamma");
  EXPECT_EQ("<" + a + ">", "<alpha>");
  CoreString fromStd = c;
  CoreString fromView = std::string_view("view");
  EXPECT_EQ(fromStd, c);
  EXPECT_EQ(fromView, "view");
  std::string back(a);
  EXPECT_EQ(back, "alpha");

  // In "alpha-beta-gamma" the hyphens are at 5 and 10, "beta" starts at 6 and "gamma" at 11.
  EXPECT_EQ(joined.find("beta"), 6u);
  EXPECT_EQ(joined.find('-', 6), 10u);
  EXPECT_EQ(joined.rfind('-'), 10u);
  EXPECT_EQ(joined.find("zeta"), CoreString::npos);
  // Looks for either letter, not for the sequence: 'g' at 11 comes before 'm' at 13.
  EXPECT_EQ(joined.find_first_of("mg"), 11u);
  EXPECT_EQ(joined.substr(6, 4), "beta");
  EXPECT_TRUE(joined.starts_with("alpha"));
  EXPECT_TRUE(joined.ends_with("gamma"));

  std::string collected;
  for (char ch : b) collected += ch;
  EXPECT_EQ(collected, "beta");

  std::map<CoreString, int> byName{{"b", 2}, {"a", 1}};
  EXPECT_EQ(byName.begin()->second, 1);
  std::unordered_set<CoreString> names{"x", "y"};
  EXPECT_EQ(names.count("y"), 1u);
  // The hash agrees with that of a string_view over the same characters.
  EXPECT_EQ(std::hash<CoreString>()(CoreString("key")), std::hash<std::string_view>()("key"));
}

TEST(CoreString, OutOfRangeAndOverlongRequestsThrowStandardErrors) {
  TestString s("ab");
  EXPECT_THROW(s.reserve(TestString::max_size() + 1), std::length_error);
  // Two characters are already present, so the sum exceeds the limit although the count alone does
  // not.
  EXPECT_THROW(s.append(TestString::max_size(), 'x'), std::length_error);
  EXPECT_EQ(s, "ab") << "a refused edit leaves the text";
  EXPECT_THROW(s.at(2), std::out_of_range);
  EXPECT_THROW(s.substr(3), std::out_of_range);
  EXPECT_THROW(s.insert(3, "x"), std::out_of_range);
  // A start equal to the size is still valid and gives an empty string; 3 is the first that
  // throws.
  EXPECT_EQ(s.substr(2), "");
}
