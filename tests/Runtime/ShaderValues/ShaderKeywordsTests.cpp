/*
 * Checks the keyword registry and the bit set built on its indices. The registry gives a new name
 * the next index and finds the same index when the name comes again; the set turns space-separated
 * names into bits and back into sorted text. The registry is shared by the whole process, so the
 * cases that depend on exact new indices, or that fill it to the limit, run in a process of their
 * own.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

TEST(ShaderKeywords, BuiltinsHoldTheFirstIndicesAndNewKeywordsFollow) {
  // Other cases add keywords of their own, so the first new index shows in a fresh process.
  RunInFreshProcess([] {
    const struct {
      const char* name;
      int32_t index;
    } builtins[] = {
        {"SPOT", 0}, {"SHADOWS_SCREEN", 7}, {"FOG_EXP", 21}, {"VELTO_HDR_ON", 28}, {"ETC1_EXTERNAL_ALPHA", 31}};
    for (const auto& b : builtins) {
      EXPECT_EQ(ShaderKeywords::GetOrCreate(b.name), b.index) << b.name;
      EXPECT_STREQ(ShaderKeywords::GetName(b.index), b.name);
    }
    // The builtins take indices 0 to 31, so the first new name gets 32. Names are case-sensitive:
    // the lower-case spelling takes 33, and the repeat finds 32 again.
    EXPECT_EQ(ShaderKeywords::GetOrCreate("MY_FIRST_KEYWORD"), 32);
    EXPECT_EQ(ShaderKeywords::GetOrCreate("my_first_keyword"), 33);
    EXPECT_EQ(ShaderKeywords::GetOrCreate("MY_FIRST_KEYWORD"), 32);
  });
}

TEST(ShaderKeywords, UnknownIndexHasAnEmptyName) {
  EXPECT_STREQ(ShaderKeywords::GetName(200), "");
  EXPECT_STREQ(ShaderKeywords::GetName(-1), "");
}

TEST(ShaderKeywordSet, FromStringSkipsEmptyTokensAndToStringSortsByName) {
  ShaderKeywordSet set;
  // Bit 5 is set first and is absent from the expected set, because FromString replaces the
  // contents rather than adding to them.
  set.Enable(5);
  ShaderKeywordSet::FromString("  FOG_EXP  SPOT ", set);
  ShaderKeywordSet expected;
  expected.Enable(21);
  expected.Enable(0);
  EXPECT_EQ(set, expected);
  CoreString text("stale");
  ShaderKeywordSet::ToString(set, text);
  EXPECT_STREQ(text.c_str(), "FOG_EXP SPOT");

  ShaderKeywordSet::FromString("", set);
  EXPECT_TRUE(set.IsEmpty());
  ShaderKeywordSet::ToString(set, text);
  EXPECT_STREQ(text.c_str(), "");
}

TEST(ShaderKeywordSet, NamesSortBytewiseWithPrefixesFirst) {
  ShaderKeywordSet set;
  ShaderKeywordSet::FromString("FOG_EXP2 FOG_EXP _EMISSION SHADOWS_SOFT", set);
  dynamic_array<CoreString> names(kMemTempAlloc);
  ShaderKeywordSet::ToNames(set, names);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_STREQ(names[0].c_str(), "FOG_EXP");
  EXPECT_STREQ(names[1].c_str(), "FOG_EXP2");
  EXPECT_STREQ(names[2].c_str(), "SHADOWS_SOFT");
  // The underscore (0x5F) sorts after the capital letters, so this name comes last.
  EXPECT_STREQ(names[3].c_str(), "_EMISSION");
}

TEST(ShaderKeywordSet, IndicesMapToBitsOfTwoWords) {
  ShaderKeywordSet set;
  for (int32_t index : {0, 63, 64, 127}) set.Enable(index);
  // Index 0 is the lowest bit of the first word and 63 its highest; 64 and 127 are the same two
  // bits of the second word.
  EXPECT_EQ(set.bits[0], 0x8000000000000001ull);
  EXPECT_EQ(set.bits[1], 0x8000000000000001ull);
  // Indices outside 0 to 127 change nothing.
  set.Enable(-1);
  set.Enable(128);
  EXPECT_EQ(set.bits[1], 0x8000000000000001ull);
  set.Disable(63);
  EXPECT_FALSE(set.IsEnabled(63));
  EXPECT_TRUE(set.IsEnabled(127));
}

TEST(ShaderKeywords, KeywordsBeyondTheLimitAreIgnoredWithOneMessage) {
  RunInFreshProcess([] {
    for (int i = ShaderKeywords::GetCount(); i < kMaxShaderKeywords; ++i)
      ASSERT_EQ(ShaderKeywords::GetOrCreate(("KW_" + std::to_string(i)).c_str()), i);
    LogCapture log;
    EXPECT_EQ(ShaderKeywords::GetOrCreate("ONE_TOO_MANY"), -1);
    // The repeat fails in the same way but logs nothing more, hence the count of 1 below.
    EXPECT_EQ(ShaderKeywords::GetOrCreate("ONE_TOO_MANY"), -1);
    EXPECT_EQ(log.Count("Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored."), 1u);
    EXPECT_TRUE(log.Contains("Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE"));
    // The ignored keyword sets no bit, so it cannot pass for the keyword at index 127.
    ShaderKeywordSet set;
    ShaderKeywordSet::FromString("ONE_TOO_MANY SPOT", set);
    ShaderKeywordSet spot;
    spot.Enable(0);
    EXPECT_EQ(set, spot);
    EXPECT_STREQ(ShaderKeywords::GetName(127), "KW_127");
  });
}
