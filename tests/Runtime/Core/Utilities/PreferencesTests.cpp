/*
 * Checks text and yes/no preferences, the log messages of a failed save, and the copy buffer.
 * Values are set in memory and written when the store synchronizes, so a failed write does not
 * lose them. The store's file path is shared by the process and is pointed into a temporary folder
 * for each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Foundation/PreferenceStore.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    // The file does not exist yet, so the test starts without stored preferences.
    PreferenceStore::SetFilePath(m_Root + "/preferences");
  }
  void TearDown() override {
    // The store lets go of the path before the folder under it is deleted.
    PreferenceStore::SetFilePath("");
    DeleteFileOrDirectory(m_Root.c_str(), true);
  }
  std::string m_Root;
};
}  // namespace

TEST_F(PreferencesTest, TextAndYesNoValues) {
  EXPECT_EQ(GetPreferenceText("missing"), "");
  SetPreferenceText("language", "French");
  EXPECT_EQ(GetPreferenceText("language"), "French");

  SetPreferenceBool("sound", true);
  EXPECT_EQ(GetPreferenceText("sound"), "yes");
  EXPECT_TRUE(GetPreferenceBool("sound", false));
  SetPreferenceBool("sound", false);
  EXPECT_EQ(GetPreferenceText("sound"), "no");
  EXPECT_FALSE(GetPreferenceBool("sound", true));

  struct Case {
    const char* stored;
  } others[] = {{"YES"}, {"No"}, {"1"}, {""}};
  for (const Case& c : others) {
    SetPreferenceText("flag", c.stored);
    // Each text is read with both defaults. Getting the default back both times shows that only
    // the exact words "yes" and "no" count as stored answers.
    EXPECT_TRUE(GetPreferenceBool("flag", true)) << c.stored;
    EXPECT_FALSE(GetPreferenceBool("flag", false)) << c.stored;
  }
  EXPECT_TRUE(GetPreferenceBool("absent", true));
}

TEST_F(PreferencesTest, PlatformReportsReachTheLogAsWarnings) {
  RoutePlatformReportsToLog();
  LogCapture log;
  // A file where the settings folder should be: the write fails and says so.
  CreateFileAtPath((m_Root + "/file").c_str());
  PreferenceStore::SetFilePath(m_Root + "/file/preferences");
  SetPreferenceText("key", "value");
  // Setting the value does not report the problem; the write happens here and fails because a
  // parent of the path is a plain file.
  EXPECT_FALSE(PreferenceStore::Synchronize());
  EXPECT_TRUE(log.Contains("Failed to write preferences file '" + m_Root + "/file/preferences'")) << log.Text();
  EXPECT_EQ(GetPreferenceText("key"), "value") << "the value stays in memory";
}

TEST(CopyBuffer, StartsEmptyAndHoldsTheLastText) {
  // The buffer is shared by the process, so this holds only while nothing earlier in the same run
  // has set it.
  EXPECT_EQ(GetCopyBuffer(), "");
  SetCopyBuffer("first");
  SetCopyBuffer("second");
  EXPECT_EQ(GetCopyBuffer(), "second");
}
