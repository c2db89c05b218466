/*
 * Checks the free string helpers for splitting, joining, trimming, comparing and formatting,
 * mostly through edge cases such as empty input, bytes above 0x7F and text too long for the
 * buffer. The helpers are independent of each other, so the tests share no state. The formatting
 * tests reach the va_list function through a small variadic wrapper.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"

using Parts = std::vector<std::string>;

// A positive maxParts limits the count, and the last part takes the remaining text with its
// delimiters. ",,a,b,," with 2 gives "a" and then "b,,". With 1 the text is returned whole, and
// zero or a negative value means no limit.
TEST(StringUtility, SplitStringByDelimiterSkipsEmptyPartsAndKeepsTheRestAsTheLastPart) {
  struct Case {
    const char* text;
    int maxParts;
    Parts expected;
  } cases[] = {
      {"a,,b,c", 2, {"a", "b,c"}},
      {"a,,b,c", 0, {"a", "b", "c"}},
      {"a,,b,c", -3, {"a", "b", "c"}},
      {"a,,b,c", 1, {"a,,b,c"}},
      {"a,,b,c", 3, {"a", "b", "c"}},
      {",,a,b,,", 2, {"a", "b,,"}},
      {",,,", 0, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    // The entry already present must survive, which shows that the function appends to the vector.
    Parts out{"kept"};
    SplitStringByDelimiter(c.text, ',', out, c.maxParts);
    Parts expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected) << c.text << " n=" << c.maxParts;
  }
  EXPECT_EQ(SplitString("/a//b/", '/'), (Parts{"a", "b"}));
  // This overload takes the length explicitly; without a delimiter in the text the result is one
  // part.
  EXPECT_EQ(SplitString("abc", 3, 'x'), (Parts{"abc"}));
}

TEST(StringUtility, JoinAndTrim) {
  EXPECT_EQ(JoinWithSeparator("", "/", "x"), "x");
  EXPECT_EQ(JoinWithSeparator("a", "/", ""), "a");
  EXPECT_EQ(JoinWithSeparator("a", "/", "b"), "a/b");
  EXPECT_EQ(JoinWithSeparator("", "/", ""), "");

  EXPECT_EQ(TrimCharacters(" \txy z\n ", " \t\n"), "xy z");
  // Both ends may meet, which leaves an empty string, while an empty set of characters trims
  // nothing.
  EXPECT_EQ(TrimCharacters("aaaa", "a"), "");
  EXPECT_EQ(TrimCharacters(" abc ", ""), " abc ");
  EXPECT_EQ(TrimCharacters("", "x"), "");
}

TEST(StringUtility, ComparisonsAreByteWiseAndFoldOnlyAsciiLetters) {
  EXPECT_EQ(CompareCStrings("abc", "abc"), 0);
  // The result is the difference of the first bytes that differ, here 'c' against the terminating
  // NUL.
  EXPECT_EQ(CompareCStrings("abc", "ab"), 'c');
  EXPECT_EQ(CompareCStrings("a", "b"), -1);
  EXPECT_GT(CompareCStrings("\xff", "a"), 0) << "bytes are unsigned";

  EXPECT_EQ(CompareIgnoreCase("HeLLo", "hello"), 0);
  EXPECT_EQ(CompareIgnoreCase("a", "B"), 'a' - 'b');
  // 'z' (0x7A) is above '[' (0x5B), whereas 'Z' (0x5A) is below it, so the sign reveals the
  // direction of folding.
  EXPECT_GT(CompareIgnoreCase("Z", "["), 0) << "letters fold to lower case";
  EXPECT_NE(CompareIgnoreCase("\xC3\x84", "\xC3\xA4"), 0) << "non-ASCII bytes are not folded";

  // Views, so that the call stays unambiguous beside other tests' string helpers in one unit.
  EXPECT_TRUE(StartsWith(std::string_view("prefix.rest"), std::string_view("prefix")));
  EXPECT_FALSE(StartsWith(std::string_view("pre"), std::string_view("prefix")));
  EXPECT_TRUE(EndsWith("file.txt", ".txt"));
  EXPECT_FALSE(EndsWith("file.TXT", ".txt"));
  EXPECT_TRUE(EndsWithIgnoreCase("file.TXT", ".txt"));
  // A suffix longer than the text is a mismatch.
  EXPECT_FALSE(EndsWith("xt", ".txt"));
  EXPECT_FALSE(EndsWithIgnoreCase("xt", ".txt"));
  EXPECT_TRUE(EndsWith("abc", 3, "", 0));

  EXPECT_EQ(ToLowerCopy("Data/Level0-\xC3\x84"), "data/level0-\xC3\x84");
  EXPECT_EQ(ConcatStrings("Mesh", " Instance"), "Mesh Instance");
  EXPECT_EQ(ConcatStringAndCString(std::string("a/"), "b"), "a/b");
}

namespace {
// The attribute lets the compiler check the arguments against the format, as it does for printf.
int FormatThrough(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatThrough(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatIntoBuffer(buffer, size, format, args);
  va_end(args);
  return n;
}
}  // namespace

TEST(FormatString, FormatsAndCutsAtTheBufferSize) {
  EXPECT_EQ(FormatString("%d %s %.2f", 42, "x", 1.5), "42 x 1.50");
  std::string huge(20000, 'q');
  std::string cut = FormatString("%s", huge.c_str());
  // 10239 characters and the NUL make 10240 bytes; longer output is cut without an error.
  EXPECT_EQ(cut.size(), 10239u);
  EXPECT_EQ(cut, huge.substr(0, 10239));

  ScratchString scratch = FormatScratchString("TempBuffer %d %ix%i", 3, 64, 32);
  EXPECT_EQ(scratch, "TempBuffer 3 64x32");
  EXPECT_EQ(FormatScratchString("%s", huge.c_str()).size(), 10239u);

  char small[4];
  // The return value is the full length the text would need, while the buffer receives three
  // characters and the NUL.
  EXPECT_EQ(FormatThrough(small, sizeof small, "%s", "abcdef"), 6);
  EXPECT_STREQ(small, "abc");
}
