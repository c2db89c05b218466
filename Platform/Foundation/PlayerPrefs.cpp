#include "Platform/Foundation/PlayerPrefs.h"

#include "Platform/Foundation/PreferenceStore.h"

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  std::string value;
  return PreferenceStore::GetString(key, value) ? value : defaultValue;
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  PreferenceStore::SetString(key, value);
}
