/*
 * Builds, shares and frees the record of which message methods a managed class has.
 * GetOrCreateScriptCache hashes the class key and asks the scripting manager's map; on a miss
 * BuildScriptCache classifies the class, gathers its methods by name and puts each candidate
 * through a signature check, so a rejected method leaves a null slot. The message table and the
 * RPC callback are process-wide and are read during a build, so changes to them reach only records
 * built later. A user of the returned record calls Retain, which enters a new record in the map,
 * and later Release.
 */
#include "Runtime/Scripting/GameScriptCache.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace {

// Lookups and stored hashes both use this seed through HashScriptClassKey; with two different
// seeds a record would not be found again.
constexpr uint32_t kScriptClassKeySeed = 0xD00DD00D;
constexpr int32_t kScriptCacheLogMode = 0x804;
constexpr const char* kScriptCacheLogFile = "Runtime/Scripting/GameScriptCache";

ScriptingMethodPtr CheckOnRenderImageSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* behaviour) {
  ScriptingClassPtr renderTexture = GetCoreScriptingClasses().renderTexture;
  const ScriptingClassPtr expected[] = {renderTexture, renderTexture};
  return CheckMethodParameters(method, klass, expected, 2, behaviour);
}
ScriptingMethodPtr CheckOnSerializeNetworkViewSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                        Object* behaviour) {
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  const ScriptingClassPtr expected[] = {core.bitStream, core.networkMessageInfo};
  // With one parameter only the bit stream class is checked. Other counts are compared with 2, so
  // a method with 0 or 3 parameters is logged and rejected.
  return CheckMethodParameters(method, klass, expected, ScriptingMethod::GetParameterCount(method) == 1 ? 1 : 2,
                               behaviour);
}
ScriptingMethodPtr CheckOnNetworkInstantiateSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                      Object* behaviour) {
  const ScriptingClassPtr expected[] = {GetCoreScriptingClasses().networkMessageInfo};
  return CheckMethodParameters(method, klass, expected, 1, behaviour);
}
ScriptingMethodPtr CheckOnAudioFilterReadSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                                   Object* behaviour) {
  const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
  const ScriptingClassPtr expected[] = {common.floatSingleArray, common.int32};
  return CheckMethodParameters(method, klass, expected, 2, behaviour);
}

// The position of a name is its ScriptMessageSlot value, so the order here must follow that enum.
// "Start" and "Main" appear twice because slots 4 and 5 take only the plain form, while 10 and 11
// also take coroutines. Entries from 21 on are null until RegisterScriptMessage fills them.
struct ScriptMessageTable {
  const char* names[kScriptMessageCount + 1] = {"Update",
                                                "LateUpdate",
                                                "FixedUpdate",
                                                "Awake",
                                                "Start",
                                                "Main",
                                                "OnRenderObject",
                                                "OnEnable",
                                                "OnDisable",
                                                "OnDisableINTERNAL",
                                                "Start",
                                                "Main",
                                                "OnRenderImage",
                                                "OnDrawGizmos",
                                                "OnGUI",
                                                "OnValidate",
                                                "OnSerializeNetworkView",
                                                "OnNetworkInstantiate",
                                                "OnDestroy",
                                                "OnAudioFilterRead",
                                                "OnDidApplyAnimationProperties"};
  ScriptMessageSignatureCheck checks[kScriptMessageCount + 1] = {};
  // Slots without an entry here fall under the general rule in CheckScriptMessage: no parameters,
  // and no coroutine except for Start and Main.
  ScriptMessageTable() {
    checks[kScriptOnRenderImage] = &CheckOnRenderImageSignature;
    checks[kScriptOnSerializeNetworkView] = &CheckOnSerializeNetworkViewSignature;
    checks[kScriptOnNetworkInstantiate] = &CheckOnNetworkInstantiateSignature;
    checks[kScriptOnAudioFilterRead] = &CheckOnAudioFilterReadSignature;
  }
};

