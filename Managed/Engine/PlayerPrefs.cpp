// Internal calls of VeltoEngine.PlayerPrefs, over the platform's preference store (which names
// every key with '@' read as '_').
#include "Managed/Engine/PlayerPrefs.h"

#include <string>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

/// Keys and texts as UTF-8 copies; a null string is the empty text.
std::string Text(ManagedString* text) { return text ? ScriptingStringToUTF8(text) : std::string(); }

// The store's bool goes back unchanged here and in the two setters below, so the managed caller
// has to act on false. A null key is not rejected: it addresses the same entry as an empty one.
bool PlayerPrefs_CUSTOM_TrySetInt(ManagedString* key, int32_t value) { return ::PlayerPrefs::SetInt(Text(key), value); }
bool PlayerPrefs_CUSTOM_TrySetFloat(ManagedString* key, float value) {
  return ::PlayerPrefs::SetFloat(Text(key), value);
}
// Null and empty values are stored alike, since Text folds both to empty before the store sees
// them. A later read cannot tell which was set.
bool PlayerPrefs_CUSTOM_TrySetSetString(ManagedString* key, ManagedString* value) {
  return ::PlayerPrefs::SetString(Text(key), Text(value));
}
// The default is passed down and the store picks between it and a saved value. No HasKey test is
// made here.
int32_t PlayerPrefs_CUSTOM_GetInt(ManagedString* key, int32_t defaultValue) {
  return ::PlayerPrefs::GetInt(Text(key), defaultValue);
}
float PlayerPrefs_CUSTOM_GetFloat(ManagedString* key, float defaultValue) {
  return ::PlayerPrefs::GetFloat(Text(key), defaultValue);
}
// A null default reaches the store as empty text, so null is never what the store is asked to fall
// back to. The length is passed along with the data, so it does not rest on a terminator.
ManagedString* PlayerPrefs_CUSTOM_GetString(ManagedString* key, ManagedString* defaultValue) {
  const std::string text = ::PlayerPrefs::GetString(Text(key), Text(defaultValue));
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}
bool PlayerPrefs_CUSTOM_HasKey(ManagedString* key) { return ::PlayerPrefs::HasKey(Text(key)); }
void PlayerPrefs_CUSTOM_DeleteKey(ManagedString* key) { ::PlayerPrefs::DeleteKey(Text(key)); }
// Neither the setters nor DeleteKey call this, so an explicit flush is left to the managed caller.
void PlayerPrefs_CUSTOM_Save() { ::PlayerPrefs::Save(); }

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::TrySetInt", PlayerPrefs_CUSTOM_TrySetInt);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::TrySetFloat", PlayerPrefs_CUSTOM_TrySetFloat);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_CUSTOM_TrySetSetString);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::GetInt", PlayerPrefs_CUSTOM_GetInt);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::GetFloat", PlayerPrefs_CUSTOM_GetFloat);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::GetString", PlayerPrefs_CUSTOM_GetString);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::HasKey", PlayerPrefs_CUSTOM_HasKey);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::DeleteKey", PlayerPrefs_CUSTOM_DeleteKey);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::Save", PlayerPrefs_CUSTOM_Save);
