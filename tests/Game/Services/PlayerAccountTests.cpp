// PlayerAccount: the account texts, the saved login with its password in the credential store
// (never in the preferences), logout, and the account record's JSON and dictionary forms.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Services/PlayerAccount.h"
#include "Managed/Engine/Application.h"
#include "Platform/Foundation/CredentialStore.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "tests/Game/Services/GameServicesTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {
using namespace game_services_tests;
using Game::PlayerAccount;
namespace prefs = game_content::preferences;
namespace record = game_content::account_record;
namespace VE = VeltoEngine;
// A device identifier as the game makes them.
constexpr const char* kDevice = "6d92078a-8246-4ba4-ae5b-76104861e7dc";

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives the empty
// string, in which no text is ever found, so a check that something is absent needs another one
// proving that the file was there and was read.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The account is a singleton that outlives a test, so SetUp drops the once-a-run state and empties
// the account's texts after the base fixture is ready. Without that, the single warning and the
// single password move checked below would depend on which tests ran earlier in the process.
class PlayerAccountTest : public GameServicesTest {
 protected:
  void SetUp() override {
    GameServicesTest::SetUp();
    PlayerAccount::ForgetRunState();
    Account()->Clear();
  }
  PlayerAccount* Account() { return Game::GameSingleton<PlayerAccount*>::GetInstance(); }
  // Joins the five members by hand with no escaping, so an argument must hold no quote, backslash
  // or control character. The arguments go to the members in order: Json("1", "t", "d", "e", "p")
  // puts "p" in the fifth text.
  std::string Json(const char* a, const char* b, const char* c, const char* d, const char* e) {
    return std::string("{\"") + record::kAccountText1 + "\":\"" + a + "\",\"" + record::kAccountText2 + "\":\"" + b +
           "\",\"" + record::kAccountText3 + "\":\"" + c + "\",\"" + record::kAccountText4 + "\":\"" + d + "\",\"" +
           record::kAccountText5 + "\":\"" + e + "\"}";
  }
  // Puts the five texts in one string, so a single comparison also catches a value that landed in
  // the wrong member. Five empty texts leave just the four separators, "||||".
  std::string AccountTexts() {
    PlayerAccount* a = Account();
    return Text(a->accountText1) + "|" + Text(a->accountText2) + "|" + Text(a->accountText3) + "|" +
           Text(a->accountText4) + "|" + Text(a->accountText5);
  }
};

// A first start: no account exists yet.
class PlayerAccountFirstStart : public GameServicesTest {};

TEST_F(PlayerAccountFirstStart, HasCredentialReadsTheAccountWithoutMakingIt) {
  // Needs a process of its own: in this one another test may already have made the singleton, and
  // the first check would no longer see a start without an account. An account that merely exists
  // is no credential either; the fifth text alone turns the answer to true.
  RunInFreshProcess([] {
    EXPECT_FALSE(PlayerAccount::HasCredential());
    auto* made = Game::GameSingleton<PlayerAccount*>::GetInstance();
    EXPECT_FALSE(PlayerAccount::HasCredential());
    made->accountText5 = S("13800138000");
    EXPECT_TRUE(PlayerAccount::HasCredential());
  });
}