ScriptMessageTable& GetScriptMessageTable() {
  // A local static is built on the first call, so RegisterScriptMessage can be used before this
  // file's other globals are initialised.
  static ScriptMessageTable table;
  return table;
}

// While null, the search for RPC methods in BuildScriptCache is skipped.
RPCMethodCallback g_RPCMethodCallback = nullptr;

// Both the behaviour and the manager may be null here; the entry then carries 0 for that instance
// ID.
void LogScriptCacheEntry(const std::string& message, Object* behaviour) {
  const AssemblyManager* manager = FindAssemblyManager();
  EmitLogEntry(message.c_str(), 0, kScriptCacheLogFile, 0, kScriptCacheLogMode,
               behaviour ? behaviour->GetInstanceID() : 0, manager ? manager->GetInstanceID() : 0, 0);
}

ScriptingClassPtr ReturnClass(ScriptingMethodPtr method) {
  return ScriptingType::GetClass(ScriptingMethod::GetReturnType(method));
}

// The index must be below the method's parameter count; both callers check the count first.
ScriptingClassPtr ParameterClass(ScriptingMethodPtr method, int index) {
  return ScriptingType::GetClass(ScriptingMethod::GetParameterType(method, index));
}

// Returns the method to store in the slot, or null to leave it empty. A check in the table
// replaces all the general rules below, including the one on coroutines.
ScriptingMethodPtr CheckScriptMessage(int32_t slot, ScriptingMethodPtr method, ScriptingClassPtr klass,
                                      Object* behaviour) {
  const ScriptMessageTable& table = GetScriptMessageTable();
  if (ScriptMessageSignatureCheck check = table.checks[slot]) return check(method, klass, behaviour);
  const char* className = ScriptingClass::GetName(klass);
  if (ScriptingMethod::GetParameterCount(method) != 0) {
    LogScriptCacheEntry(FormatString("Script error (%s): %s() can not take parameters.", className, table.names[slot]),
                        behaviour);
    return {};
  }
  const ScriptingClassPtr enumerator = GetScriptingManager().GetCommonClasses().iEnumerator;
  if (enumerator && ReturnClass(method) == enumerator) {
    if (slot == kScriptStart || slot == kScriptMain) return method;
    // Rejected without a log entry, because the same method is accepted for the matching coroutine
    // slot: an IEnumerator Start leaves slot 4 null and fills slot 10, while a plain Start fills
    // both.
    if (slot == kScriptStartPlain || slot == kScriptMainPlain) return {};
    LogScriptCacheEntry(FormatString("Script error (%s): %s() can not be a coroutine.", className, table.names[slot]),
                        behaviour);
    return {};
  }
  return method;
}

// Decides whether a script method may receive an engine message. A method without parameters is
// accepted for every message; one with a single parameter has to match the message's parameter
// type by one of the tests below. A rejected method is logged and gives null.
ScriptingMethodPtr CheckEngineMessage(const MessageIdentifier& message, ScriptingMethodPtr method, Object* behaviour) {
  const int count = ScriptingMethod::GetParameterCount(method);
  if (count == 0) return method;
  const char* name = message.messageName;
  if (count >= 2) {
    LogScriptCacheEntry(
        FormatString("Script error: %s\nThe message must have 0 or 1 parameters.\nThe message will be ignored.", name),
        behaviour);
    return {};
  }
  const int32_t w = message.parameterType;
  if (w == kMessageParameterNone) {
    LogScriptCacheEntry(
        FormatString("Script error: %s\nThe message may not have any parameters.\nThe message will be ignored.", name),
        behaviour);
    return {};
  }
  ScriptingClassPtr parameter = ParameterClass(method, 0);
  AssemblyManager& manager = GetScriptingManager();
  if (message.scriptParameterName && parameter == FindEngineScriptingClass(message.scriptParameterName)) return method;
  // The null test stops an unresolved parameter class from matching a systemObject that is null as
  // well.
  if (parameter && parameter == manager.GetCommonClasses().systemObject) return method;
  const int32_t mapped = manager.ClassIDForClass(parameter);
  // From kMessageParameterInt upwards the code must be equal to the ID mapped from the parameter's
  // class; no inheritance is considered in this test.
  if (w >= kMessageParameterInt && mapped == w) return method;
  // Both values are checked against the class ID range first, so special parameter codes and
  // unmapped classes do not reach IsDerivedFrom. The parameter's class is the one that has to
  // derive from the message's class.
  if (w >= 0 && w < kClassIDCount && mapped >= 0 && mapped < kClassIDCount && IsDerivedFrom(mapped, w)) return method;
  // For this code a single parameter of any type is accepted, so the type error below is not
  // logged for it.
  if (w == kMessageParameterControllerHit) return method;
  // The class name is used only for IDs from 1 to kClassIDCount - 1; other codes fall back to the
  // script parameter name, then to an empty string.
  const char* typeName = w > 0 && w < kClassIDCount    ? ClassIDToName(w)
                         : message.scriptParameterName ? message.scriptParameterName
                                                       : "";
  LogScriptCacheEntry(
      FormatString("Script error: %s\nThis message parameter has to be of type: %s\nThe message will be ignored.", name,
                   typeName ? typeName : ""),
      behaviour);
  return {};
}

