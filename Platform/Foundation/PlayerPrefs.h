#pragma once
// The engine's per-user preferences, over the platform preference store.

#include <string>

class PlayerPrefs {
 public:
  /// The stored text of the key; the default when absent or not a text.
  static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
  /// Stores the text under the key.
  static void SetString(const std::string& key, const std::string& value);
};