TEST_F(PlayerAccountTest, TheSavedPasswordGoesToThePrivateCredentialFileNeverThePreferences) {
  // Opened before the first save, so the warning that a run logs only once falls inside the
  // capture.
  LogCapture log;
  PlayerAccount::SetSavedField1(S("a.b@example.org"));
  PlayerAccount::SetSavedField2(S("s3cret pass\nword"));
  // The second save of the same value shows that the warning is not repeated. The space and the
  // line break in the password must come back unchanged, both from memory and, further down, from
  // the file.
  PlayerAccount::SetSavedField2(S("s3cret pass\nword"));
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "s3cret pass\nword");
  EXPECT_TRUE(PlayerAccount::HasSavedLogin());
  EXPECT_EQ(log.Count(game_content::texts::kCredentialFileWarning), 1u) << "one warning a run";
  EXPECT_EQ(log.Text().find("s3cret"), std::string::npos) << "the password never reaches the log";

  EXPECT_FALSE(PreferenceStore::HasKey(prefs::kSavedPassword));
  // Writes the store out first, so that the file read next holds the current values. Finding the
  // identifier in it proves the right file was read, which gives the missing password its meaning.
  ASSERT_TRUE(PreferenceStore::Synchronize());
  const std::string preferences = FileText(PreferenceStore::GetFilePath());
  EXPECT_NE(preferences.find("a.b@example.org"), std::string::npos);
  EXPECT_EQ(preferences.find("s3cret"), std::string::npos);

  const std::string file = CredentialStore::GetFilePath();
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
  // The mask drops the file type bits of st_mode and leaves the permissions: 0600 is read and
  // write for the owner and nothing for the group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(FileText(file).find("s3cret"), std::string::npos) << "not even in plain text there";
  // Read again from the file, as a new run does.
  CredentialStore::Reload();
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "s3cret pass\nword");
}

// Goes through all four combinations: neither value, the identifier alone, both, and the password
// alone. The saved device identifier is a separate value and is answered by its own query.
TEST_F(PlayerAccountTest, ALoginNeedsBothTheIdentifierAndThePassword) {
  EXPECT_FALSE(PlayerAccount::HasSavedLogin());
  PlayerAccount::SetSavedField1(S("13800138000"));
  EXPECT_FALSE(PlayerAccount::HasSavedLogin()) << "an identifier without a password";
  PlayerAccount::SetSavedField2(S("pw"));
  EXPECT_TRUE(PlayerAccount::HasSavedLogin());
  // Storing the empty text counts as having no identifier. The password saved above is still
  // there, so this is the case of a password alone.
  PlayerAccount::SetSavedField1(S(""));
  EXPECT_FALSE(PlayerAccount::HasSavedLogin()) << "a password without an identifier";
  EXPECT_FALSE(PlayerAccount::HasSavedField3());
  PlayerAccount::SetSavedField3(S(kDevice));
  EXPECT_TRUE(PlayerAccount::HasSavedField3());
  EXPECT_EQ(Text(PlayerAccount::GetSavedField3()), kDevice);
}

// Only the device's own identifier (a random UUID) is ever kept as the saved device identifier:
// anything else there is damage (once 100,000 characters that ended every Start in the game
// connection's handshake). It is refused with one line of its length, never its text, and the
// device's own identifier is kept in its place.
TEST_F(PlayerAccountTest, ASavedDeviceIdentifierTheGameDoesNotMakeIsReplacedByTheDevicesOwn) {
  // Gives the device a fixed identifier, so the test knows exactly which value must take the place
  // of a bad one. The ASSERT below makes sure the stub is really the one being asked.
  struct DeviceAnswers : DeviceQueries::Answers {
    std::string GetDeviceUniqueIdentifier() override { return "0E5E0E5E-0000-4000-9000-00000000000E"; }
  } answers;
  DeviceQueries::SetAnswers(&answers);
  const std::string device = Text(VE::SystemInfo::get_deviceUniqueIdentifier());
  ASSERT_EQ(device, answers.GetDeviceUniqueIdentifier());
  // The first value is too short and the second far too long. The third has the right length and
  // shape, but its third group starts with 1 where a random (version 4) UUID has a 4, so a check
  // of the length alone would let it through.
  for (const std::string& stored :
       {std::string("device-1"), std::string(100000, 'A'), std::string("6d92078a-8246-1ba4-ae5b-76104861e7dc")}) {
    PreferenceStore::SetString(prefs::kSavedDeviceId, stored);
    LogCapture log;
    // The first read refuses the value and stores the device's own; the second finds that good
    // value and has nothing to report. That is why two reads give exactly one line, for "device-1"
    // one that says 8 characters.
    EXPECT_EQ(Text(PlayerAccount::GetSavedField3()), device) << stored.substr(0, 40);
    EXPECT_EQ(Text(PlayerAccount::GetSavedField3()), device) << stored.substr(0, 40);
    EXPECT_EQ(log.Count("the stored device identifier is not one this game makes (" + std::to_string(stored.size()) +
                        " characters)"),
              1u);
    EXPECT_FALSE(log.Contains(stored)) << "the identifier is a credential";
    std::string kept;
    EXPECT_TRUE(PreferenceStore::GetString(prefs::kSavedDeviceId, kept));
    EXPECT_EQ(kept, device) << "kept in its place";
  }
  // Takes the stub out while it still exists: it is a local of this test, and a later query must
  // not reach it through the old pointer.
  DeviceQueries::SetAnswers(nullptr);
}

