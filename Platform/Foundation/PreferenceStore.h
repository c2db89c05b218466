#pragma once
// The per-user preference store (the stand-in for the device's user defaults): values under
// text keys, each kept with the type code of the object stored ('i' 32-bit and 'q' 64-bit
// integer, 'c' char-sized number such as a boolean, 'f' float, 'd' double, 's' text), in memory
// and in one file, <settings folder>/preferences (see StandardFolders.h). A change is visible at
// once to every reader of the process; the file is written only by Synchronize (the player calls
// it at PlayerPrefs::Save, at pause and at shutdown), atomically (see PreferenceStore.cpp), so a
// crash or a kill leaves either the old or the new contents. A file that cannot be read is kept
// aside as "<file>.unreadable" rather than overwritten. Thread-safe.

#include <cstdint>
#include <string>

class PreferenceStore {
 public:
  /// The stored text of the key; false when absent or holding another type.
  static bool GetString(const std::string& key, std::string& value);
  /// An integer of any width ('i', 'q', 'c'), 64-bit ones cut to their low 32 bits; false for
  /// floats, doubles and texts.
  static bool GetInt(const std::string& key, int32_t& value);
  /// A float or double ('f', 'd'); false for integers and texts.
  static bool GetFloat(const std::string& key, float& value);
  /// The type code of the stored value, '\0' when the key holds nothing.
  static char GetTypeCode(const std::string& key);

  static void SetString(const std::string& key, const std::string& value);
  static void SetInt(const std::string& key, int32_t value);
  static void SetInt64(const std::string& key, int64_t value);
  /// A boolean number object ('c', 0 or 1).
  static void SetBool(const std::string& key, bool value);
  static void SetFloat(const std::string& key, float value);
  static void SetDouble(const std::string& key, double value);

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  /// Writes unsaved changes now; true when the file holds everything. Failures are reported
  /// through FoundationReport, and the changes stay unsaved for the next call.
  static bool Synchronize();
  /// Whether a change has not reached the file yet.
  static bool HasUnsavedChanges();

  /// The file the store reads and writes; empty when no settings folder is known (the store
  /// then lives in memory only).
  static std::string GetFilePath();

  /// Switches to another file (empty: the default one). Unsaved changes are written to the old
  /// file first, then the values in memory are dropped; the new file is read on next use. For
  /// tests and tools.
  static void SetFilePath(const std::string& path);
};
