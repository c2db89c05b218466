/*
 * Typed access to preferences by key, passed straight to PreferenceStore. Every key goes through
 * PlayerPrefsKey first, in reads, writes, HasKey and DeleteKey alike, so all of them agree on the
 * stored name; a new method must do the same.
 */
#include "Platform/Foundation/PlayerPrefs.h"

#include "Platform/Foundation/PlatformStrings.h"
#include "Platform/Foundation/PreferenceStore.h"

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  std::string value;
  // The default is returned only when the store reports no value; a stored empty text comes back
  // as empty.
  return PreferenceStore::GetString(PlayerPrefsKey(key), value) ? value : defaultValue;
}

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue) {
  int32_t value = 0;
  return PreferenceStore::GetInt(PlayerPrefsKey(key), value) ? value : defaultValue;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  float value = 0.0f;
  return PreferenceStore::GetFloat(PlayerPrefsKey(key), value) ? value : defaultValue;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  // A value that is not valid UTF-8 is stored as the empty text.
  PreferenceStore::SetString(PlayerPrefsKey(key), StringToNSString(value));
  // The setters return true in every case; only Save passes on a result from the store.
  return true;
}

bool PlayerPrefs::SetInt(const std::string& key, int32_t value) {
  PreferenceStore::SetInt(PlayerPrefsKey(key), value);
  return true;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value) {
  PreferenceStore::SetFloat(PlayerPrefsKey(key), value);
  return true;
}

bool PlayerPrefs::HasKey(const std::string& key) { return PreferenceStore::HasKey(PlayerPrefsKey(key)); }
void PlayerPrefs::DeleteKey(const std::string& key) { PreferenceStore::DeleteKey(PlayerPrefsKey(key)); }
bool PlayerPrefs::Save() { return PreferenceStore::Synchronize(); }
