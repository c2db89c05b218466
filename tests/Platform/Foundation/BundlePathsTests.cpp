/*
 * Compares the bundle path, the caches folder and the backup-exclusion state with the real file
 * system, using /proc/self/exe and fresh temporary folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Platform/Foundation/BundlePaths.h"

TEST(BundlePaths, BundleIsTheFolderOfTheExecutable) {
  char exe[4096];
  // readlink adds no terminator, so the text is built from the returned length; a path like
  // /a/b/tests then gives /a/b.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string path(exe, size_t(n));
  EXPECT_EQ(std::string(QueryBundlePath()), path.substr(0, path.rfind('/')));
  EXPECT_EQ(QueryBundlePath(), QueryBundlePath());  // cached
}

TEST(BundlePaths, CachesFolderFollowsTheXdgCacheFolderAndExists) {
  char folder[] = "/tmp/velto-caches-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("XDG_CACHE_HOME", folder, 1);
  std::string caches = QueryCachesDirectory();
  EXPECT_EQ(caches, std::string(folder) + "/velto3d");
  struct stat st;
  EXPECT_EQ(stat(caches.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // rmdir removes empty folders only, so the inner one goes first.
  rmdir(caches.c_str());
  rmdir(folder);
}

TEST(BundlePaths, BackupExclusionIsRecordedPerExistingPath) {
  char folder[] = "/tmp/velto-backup-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  EXPECT_EQ(GetExcludedFromBackupState(folder), -1);
  EXPECT_TRUE(SetExcludedFromBackup(folder, true));
  EXPECT_EQ(GetExcludedFromBackupState(folder), 1);
  EXPECT_TRUE(ApplyNoBackupAttribute(folder, 8, 0));
  EXPECT_EQ(GetExcludedFromBackupState(folder), 0);
  // Mask 11 is 8 + 2 + 1 and values 3 is 2 + 1: bit 8 is masked but clear, yet the state becomes
  // 1, so 8 alone does not decide it.
  EXPECT_TRUE(ApplyNoBackupAttribute(folder, 11, 3));
  EXPECT_EQ(GetExcludedFromBackupState(folder), 1);
  EXPECT_TRUE(ApplyNoBackupAttribute(folder, 2, 0));  // neither flag in the mask: nothing
  EXPECT_TRUE(ApplyNoBackupAttribute(folder, 1, 0));  // mask without 8, values without flags
  EXPECT_EQ(GetExcludedFromBackupState(folder), 1);
  EXPECT_FALSE(SetExcludedFromBackup("/no/such/path", true));
  EXPECT_FALSE(ApplyNoBackupAttribute("/no/such/path", 8, 8));
  rmdir(folder);
}
