#pragma once
// The engine's per-user preferences, over the platform preference store.

#include <cstdint>
#include <string>

class PlayerPrefs {
 public:
  /// The stored text of the key; the default when absent or not a text.
  static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
  /// Stores the text under the key.
  static void SetString(const std::string& key, const std::string& value);
  /// The stored integer (or float) of the key; the default when absent or of another type.
  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetInt(const std::string& key, int32_t value);
  static void SetFloat(const std::string& key, float value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  /// Writes what is not on disk yet (the store writes after every change already).
  static bool Save();
};
