// VeltoEngine.PlayerPrefs through its managed wrappers, over the preference store and its file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

std::string PrefsText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }
ManagedString* PrefsKey(const char* text) { return MakeManagedString(text); }

class PlayerPrefsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-playerprefs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    m_File = m_Root + "/preferences";
    PreferenceStore::SetFilePath(m_File);
  }
  void TearDown() override {
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(m_Root);
  }
  // Drops the values in memory: the next use reads the file, as the next run would.
  void Restart() { PreferenceStore::SetFilePath(m_File); }
  std::string m_Root;
  std::string m_File;
};

// A key holds one value of one kind; a getter of another kind answers its default, and a write
// of another kind replaces the value.
TEST_F(PlayerPrefsApi, EachGetterReadsOnlyItsOwnKind) {
  ManagedString* key = PrefsKey("setting");
  VE::PlayerPrefs::SetFloat(key, 1.5f);
  EXPECT_EQ(VE::PlayerPrefs::GetInt(key, -7), -7);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(key, 0.0f), 1.5f);
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetString(key, PrefsKey("d"))), "d");

  VE::PlayerPrefs::SetInt(key, 3);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(key, 9.25f), 9.25f);
  EXPECT_EQ(VE::PlayerPrefs::GetIntOrZero(key), 3);
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetStringOrEmpty(key)), "");

  VE::PlayerPrefs::SetString(key, PrefsKey("three"));
  EXPECT_EQ(VE::PlayerPrefs::GetInt(key, -1), -1);
  EXPECT_EQ(VE::PlayerPrefs::GetIntOrZero(key), 0);
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetStringOrEmpty(key)), "three");

  // A null default and a null value are the empty text, never null.
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetString(PrefsKey("missing"), nullptr)), "");
  VE::PlayerPrefs::SetString(PrefsKey("blank"), nullptr);
  EXPECT_TRUE(VE::PlayerPrefs::HasKey(PrefsKey("blank"))) << "an empty text is a value";
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetString(PrefsKey("blank"), PrefsKey("d"))), "");
}

TEST_F(PlayerPrefsApi, AtSignsAndUnderscoresNameTheSameEntry) {
  VE::PlayerPrefs::SetInt(PrefsKey("user@level"), 12);
  EXPECT_TRUE(VE::PlayerPrefs::HasKey(PrefsKey("user_level")));
  EXPECT_EQ(VE::PlayerPrefs::GetInt(PrefsKey("user_level"), 0), 12);
  VE::PlayerPrefs::SetString(PrefsKey("user_level"), PrefsKey("Ünïcode ✓"));
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetStringOrEmpty(PrefsKey("user@level"))), "Ünïcode ✓");
  VE::PlayerPrefs::DeleteKey(PrefsKey("user@level"));
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(PrefsKey("user_level")));

  // Deleting a key that holds nothing is no failure.
  VE::PlayerPrefs::DeleteKey(PrefsKey("never-written"));
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(PrefsKey("never-written")));
}

// Every kind survives the next run once saved, at the limits of its range too.
TEST_F(PlayerPrefsApi, EveryKindRoundTripsThroughTheFile) {
  VE::PlayerPrefs::SetInt(PrefsKey("min"), INT32_MIN);
  VE::PlayerPrefs::SetInt(PrefsKey("max"), INT32_MAX);
  VE::PlayerPrefs::SetFloat(PrefsKey("tiny"), 1.4e-45f);
  VE::PlayerPrefs::SetFloat(PrefsKey("third"), 1.0f / 3.0f);
  VE::PlayerPrefs::SetFloat(PrefsKey("negative"), -0.0f);
  VE::PlayerPrefs::SetString(PrefsKey("lines"), PrefsKey("a\tb\nc\\d = e"));
  VE::PlayerPrefs::SetString(PrefsKey("empty"), PrefsKey(""));
  EXPECT_EQ(VE::PlayerPrefs::GetInt(PrefsKey("max"), 0), INT32_MAX) << "visible before any save";
  VE::PlayerPrefs::Save();
  Restart();
  EXPECT_EQ(VE::PlayerPrefs::GetInt(PrefsKey("min"), 0), INT32_MIN);
  EXPECT_EQ(VE::PlayerPrefs::GetInt(PrefsKey("max"), 0), INT32_MAX);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(PrefsKey("tiny"), 0), 1.4e-45f);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(PrefsKey("third"), 0), 1.0f / 3.0f);
  EXPECT_TRUE(std::signbit(VE::PlayerPrefs::GetFloat(PrefsKey("negative"), 1.0f)));
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetStringOrEmpty(PrefsKey("lines"))), "a\tb\nc\\d = e");
  EXPECT_TRUE(VE::PlayerPrefs::HasKey(PrefsKey("empty")));
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetString(PrefsKey("empty"), PrefsKey("d"))), "");
}

