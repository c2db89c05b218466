#pragma once
// The engine's per-user preferences, over the platform preference store. Every operation names
// its key through PlayerPrefsKey ('@' reads as '_'). The getters follow the stored object's
// type code: GetInt takes any integer (a 64-bit one cut to 32 bits, a boolean as 0 or 1),
// GetFloat only floats and doubles, GetString only texts; anything else, or nothing, gives the
// caller's default. Values reach the file at Save (the player saves at pause and at shutdown
// too), not at every change.

#include <cstdint>
#include <string>

class PlayerPrefs {
 public:
  static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  /// Store the value (a text as the platform's text: invalid UTF-8 is stored as ""); true.
  static bool SetString(const std::string& key, const std::string& value);
  static bool SetInt(const std::string& key, int32_t value);
  static bool SetFloat(const std::string& key, float value);
  /// True when any value is stored under the key (an empty text too).
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  /// Writes the unsaved changes to storage; false when the file could not be written.
  static bool Save();
};
