/*
 * Holds the current account as five texts in memory and keeps the saved log-in between runs. The
 * identifier and the device identifier lie in PlayerPrefs, the password in the credential store.
 * MoveLegacyPassword carries over a password still found in the preferences, and runs before the
 * stored password is read, written or deleted. LoadFromJson and ReadFromDictionary fill the five
 * texts from a record, turning null into empty text. Logout clears the memory, the preferences and
 * the credential store together.
 */
#include "Game/Services/PlayerAccount.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/JsonUtility.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/Foundation/CredentialStore.h"
#include "Platform/Foundation/RandomUUID.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
// The credential store's service name; the account is the sheet's saved-password key.
constexpr const char* kAccountCredentialService = "velto.game.login";

ManagedString* AccountEmpty() { return MakeManagedString(""); }
ManagedString* AccountKey(const char* key) { return MakeManagedString(key); }
std::string AccountUtf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }
ManagedString* AccountTextOr(ManagedString* text) { return text ? text : AccountEmpty(); }
}  // namespace

void PlayerAccount::Ctor() {
  accountText1 = AccountEmpty();
  accountText2 = AccountEmpty();
  accountText3 = AccountEmpty();
  accountText4 = AccountEmpty();
  accountText5 = AccountEmpty();
}

namespace {
// The saved log-in keys are the player's alone (no server sends them again): a change reaches
// the disk at once, in the store's atomic write, so that a kill after the log-in keeps it.
void StoreAccountKey(const char* name, ManagedString* value) {
  ManagedString* key = AccountKey(name);
  ManagedString* text = AccountTextOr(value);
  // An unchanged value skips the disk write. HasKey is asked as well because an absent key also
  // reads as empty: without it, an empty value would never create the key.
  if (VE::PlayerPrefs::HasKey(key) && ManagedStrings::Equals(VE::PlayerPrefs::GetStringOrEmpty(key), text)) return;
  VE::PlayerPrefs::SetString(key, text);
  VE::PlayerPrefs::Save();
}
}  // namespace

ManagedString* PlayerAccount::GetSavedField1() {
  return VE::PlayerPrefs::GetStringOrEmpty(AccountKey(game_content::preferences::kSavedIdentifier));
}
void PlayerAccount::SetSavedField1(ManagedString* value) {
  StoreAccountKey(game_content::preferences::kSavedIdentifier, value);
}

void PlayerAccount::MoveLegacyPassword() {
  // The flag is set before the work, so the move is tried once and later calls return at once.
  if (s_PasswordMoved) return;
  s_PasswordMoved = true;
  ManagedString* key = AccountKey(game_content::preferences::kSavedPassword);
  if (!VE::PlayerPrefs::HasKey(key)) return;
  // An empty old password has nothing to move, so its key is simply removed. If the credential
  // store refuses the password, the key stays where it is and the text is not lost.
  const std::string legacy = AccountUtf8(VE::PlayerPrefs::GetStringOrEmpty(key));
  // The preference goes only once the credential store holds the password.
  if (legacy.empty() ||
      CredentialStore::Set(kAccountCredentialService, game_content::preferences::kSavedPassword, legacy)) {
    VE::PlayerPrefs::DeleteKey(key);
    VE::PlayerPrefs::Save();
  }
}

// A password that can't be read comes back as empty text, not null, which lets HasSavedLogin take
// its length without a check.
ManagedString* PlayerAccount::GetSavedField2() {
  MoveLegacyPassword();
  std::string secret;
  if (!CredentialStore::Get(kAccountCredentialService, game_content::preferences::kSavedPassword, secret))
    return AccountEmpty();
  return MakeManagedString(secret.c_str());
}

void PlayerAccount::SetSavedField2(ManagedString* value) {
  // The move must come before the write: run later, it would put the old password over the new
  // one.
  MoveLegacyPassword();
  // The warning about the private file is given once, at the first write, and does not stop the
  // password from being stored.
  if (CredentialStore::UsesPrivateFile() && !s_FileWarned) {
    s_FileWarned = true;
    VE::Debug::LogWarning(MakeManagedString(game_content::texts::kCredentialFileWarning));
  }
  const std::string secret = AccountUtf8(value);
  // Null and empty both mean "no password": the entry is deleted instead of being kept with an
  // empty text.
  if (secret.empty())
    CredentialStore::Delete(kAccountCredentialService, game_content::preferences::kSavedPassword);
  else
    CredentialStore::Set(kAccountCredentialService, game_content::preferences::kSavedPassword, secret);
}