// A run killed in the middle of its save leaves the values of the last complete save, every
// kind intact: the next run reads them through the managed API. (The killed run writes through
// the store alone; the kill comes from its file-size limit, in the middle of the file.)
TEST_F(PlayerPrefsApi, ARunKilledWhileSavingLeavesTheLastSavedValues) {
  constexpr int kKeys = 5000;
  for (int k = 0; k < kKeys; ++k) VE::PlayerPrefs::SetInt(PrefsKey(("count" + std::to_string(k)).c_str()), k);
  VE::PlayerPrefs::SetFloat(PrefsKey("volume"), 0.75f);
  VE::PlayerPrefs::SetString(PrefsKey("name"), PrefsKey("first"));
  VE::PlayerPrefs::Save();
  struct stat info {};
  ASSERT_EQ(stat(m_File.c_str(), &info), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{rlim_t(info.st_size / 2), rlim_t(info.st_size / 2)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
    for (int k = 0; k < kKeys; ++k) ::PlayerPrefs::SetInt("count" + std::to_string(k), -k);
    ::PlayerPrefs::SetFloat("volume", 0.25f);
    ::PlayerPrefs::SetString("name", "second");
    ::PlayerPrefs::Save();
    _exit(0);  // not reached: the write is cut by the signal
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

  Restart();
  int wrong = 0;
  for (int k = 0; k < kKeys; ++k)
    wrong += VE::PlayerPrefs::GetInt(PrefsKey(("count" + std::to_string(k)).c_str()), -1) != k;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(PrefsKey("volume"), 0), 0.75f);
  EXPECT_EQ(PrefsText(VE::PlayerPrefs::GetStringOrEmpty(PrefsKey("name"))), "first");
}

TEST(PreferenceStoreExceptionApi, ARefusedWriteRaisesTheStoreException) {
  const std::string message =
      RaisedManagedMessage<VE::PreferenceStoreException>([] { VE::PlayerPrefs::RaiseRefusedWrite(); });
  EXPECT_EQ(message, VE::PlayerPrefs::kRefusedWriteMessage);
  EXPECT_FALSE(RaisesManaged<System::SystemException>([] { VE::PlayerPrefs::RaiseRefusedWrite(); }))
      << "derived from the base exception class directly";
}

TEST_F(PlayerPrefsApi, ValuesReachTheStoreAndItsFileWhole) {
  ManagedString* key = MakeManagedString("score");
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(key));
  EXPECT_EQ(VE::PlayerPrefs::GetInt(key, 5), 5);
  VE::PlayerPrefs::SetInt(key, 42);
  VE::PlayerPrefs::SetFloat(MakeManagedString("volume"), 0.5f);
  VE::PlayerPrefs::SetString(MakeManagedString("name"), MakeManagedString("Ada"));
  VE::PlayerPrefs::SetString(nullptr, nullptr);
  EXPECT_TRUE(VE::PlayerPrefs::HasKey(key));
  EXPECT_EQ(VE::PlayerPrefs::GetInt(key, 0), 42);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(MakeManagedString("volume"), 0), 0.5f);
  EXPECT_EQ(VE::PlayerPrefs::GetFloat(key, 1.5f), 1.5f) << "another type gives the default";
  EXPECT_EQ(RuntimeApi::StringToUTF8(VE::PlayerPrefs::GetString(MakeManagedString("name"), nullptr)), "Ada");
  EXPECT_EQ(RuntimeApi::StringToUTF8(VE::PlayerPrefs::GetString(MakeManagedString("none"), MakeManagedString("d"))),
            "d");
  EXPECT_TRUE(VE::PlayerPrefs::HasKey(MakeManagedString(""))) << "a null key is the empty key";
  VE::PlayerPrefs::Save();

  // Written by a temporary file renamed over the target: the file holds everything, nothing
  // else is left beside it.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_Root)) {
    ++entries;
    EXPECT_EQ(entry.path().string(), m_File);
  }
  EXPECT_EQ(entries, 1);
  PreferenceStore::SetFilePath(m_File);  // a new process reads the file
  EXPECT_EQ(VE::PlayerPrefs::GetInt(key, 0), 42);
  VE::PlayerPrefs::DeleteKey(key);
  EXPECT_FALSE(VE::PlayerPrefs::HasKey(key));
}

}  // namespace