// The order decides which reason is reported: an abstract class derived from the behaviour base
// gives kScriptTypeAbstract, not kScriptTypeBehaviour. Null has to be handled first, since the
// later tests query the class. A base class that is null in the core set is skipped.
int32_t ClassifyScriptClass(ScriptingClassPtr klass) {
  if (!klass) return kScriptTypeClassNotFound;
  if (ScriptingClass::IsAbstract(klass)) return kScriptTypeAbstract;
  if (ScriptingClass::IsGeneric(klass)) return kScriptTypeGeneric;
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  if (core.gameBehaviour && ScriptingClass::HasParent(klass, core.gameBehaviour)) return kScriptTypeBehaviour;
  if (core.scriptableObject && ScriptingClass::HasParent(klass, core.scriptableObject))
    return kScriptTypeScriptableObject;
  return kScriptTypeNotDerived;
}

GameScriptCache* BuildScriptCache(const std::string& key, ScriptingClassPtr klass, Object* behaviour) {
  GameScriptCache* cache = NewWithLabel<GameScriptCache>(kMemScriptManager);
  cache->scriptClass = klass;
  cache->classNameHash = HashScriptClassKey(key);
  cache->scriptType = ClassifyScriptClass(klass);
  // An unusable class still gets a record with its type and hash, so it can be shared and
  // reported, but methods stays empty and GetMethod returns null for every slot.
  if (!IsUsableScriptType(cache->scriptType)) return cache;

  const int32_t engineMessages = HasMessageClassTable() ? GetMessageClassTable().GetMessageCount() : 0;
  // Every slot starts null. With 40 engine messages there are 68 slots, and engine message 3 is
  // slot 31.
  cache->methods.resize_initialized(size_t(kScriptMessageCount + engineMessages), ScriptingMethodPtr{});

  // A derived class's method hides a base's of the same name; within one class the first wins.
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  ScriptingMethodList all;
  // Collects from the class itself up through its parents, so derived methods come before
  // inherited ones in the list. The walk ends after core.object, or at the last parent if that
  // class is not met.
  for (ScriptingClassPtr k = klass; k; k = ScriptingClass::GetParent(k)) {
    ScriptingClass::GetMethods(k, all);
    if (k == core.object) break;
  }
  std::map<std::string, ScriptingMethodPtr> byName;
  // Walking backwards lets earlier entries overwrite later ones: for Derived.Update, Base.Update,
  // Base.Awake the map ends with Derived.Update and Base.Awake. Static methods are left out, so a
  // static Update in a derived class does not hide an instance one in its base.
  for (size_t i = all.methods.size(); i-- > 0;)
    if (ScriptingMethod::IsInstance(all.methods[i])) byName[ScriptingMethod::GetName(all.methods[i])] = all.methods[i];
  auto find = [&byName](const char* name) {
    auto it = byName.find(name);
    return it == byName.end() ? ScriptingMethodPtr{} : it->second;
  };

  const ScriptMessageTable& table = GetScriptMessageTable();
  for (int32_t slot = 0; slot < kScriptMessageCount; ++slot) {
    if (!table.names[slot]) continue;
    // The lookup is by name alone and yields one method, so if the check rejects it, a base
    // class's method of the same name is not tried instead.
    if (ScriptingMethodPtr method = find(table.names[slot]))
      cache->methods[size_t(slot)] = CheckScriptMessage(slot, method, klass, behaviour);
  }
  for (int32_t m = 0; m < engineMessages; ++m) {
    const MessageIdentifier& message = GetMessageClassTable().GetMessage(m);
    // Skipped messages keep their null slot, so slot kScriptMessageCount + m stays valid for every
    // message index m.
    if (!(message.options & MessageIdentifier::kSendToScripts)) continue;
    if (ScriptingMethodPtr method = find(message.messageName))
      cache->methods[size_t(kScriptMessageCount + m)] = CheckEngineMessage(message, method, behaviour);
  }
  if (g_RPCMethodCallback && core.rpc) {
    // Goes through the full list and not byName, so hidden base methods and overloads are reported
    // too, and the callback can get the same name more than once.
    for (ScriptingMethodPtr method : all.methods)
      if (ScriptingMethod::IsInstance(method) && ScriptingMethod::HasAttribute(method, core.rpc))
        g_RPCMethodCallback(ScriptingMethod::GetName(method));
  }
  cache->isStateMachineBehaviour =
      core.stateMachineBehaviour && ScriptingClass::HasParent(klass, core.stateMachineBehaviour);
  cache->isSharedBetweenAnimators =
      core.sharedBetweenAnimatorsAttribute && ScriptingClass::HasAttribute(klass, core.sharedBetweenAnimatorsAttribute);
  return cache;
}

}  // namespace

