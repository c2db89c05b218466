#pragma once
// The per-user preference store (the stand-in for the device's user defaults): typed values
// (text, 32-bit integer, float) under text keys, kept in memory and in one file,
// <settings folder>/preferences (see StandardFolders.h). The file is read on first use and
// rewritten atomically (a temporary file renamed over it) after every change, so a crash
// leaves either the old or the new contents. A file that cannot be read is kept aside as
// "<file>.unreadable" rather than overwritten. Thread-safe.

#include <cstdint>
#include <string>

class PreferenceStore {
 public:
  /// The stored text of the key; false when absent or holding another type.
  static bool GetString(const std::string& key, std::string& value);
  static bool GetInt(const std::string& key, int32_t& value);
  static bool GetFloat(const std::string& key, float& value);

  static void SetString(const std::string& key, const std::string& value);
  static void SetInt(const std::string& key, int32_t value);
  static void SetFloat(const std::string& key, float value);

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  /// Writes unsaved changes now (normally already done after each change); true when the
  /// file holds everything. Failures are reported through FoundationReport.
  static bool Synchronize();

  /// The file the store reads and writes; empty when no settings folder is known (the store
  /// then lives in memory only).
  static std::string GetFilePath();

  /// Switches to another file (empty: the default one). The values in memory are dropped;
  /// the new file is read on next use. For tests and tools.
  static void SetFilePath(const std::string& path);
};
