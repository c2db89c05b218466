#pragma once
// The resources built into the player's default resource file ("Library/velto default
// resources": shaders, the default font, primitive meshes, the default sprite material, the
// immediate-mode GUI skin and its pictures) under fixed local ids, handed out by (class id,
// name) and loaded on first use. Main thread.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"

class Object;

struct BuiltinResourceEntry {
  const char* name = "";
  int32_t classID = 0;
  int64_t localID = 0;
  int32_t instanceID = 0;
};

class BuiltinResourceTable {
 public:
  BuiltinResourceTable();
  /// Gives every listed resource its instance id in the resource file, without loading.
  void Initialize();
  /// The object of (class id, name), loaded on first use; null when it is missing or of
  /// another class, logged once per name (and a missing resource file once, by its path; an
  /// unreadable one is named by the load that failed).
  Object* GetResource(int32_t classID, const char* name);
  /// The entry's instance id, 0 when absent (the key includes the class id).
  int32_t GetResourceInstanceID(int32_t classID, const char* name) const;
  /// Destroys every builtin resource that is live and empties the table.
  void DestroyLoadedResources();
  const std::vector<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }

 private:
  void ReportUnloadable(const char* name);

  std::vector<BuiltinResourceEntry> m_Entries;
  CoreString m_ResourceFilePath;
  bool m_AllNamesAllowed = false;
  /// What was already said: the names, and the file itself.
  std::set<std::string> m_ReportedNames;
  bool m_ReportedFile = false;
};

/// The table (made by a start-up callback; null before and after).
BuiltinResourceTable* GetBuiltinResourceTable();
/// Fills the table; called by the engine's graphics initialisation.
void InitializeBuiltinResourceTable();
bool IsBuiltinResourceTableInitialized();