// The saved log-in is the player's alone: a kill right after the log-in must find it on disk.
// Each change of a saved key writes the store at once; an unchanged value writes nothing.
TEST_F(PlayerAccountTest, TheSavedLoginKeysReachTheDiskAsTheyChange) {
  // Opens the file again on each call and so goes round the store's memory: it shows what a
  // process killed at that moment would leave behind.
  const auto onDisk = [] {
    std::ifstream file(PreferenceStore::GetFilePath());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  PlayerAccount::SetSavedField1(S("rin@example.org"));
  PlayerAccount::SetSavedField2(S("pw-mail-5"));
  EXPECT_FALSE(PreferenceStore::HasUnsavedChanges()) << "nothing waits for a clean exit";
  // The file keeps one entry a line, as key, tab, value and line break. Searching for the whole
  // line with its end also catches a value that was cut short or has something added.
  EXPECT_NE(onDisk().find(std::string(prefs::kSavedIdentifier) + "\trin@example.org\n"), std::string::npos) << onDisk();
  EXPECT_EQ(onDisk().find("pw-mail-5"), std::string::npos) << "the password stays in the credential store";
  PlayerAccount::SetSavedField3(S(kDevice));
  EXPECT_NE(onDisk().find(std::string(prefs::kSavedDeviceId) + "\t" + kDevice + "\n"), std::string::npos) << onDisk();
  // Leaves a change waiting on purpose. Had the repeated identifier below written the store, this
  // change would have gone out with it and HasUnsavedChanges would be false.
  PreferenceStore::SetString(prefs::kDisplayName, "Rin");
  PlayerAccount::SetSavedField1(S("rin@example.org"));
  EXPECT_TRUE(PreferenceStore::HasUnsavedChanges()) << "the same identifier again writes nothing";
  PlayerAccount::Logout();
  EXPECT_FALSE(PreferenceStore::HasUnsavedChanges());
  EXPECT_EQ(onDisk().find("rin@example.org"), std::string::npos) << "the log-out reaches the disk too: " << onDisk();
  EXPECT_EQ(onDisk().find(kDevice), std::string::npos);
}

TEST_F(PlayerAccountTest, LogoutEmptiesTheTextsAndRemovesTheFiveStoredValues) {
  Account()->LoadFromJson(S(Json("1", "t", "d", "e@x.org", "p")), true);
  PlayerAccount::SetSavedField1(S("e@x.org"));
  PlayerAccount::SetSavedField2(S("pw"));
  PlayerAccount::SetSavedField3(S(kDevice));
  PreferenceStore::SetString(prefs::kAccountExtraA, "a");
  PreferenceStore::SetString(prefs::kAccountExtraB, "b");
  PreferenceStore::SetString(prefs::kDisplayName, "kept");
  PlayerAccount::Logout();
  EXPECT_EQ(AccountTexts(), "||||");
  EXPECT_FALSE(PlayerAccount::HasSavedLogin());
  EXPECT_FALSE(PlayerAccount::HasSavedField3());
  EXPECT_FALSE(PlayerAccount::HasCredential());
  // The password was never under its key here, because the setter puts it in the credential store.
  // Its removal is proved by the reload below: after that an empty text can only mean that the
  // credential file has lost it too.
  for (const char* key : {prefs::kSavedIdentifier, prefs::kSavedPassword, prefs::kSavedDeviceId, prefs::kAccountExtraA,
                          prefs::kAccountExtraB})
    EXPECT_FALSE(PreferenceStore::HasKey(key)) << key;
  EXPECT_TRUE(PreferenceStore::HasKey(prefs::kDisplayName)) << "other values stay";
  CredentialStore::Reload();
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "");
}