ManagedString* PlayerAccount::GetSavedField3() {
  ManagedString* stored = VE::PlayerPrefs::GetStringOrEmpty(AccountKey(game_content::preferences::kSavedDeviceId));
  // An empty value means that nothing is saved and is returned as it is, without a warning or a
  // repair.
  if (stored->GetLength() == 0 || PlatformIsRandomUUIDText(AccountUtf8(stored))) return stored;
  // Only the device's own identifier is ever kept here (a guest's sign-in): anything else is
  // damage, refused with its length (never its text, a credential) and replaced by that
  // identifier, as the sign-in would have kept it.
  std::string warning = game_content::texts::kDeviceIdRefused;
  const size_t at = warning.find("{}");
  // The placeholder takes the length alone: a damaged text of 12 characters puts "12" into the
  // warning.
  if (at != std::string::npos) warning.replace(at, 2, std::to_string(stored->GetLength()));
  VE::Debug::LogWarning(MakeManagedString(warning.c_str()));
  ManagedString* device = VE::SystemInfo::get_deviceUniqueIdentifier();
  // The repaired value is written back, so this read can change the preferences and save them.
  StoreAccountKey(game_content::preferences::kSavedDeviceId, device);
  return AccountTextOr(device);
}
void PlayerAccount::SetSavedField3(ManagedString* value) {
  StoreAccountKey(game_content::preferences::kSavedDeviceId, value);
}

// Both halves are needed: an identifier without a password does not count as a saved log-in.
bool PlayerAccount::HasSavedLogin() { return GetSavedField1()->GetLength() > 0 && GetSavedField2()->GetLength() > 0; }

// This goes through the repairing getter, so a damaged value may be replaced here and then count
// as present.
bool PlayerAccount::HasSavedField3() { return GetSavedField3()->GetLength() > 0; }

// Looks at s_Made directly and gives false when there is no account object, no credential or an
// empty one.
bool PlayerAccount::HasCredential() { return s_Made && s_Made->Credential() && s_Made->Credential()->GetLength() > 0; }

// The constructor's body serves as the reset, so the five texts become empty and not null.
void PlayerAccount::Clear() { Ctor(); }

void PlayerAccount::Logout() {
  GameSingleton<PlayerAccount*>::GetInstance()->Clear();
  MoveLegacyPassword();
  // The password key is in this list although the move has just run: the move leaves it behind
  // when the credential store fails. One Save after the loop covers all the deletions.
  for (const char* key : {game_content::preferences::kSavedIdentifier, game_content::preferences::kSavedPassword,
                          game_content::preferences::kSavedDeviceId, game_content::preferences::kAccountExtraA,
                          game_content::preferences::kAccountExtraB})
    VE::PlayerPrefs::DeleteKey(AccountKey(key));
  VE::PlayerPrefs::Save();
  CredentialStore::Delete(kAccountCredentialService, game_content::preferences::kSavedPassword);
}

void PlayerAccount::LoadFromJson(ManagedString* json, bool includeFifth) {
  PlayerAccountRecord* record = nullptr;
  bool failed = false;
  // Text that the parser rejects with an ArgumentException becomes a flag, so it ends in the same
  // warning as a null record.
  CatchManaged<System::ArgumentException>(
      [&] {
        record = ManagedCast<PlayerAccountRecord>(
            VE::JsonUtility::FromJson(json, RuntimeApi::GetTypeObject(ClassOf<PlayerAccountRecord>())));
      },
      [&](System::ArgumentException*) { failed = true; });
  // The fields are assigned only after this test, so a bad record leaves the account as it was.
  if (failed || !record) {
    // The record holds the account's token: its length is logged, never its text.
    std::string warning = game_content::texts::kAccountRecordWarning;
    const size_t at = warning.find("{}");
    if (at != std::string::npos) warning.replace(at, 2, std::to_string(json ? json->GetLength() : 0));
    VE::Debug::LogWarning(MakeManagedString(warning.c_str()));
    return;
  }
  // A member that the record leaves null becomes empty here, whereas ReadFromDictionary keeps the
  // old text for an absent key.
  accountText1 = AccountTextOr(record->aid);
  accountText2 = AccountTextOr(record->token);
  accountText3 = AccountTextOr(record->device);
  accountText4 = AccountTextOr(record->email);
  // Without includeFifth the fifth text keeps its earlier value; it is not emptied.
  if (includeFifth) accountText5 = AccountTextOr(record->phone);
}

void PlayerAccount::ReadFromDictionary(
    System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>* record) {
  if (!record) return;
  // Pairs a key of the record with the field it fills, so one loop handles all five in the same
  // way.
  struct Member {
    const char* name;
    ManagedString* PlayerAccount::*text;
  };
  static const Member kMembers[] = {
      {game_content::account_record::kAccountText1, &PlayerAccount::accountText1},
      {game_content::account_record::kAccountText2, &PlayerAccount::accountText2},
      {game_content::account_record::kAccountText3, &PlayerAccount::accountText3},
      {game_content::account_record::kAccountText4, &PlayerAccount::accountText4},
      {game_content::account_record::kAccountText5, &PlayerAccount::accountText5},
  };
  for (const Member& member : kMembers) {
    ManagedObject* value = nullptr;
    // An absent key leaves its field alone, so a partial record updates just what it names; a key
    // present with a null value empties the field.
    if (!record->TryGetValue(MakeManagedString(member.name), value)) continue;
    ManagedString* text = value ? ::ObjectToString(value) : nullptr;
    this->*member.text = AccountTextOr(text);
  }
}
}  // namespace Game