// The result is empty for the usable kinds, so an empty string means there is nothing to report.
std::string DescribeScriptTypeError(int32_t type, const char* className) {
  const char* name = className && *className ? className : "Unknown";
  switch (type) {
    case kScriptTypeNotInitialized: return FormatString("The class named '%s' is not yet initialized!", name);
    case kScriptTypeClassNotFound: return "The referenced script on this Behaviour is missing!";
    case kScriptTypeGeneric:
      return FormatString("The class named '%s' is generic. Generic TypeBehaviours are not supported!", name);
    case kScriptTypeAbstract:
      return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeNotDerived:
      return FormatString("The class named '%s' is not derived from GameBehaviour or ScriptableObject!", name);
    default: return std::string();
  }
}

// An index outside 0 to 27 is ignored. The table keeps the name pointer and not a copy, so the
// string must outlive it. A null name makes later builds skip the slot, and a null check brings
// back the general rule.
void RegisterScriptMessage(int32_t index, ScriptMessageSignatureCheck check, const char* name) {
  if (index < 0 || index >= kScriptMessageCount) return;
  ScriptMessageTable& table = GetScriptMessageTable();
  table.names[index] = name;
  table.checks[index] = check;
}

ScriptingMethodPtr CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass,
                                         const ScriptingClassPtr* expected, int count, Object* behaviour) {
  const char* className = ScriptingClass::GetName(klass);
  const char* methodName = ScriptingMethod::GetName(method);
  // The count must match before the loop, which reads one parameter for each expected class.
  if (ScriptingMethod::GetParameterCount(method) != count) {
    LogScriptCacheEntry(
        FormatString(
            "Script error (%s): %s.\nThe function must have exactly %i parameters.\nThe function will be ignored.",
            className, methodName, count),
        behaviour);
    return {};
  }
  const ScriptingClassPtr object = GetScriptingManager().GetCommonClasses().systemObject;
  for (int i = 0; i < count; ++i) {
    ScriptingClassPtr parameter = ParameterClass(method, i);
    // HasParent is asked of the expected class, so a parameter may be declared more general than
    // what is passed, but not more specific. Where the expected class is null, only System.Object
    // is accepted.
    if (parameter && (parameter == object || (expected[i] && ScriptingClass::HasParent(expected[i], parameter))))
      continue;
    std::string names;
    // The first mismatch ends the check with one log entry that lists all expected classes, for
    // example "A and B".
    for (int j = 0; j < count; ++j) {
      if (j) names += " and ";
      names += expected[j] ? ScriptingClass::GetName(expected[j]) : "";
    }
    LogScriptCacheEntry(
        FormatString(
            "Script error(%s): %s.\nThe function parameters have to be of type: %s.\nThe function will be ignored.",
            className, methodName, names.c_str()),
        behaviour);
    return {};
  }
  return method;
}