TEST_F(PlayerAccountTest, APasswordLeftInThePreferencesMovesOnceToTheCredentialStore) {
  PreferenceStore::SetString(prefs::kSavedPassword, "legacy-pw");
  // The read itself does the move: it finds no password in the credential store, takes the one
  // from the preferences and removes the old key.
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "legacy-pw");
  EXPECT_FALSE(PreferenceStore::HasKey(prefs::kSavedPassword));
  // Once a run: a later value under the old key is not taken.
  PreferenceStore::SetString(prefs::kSavedPassword, "other");
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "legacy-pw");
  CredentialStore::Reload();
  std::string secret;
  // The entry is filed under the service name and the old preference key. Asking the store
  // directly, after a reload, shows that the move reached the file and that "other" did not
  // replace the first value.
  EXPECT_TRUE(CredentialStore::Get("velto.game.login", prefs::kSavedPassword, secret));
  EXPECT_EQ(secret, "legacy-pw");
}

TEST_F(PlayerAccountTest, LoadFromJsonTakesTheFifthTextOnlyWhenAsked) {
  Account()->LoadFromJson(S(Json("1", "t", "d", "e", "five")), true);
  EXPECT_EQ(AccountTexts(), "1|t|d|e|five");
  EXPECT_TRUE(PlayerAccount::HasCredential());
  Account()->LoadFromJson(S(Json("2", "u", "f", "g", "other")), false);
  EXPECT_EQ(AccountTexts(), "2|u|f|g|five") << "includeFifth false keeps the fifth text";
}

TEST_F(PlayerAccountTest, AnUnreadableRecordChangesNothingAndLogsOneWarningWithoutItsText) {
  Account()->LoadFromJson(S(Json("1", "t", "d", "e", "p")), true);
  // The first text breaks off inside a string after one complete member, so a reader that applied
  // members as it went would already have changed the account. Each text gets its own capture,
  // which makes the expected count one line per record.
  for (const char* bad : {"{\"aid\":\"9\",\"token\":\"leak", "not json at all", "[1,2"}) {
    LogCapture log;
    Account()->LoadFromJson(S(bad), true);
    EXPECT_EQ(AccountTexts(), "1|t|d|e|p") << bad;
    EXPECT_EQ(log.Lines().size(), 1u) << bad << ": " << log.Text();
    EXPECT_EQ(log.Text().find("leak"), std::string::npos) << "the record's texts never reach the log";
  }
}

TEST_F(PlayerAccountTest, ReadFromDictionarySetsTheMembersItHolds) {
  Account()->LoadFromJson(S(Json("1", "t", "d", "e", "p")), true);
  auto* map = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
  // Shows the four rules of the merge at once: a boxed number becomes its decimal text, "42"; a
  // key with a null value empties its text; a key that is not in the dictionary leaves its text
  // alone; an unknown key is ignored. A null dictionary changes nothing.
  int64_t id = 42;
  map->Add(S(record::kAccountText1), RuntimeApi::Box(ClassOf<int64_t>(), &id));
  map->Add(S(record::kAccountText4), nullptr);
  map->Add(S("unrelated"), S("x"));
  Account()->ReadFromDictionary(map);
  EXPECT_EQ(AccountTexts(), "42|t|d||p");
  Account()->ReadFromDictionary(nullptr);
  EXPECT_EQ(AccountTexts(), "42|t|d||p");
}
}  // namespace
