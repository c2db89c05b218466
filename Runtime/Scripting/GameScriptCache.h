#pragma once
// The shared per-class record of a script class: its kind (behaviour, scriptable object or why
// it cannot be used) and its message methods by fixed slot, checked once when the record is
// built. Behaviours and script assets of one class share one record through the scripting
// manager's map; per-frame calls read a slot, never a name.

#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

/// The fixed script-message slots; engine message m is slot kScriptMessageCount + m.
enum ScriptMessageSlot : int32_t {
  kScriptUpdate = 0,
  kScriptLateUpdate = 1,
  kScriptFixedUpdate = 2,
  kScriptAwake = 3,
  kScriptStartPlain = 4,
  kScriptMainPlain = 5,
  kScriptOnRenderObject = 6,
  kScriptOnEnable = 7,
  kScriptOnDisable = 8,
  kScriptOnDisableInternal = 9,
  kScriptStart = 10,
  kScriptMain = 11,
  kScriptOnRenderImage = 12,
  kScriptOnDrawGizmos = 13,
  kScriptOnGUI = 14,
  kScriptOnValidate = 15,
  kScriptOnSerializeNetworkView = 16,
  kScriptOnNetworkInstantiate = 17,
  kScriptOnDestroy = 18,
  kScriptOnAudioFilterRead = 19,
  kScriptOnDidApplyAnimationProperties = 20,
  kScriptMessageCount = 28,
};

/// Script kinds: 0 and 1 are usable.
enum ScriptType : int32_t {
  kScriptTypeNotInitialized = -1,
  kScriptTypeNotDerived = -2,
  kScriptTypeAbstract = -4,
  kScriptTypeGeneric = -6,
  kScriptTypeClassNotFound = -7,
  kScriptTypeBehaviour = 0,
  kScriptTypeScriptableObject = 1,
};

inline bool IsUsableScriptType(int32_t type) {
  return type == kScriptTypeBehaviour || type == kScriptTypeScriptableObject;
}
/// The report of an unusable kind with the class name ("Unknown" when empty); "" otherwise.
std::string DescribeScriptTypeError(int32_t type, const char* className);

/// Keeps or rejects the method found for a slot: the method to keep, or null.
using ScriptMessageSignatureCheck = ScriptingMethodPtr (*)(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                           Object* behaviour);
/// Writes one name slot of the process-wide message table (slots 21-27 belong to animation).
void RegisterScriptMessage(int32_t index, ScriptMessageSignatureCheck check, const char* name);
/// Checks a method's parameters against the expected classes (a parameter may be declared as a
/// base of the expected class, or System.Object); a mismatch is logged and rejected.
ScriptingMethodPtr CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                         const ScriptingClassPtr* expected, int count, Object* behaviour);
/// The legacy-networking registrar, handed each RPC method's name while a record is built.
using RPCMethodCallback = void (*)(const char* methodName);
void SetRPCMethodCallback(RPCMethodCallback callback);

struct GameScriptCache {
  std::atomic<int32_t> refCount{1};
  ScriptingClassPtr scriptClass = nullptr;
  /// 28 script-message slots, then one per registered engine message; null where none.
  dynamic_array<ScriptingMethodPtr> methods;
  int32_t scriptType = kScriptTypeNotInitialized;
  uint32_t classNameHash = 0;
  bool isStateMachineBehaviour = false;
  bool isSharedBetweenAnimators = false;

  GameScriptCache();
  /// Adds a reference and records the cache in the manager's map when its hash has no entry.
  void Retain();
  /// Drops a reference; the map's own reference goes with the last user's, freeing the cache.
  void Release();
  int32_t GetRefCount() const { return refCount.load(); }
  ScriptingMethodPtr GetMethod(int32_t slot) const {
    return uint32_t(slot) < uint32_t(methods.size()) ? methods[size_t(slot)] : ScriptingMethodPtr{};
  }
};

/// "image:namespace:name" (nested classes joined with '+'), "ClassNotFound" for null.
std::string MakeScriptClassKey(ScriptingClassPtr klass);
/// MurmurHash2A of the key with the cache seed.
uint32_t HashScriptClassKey(const std::string& key);
/// The map's cache of the class (no new reference), else a new one not yet in the map
/// (reference count 1). The behaviour is the object of the build's log entries (may be null).
GameScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* behaviour);
