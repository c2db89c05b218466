/*
 * Checks path helpers that work on text alone: joining, extensions, last component and parent,
 * separators and prefix skipping. No file is touched, so the tables and literals can hold paths
 * that do not exist.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Utilities/PathNameUtility.h"

TEST(PathNameUtility, JoinPathPutsExactlyOneSlash) {
  struct Case {
    const char *a, *b, *joined;
  } cases[] = {{"/data/", "/file", "/data/file"},
               {"/data", "file", "/data/file"},
               {"/data/", "file", "/data/file"},
               {"/data", "/file", "/data/file"},
               {"", "file", "file"},
               {"/data", "", "/data"},
               {"", "", ""}};
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(PathNameUtility, ExtensionsBelongToTheLastComponent) {
  // The dot belongs to a folder name, so it must not be taken for the start of an extension.
  EXPECT_EQ(FileExtensionOf("/a.b/c"), "");
  EXPECT_EQ(StripFileExtension("/a.b/c"), "/a.b/c");
  EXPECT_EQ(StripFileExtension("/a/c.tar.gz"), "/a/c.tar");
  EXPECT_EQ(FileExtensionOf("/a/c.tar.gz"), "gz");
  EXPECT_EQ(FileExtensionOf("name."), "");
  EXPECT_EQ(StripFileExtension("name"), "name");
  EXPECT_EQ(AddFileExtension("/a/b", "bak"), "/a/b.bak");
  EXPECT_EQ(AddFileExtension("/a/b", ""), "/a/b");
}

TEST(PathNameUtility, LastComponentAndParent) {
  EXPECT_EQ(LastPathComponent("/a/b"), "b");
  EXPECT_EQ(LastPathComponent("b"), "b");
  EXPECT_EQ(LastPathComponent("/a/"), "");
  struct Case {
    // Trailing slashes go first: "/a/b//" is read as "/a/b" and gives "/a". The root stays as the
    // parent of "/a", but has no parent itself.
    const char *path, *parent;
  } cases[] = {{"/a/b//", "/a"}, {"/a", "/"},     {"a", ""},  {"/", ""}, {"//", ""},
               {"a/b", "a"},     {"/a//b", "/a"}, {"a/", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(ParentDirectory(c.path), c.parent) << c.path;
  // Both characters count as separators, so the cut is at the last of either kind, here the second
  // backslash.
  EXPECT_EQ(DeleteLastPathComponent("C:\\x/y\\z", "/\\"), "C:\\x/y");
}

TEST(PathNameUtility, LeadingSlashSeparatorsAndPrefixes) {
  EXPECT_EQ(RemoveLeadingSlash("/a"), "a");
  EXPECT_EQ(RemoveLeadingSlash("/"), "/");
  EXPECT_EQ(RemoveLeadingSlash("//a"), "//a");
  EXPECT_EQ(RemoveLeadingSlash("a"), "a");

  CoreString mixed("a\\b\\\\c/d");
  NormalizePathSeparators(mixed);
  EXPECT_EQ(mixed, "a/b//c/d");

  const char* text = "archive:/CAB-1/file";
  // Skips the 8 prefix characters and also the one slash behind them. The last argument demands
  // that the match is at the start.
  EXPECT_STREQ(SkipPathPrefix(text, "archive:", 8, true), "CAB-1/file");
  EXPECT_STREQ(SkipPathPrefix(text, "CAB-1", 5, true), text) << "not at the start";
  EXPECT_STREQ(SkipPathPrefix(text, "CAB-1", 5, false), "file");
  EXPECT_STREQ(SkipPathPrefix(text, "missing", 7, false), text);
  // An empty prefix matches at once, and still exactly one slash is dropped.
  EXPECT_STREQ(SkipPathPrefix("//x", "", 0, true), "x");
}
