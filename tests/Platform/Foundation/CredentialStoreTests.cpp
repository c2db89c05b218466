// The credential store's private file: beside the preference file, mode 0600, no secret in
// plain text, read again by a new run, entries kept apart by service and account, a damaged line
// dropped, a folder that cannot be made reported, and calls from several threads at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/CredentialStore.h"
#include "Platform/Foundation/FoundationDiagnostics.h"
#include "Platform/Foundation/PreferenceStore.h"

namespace {
// The diagnostic hook is a plain function without a context argument, so the reports go to a list
// outside the fixture; SetUp empties it for each case.
std::vector<std::string> g_CredentialReports;
void CollectCredentialReport(const char* message) { g_CredentialReports.emplace_back(message); }

// Gives each case its own folder and an empty store. The preference path is set before Reload
// because the credential file's place follows from it, and Reload drops the entries in memory so
// that the next Get reads the file.
class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-credentials-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    PreferenceStore::SetFilePath(m_Root + "/config/velto/preferences");
    CredentialStore::Reload();
    g_CredentialReports.clear();
    SetFoundationDiagnosticHook(&CollectCredentialReport);
  }
  void TearDown() override {
    // The hook goes first, so nothing the two resets report reaches the list.
    SetFoundationDiagnosticHook(nullptr);
    PreferenceStore::SetFilePath("");
    CredentialStore::Reload();
    std::system(("rm -rf '" + m_Root + "'").c_str());
  }
  // A file that cannot be opened reads as empty text, in which a search for a secret also finds
  // nothing; the case below checks with stat that the file exists first.
  std::string FileText() {
    std::ifstream in(CredentialStore::GetFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string m_Root;
};

TEST_F(CredentialStoreTest, SecretsGoToAPrivateFileBesideThePreferencesAndSurviveARestart) {
  EXPECT_TRUE(CredentialStore::UsesPrivateFile());
  EXPECT_EQ(CredentialStore::GetFilePath(), m_Root + "/config/velto/credentials");
  // The explicit length 10 keeps the zero byte inside the secret; built from the bare literal, the
  // string would stop after 7 characters.
  const std::string secret = std::string("pa ss\nw\0rd", 10);
  ASSERT_TRUE(CredentialStore::Set("game", "pw", secret));
  ASSERT_TRUE(CredentialStore::Set("other", "pw", "second"));
  struct stat info {};
  ASSERT_EQ(stat(CredentialStore::GetFilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(FileText().find("pa ss"), std::string::npos) << "hexadecimal, not plain text";
  EXPECT_EQ(FileText().find("second"), std::string::npos);
  // Without this the values could come from memory and the file would go untested.
  CredentialStore::Reload();
  std::string read;
  ASSERT_TRUE(CredentialStore::Get("game", "pw", read));
  EXPECT_EQ(read, secret);
  ASSERT_TRUE(CredentialStore::Get("other", "pw", read));
  EXPECT_EQ(read, "second");
  // Both words are in the store, but not as this pair: service and account must match together.
  EXPECT_FALSE(CredentialStore::Get("game", "other", read));
  // No temporary file is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(m_Root + "/config/velto"))
    EXPECT_EQ(entry.path().filename().string().rfind("credentials.", 0), std::string::npos) << entry.path();
}

TEST_F(CredentialStoreTest, DeleteRemovesOnlyItsEntryAndAMissingOneIsNoFailure) {
  ASSERT_TRUE(CredentialStore::Set("game", "a", "1"));
  ASSERT_TRUE(CredentialStore::Set("game", "b", "2"));
  EXPECT_TRUE(CredentialStore::Delete("game", "a"));
  EXPECT_TRUE(CredentialStore::Delete("game", "never"));
  CredentialStore::Reload();
  std::string read;
  EXPECT_FALSE(CredentialStore::Get("game", "a", read));
  EXPECT_TRUE(CredentialStore::Get("game", "b", read));
}

TEST_F(CredentialStoreTest, ADamagedLineIsSkippedAndTheRestRead) {
  ASSERT_TRUE(CredentialStore::Set("game", "pw", "kept"));
  {
    std::ofstream out(CredentialStore::GetFilePath(), std::ios::app);
    // Three kinds of damage: letters outside hexadecimal, an odd number of digits, and control
    // bytes. They are appended after the good entry, which must still be read.
    out << "zz not hex\nabc\n" << std::string("\x01\x02", 2) << "\n";
  }
  CredentialStore::Reload();
  std::string read;
  ASSERT_TRUE(CredentialStore::Get("game", "pw", read));
  EXPECT_EQ(read, "kept");
}

TEST_F(CredentialStoreTest, AFolderThatCannotBeMadeIsReportedAndTheSecretKeptInMemory) {
  {
    // An empty regular file takes the name, so no folder can be made below it; the brace closes
    // the stream before the store tries.
    std::ofstream blocker(m_Root + "/config");  // a file where the folder should be
  }
  PreferenceStore::SetFilePath(m_Root + "/config/velto/preferences");
  CredentialStore::Reload();
  EXPECT_FALSE(CredentialStore::Set("game", "pw", "secret"));
  ASSERT_EQ(g_CredentialReports.size(), 1u);
  EXPECT_EQ(g_CredentialReports[0].find("secret"), std::string::npos) << "the report names no secret";
  std::string read;
  // Set returned false because the file was not written, yet the value stays readable for this
  // run.
  EXPECT_TRUE(CredentialStore::Get("game", "pw", read));
}

TEST_F(CredentialStoreTest, CallsFromSeveralThreadsKeepEveryEntry) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        const std::string account = "a" + std::to_string(t) + "_" + std::to_string(i);
        // Each thread writes its own accounts, such as a2_7, so none overwrites another's entry.
        // All 100 must be in the file after Reload; one missing there means that a save dropped
        // another thread's change.
        CredentialStore::Set("game", account, account);
        std::string read;
        CredentialStore::Get("game", account, read);
      }
    });
  for (std::thread& thread : threads) thread.join();
  CredentialStore::Reload();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) {
      const std::string account = "a" + std::to_string(t) + "_" + std::to_string(i);
      std::string read;
      EXPECT_TRUE(CredentialStore::Get("game", account, read)) << account;
      EXPECT_EQ(read, account);
    }
}
}  // namespace
