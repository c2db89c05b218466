/*
 * Pins the growth, ownership and element handling of the array, mostly through its capacity,
 * because callers can observe when storage is replaced.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"

TEST(DynamicArray, AppendGrowsByDoublingFromOne) {
  dynamic_array<int> a;
  EXPECT_EQ(a.capacity(), 0u);
  // Capacity after each append: it changes at the 1st, 2nd, 3rd, 5th and 9th, when the old storage
  // is full.
  const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (size_t i = 0; i < 9; ++i) {
    a.push_back(int(i));
    EXPECT_EQ(a.capacity(), expected[i]) << "after append " << i;
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], i);
}

TEST(DynamicArray, ExternalStorageIsCopiedOnGrowthAndNeverFreed) {
  int external[4] = {1, 2, 3, 4};
  {
    dynamic_array<int> a;
    a.assign_external(external, external + 4);
    EXPECT_FALSE(a.owns_data());
    a.push_back(5);
    EXPECT_TRUE(a.owns_data());
    // The borrowed block counts as a full capacity of 4, so the fifth element doubles it to 8 in
    // owned memory.
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_NE(a.data(), external);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], i + 1);
  }
  EXPECT_EQ(external[3], 4);
}

TEST(DynamicArray, ShrinkToFitAndNonTrivialElements) {
  dynamic_array<std::string> a(kMemString);
  // Forty characters normally exceed a string's inline buffer, so these elements own heap memory
  // that moves and erasures must handle properly.
  for (int i = 0; i < 3; ++i) a.push_back(std::string(40, char('a' + i)));
  a.reserve(8);
  a.shrink_to_fit();
  EXPECT_EQ(a.capacity(), 3u);
  a.erase(a.begin());
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], std::string(40, 'b'));
  a.insert(a.begin(), "x");
  EXPECT_EQ(a[0], "x");
  EXPECT_EQ(a[2], std::string(40, 'c'));
}

TEST(DynamicArray, ResizeWithDoubleFlagReservesTwice) {
  dynamic_array<int> a;
  a.resize_initialized(4, 7);
  a.resize_initialized(5, 9, true);
  // The fifth element does not fit in 4, and the flag makes the capacity double to 8 instead of
  // stopping at 5.
  EXPECT_EQ(a.capacity(), 8u);
  EXPECT_EQ(a[3], 7);
  EXPECT_EQ(a[4], 9);
}