// Set this before records are built: a class whose record already exists is not searched again.
void SetRPCMethodCallback(RPCMethodCallback callback) { g_RPCMethodCallback = callback; }

GameScriptCache::GameScriptCache() : methods(kMemDynamicArray) {}

void GameScriptCache::Retain() {
  refCount.fetch_add(1, std::memory_order_seq_cst);
  AssemblyManager& manager = GetScriptingManager();
  // An entry already under this hash is left alone, so only the first Retain of a new record adds
  // it to the map.
  if (!manager.FindScriptCache(classNameHash)) manager.RegisterScriptCache(this);
}

// The count starts at 1 for the map's reference. One user makes it 2 and a second 3; as they leave
// it falls to 2 and then 1, at which point the map is told to let go and the count reaches 0.
void GameScriptCache::Release() {
  const int32_t left = refCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
  if (left != 0) {
    // Only the map's reference left: the map lets go too, which frees the cache.
    if (AssemblyManager* manager = FindAssemblyManager()) {
      GameScriptCache* listed = manager->FindScriptCache(classNameHash);
      // Comparing with this keeps a record from dropping another one listed under the same hash.
      // The record may be freed by this call, so no member may be used after it.
      if (listed == this && left <= 1) manager->ReleaseScriptCache(classNameHash);
    }
    return;
  }
  DeleteWithLabel(this, kMemScriptManager);
}

// Builds the text that identifies a class across assemblies. Class Slot nested in Panel, in
// namespace UI of image "Game.dll", gives "Game:UI:Panel+Slot". All null classes share one key and
// therefore one record.
std::string MakeScriptClassKey(ScriptingClassPtr klass) {
  if (!klass) return "ClassNotFound";
  std::string image = ScriptingClass::GetImageName(klass);
  if (const size_t dot = image.rfind('.'); dot != std::string::npos) image.resize(dot);
  std::string name = ScriptingClass::GetName(klass);
  for (ScriptingClassPtr outer = ScriptingClass::GetDeclaringType(klass); outer;
       outer = ScriptingClass::GetDeclaringType(outer))
    name = std::string(ScriptingClass::GetName(outer)) + "+" + name;
  // The namespace is read from the outermost class, because .NET metadata gives a nested type no
  // namespace of its own.
  ScriptingClassPtr outermost = klass;
  while (ScriptingClass::GetDeclaringType(outermost)) outermost = ScriptingClass::GetDeclaringType(outermost);
  return image + ":" + ScriptingClass::GetNamespace(outermost) + ":" + name;
}

uint32_t HashScriptClassKey(const std::string& key) {
  return MurmurHash2A(key.data(), key.size(), kScriptClassKeySeed);
}

// The behaviour matters only on a miss: signature errors are logged once, against the object that
// caused the build, and later users of the record log nothing.
GameScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* behaviour) {
  const std::string key = MakeScriptClassKey(klass);
  if (GameScriptCache* found = GetScriptingManager().FindScriptCache(HashScriptClassKey(key))) return found;
  return BuildScriptCache(key, klass, behaviour);
}
