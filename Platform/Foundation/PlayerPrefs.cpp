#include "Platform/Foundation/PlayerPrefs.h"

#include "Platform/Foundation/PreferenceStore.h"

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  std::string value;
  return PreferenceStore::GetString(key, value) ? value : defaultValue;
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  PreferenceStore::SetString(key, value);
}

int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue) {
  int32_t value = 0;
  return PreferenceStore::GetInt(key, value) ? value : defaultValue;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  float value = 0.0f;
  return PreferenceStore::GetFloat(key, value) ? value : defaultValue;
}

void PlayerPrefs::SetInt(const std::string& key, int32_t value) { PreferenceStore::SetInt(key, value); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { PreferenceStore::SetFloat(key, value); }
bool PlayerPrefs::HasKey(const std::string& key) { return PreferenceStore::HasKey(key); }
void PlayerPrefs::DeleteKey(const std::string& key) { PreferenceStore::DeleteKey(key); }
bool PlayerPrefs::Save() { return PreferenceStore::Synchronize(); }
