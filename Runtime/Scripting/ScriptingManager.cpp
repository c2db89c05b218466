#include "Runtime/Scripting/ScriptingManager.h"

#include <algorithm>
#include <cstring>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
using ScriptReference = PPtrByClassID<kGameScriptClassID, kGameScriptPPtrTypeName>;
}  // namespace

AssemblyManager::AssemblyManager(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

AssemblyManager::~AssemblyManager() {
  if (m_InstalledLogHook) SetLogPreprocessHook(nullptr);
  // The map's own references go with it; caches still held by behaviours or scripts live on
  // until their last user lets go.
  std::map<uint32_t, GameScriptCache*> caches;
  caches.swap(m_ScriptCaches);
  for (auto& [hash, cache] : caches)
    if (cache) cache->Release();
}

template <class TransferFunction>
void AssemblyManager::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  // Stored as the array of its elements in ascending instance-id order.
  std::vector<ScriptReference> scripts;
  if constexpr (!TransferFunction::IsReading()) {
    scripts.reserve(m_Scripts.size());
    for (int32_t id : m_Scripts) scripts.emplace_back(id);
  }
  transfer.Transfer(scripts, "m_Scripts");
  if constexpr (!TransferFunction::IsWriting() && !TransferFunction::IsTypeTreeBuild()) {
    // Reading fills the set afresh; a reference remap writes the mapped ids back.
    m_Scripts.clear();
    for (const ScriptReference& script : scripts)
      if (!script.IsNull()) m_Scripts.insert(script.GetInstanceID());
  }
  transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

void AssemblyManager::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  LoadAssemblies();
  ScriptingInvocation catcher;
  catcher.InitByName("VeltoEngine.dll", "VeltoEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
  if (catcher.scriptingMethod) {
    ScriptingExceptionPtr exception = nullptr;
    catcher.Invoke(&exception);
  }
  InitializeCommonClasses();
  RebuildManagedClassTable();
  SetLogPreprocessHook(&ExtractStackTraceForLogEntry);
  m_InstalledLogHook = true;
}

void AssemblyManager::LoadAssemblies() {
  m_Images.resize(m_AssemblyNames.size(), nullptr);
  for (size_t i = 0; i < m_AssemblyNames.size(); ++i) {
    const CoreString& name = m_AssemblyNames[i].text;
    m_Images[i] = nullptr;
    if (name.empty()) continue;
    GetScriptingDomain();
    m_Images[i] = RuntimeApi::OpenAssembly(name.c_str());
  }
  SetScriptingAssemblyImages(m_Images.data(), int(m_Images.size()));
}

int32_t AssemblyManager::IndexOfAssemblyImage(ScriptingImagePtr image) const {
  auto it = std::find(m_Images.begin(), m_Images.end(), image);
  return it == m_Images.end() ? -1 : int32_t(it - m_Images.begin());
}

ScriptingClassPtr AssemblyManager::FindClass(const char* assemblyName, const char* nameSpace,
                                             const char* className) const {
  if (ScriptingClassPtr klass = FindScriptingClass(assemblyName, nameSpace, className)) return klass;
  // A run-time manager has opened no assemblies: the named one is opened for the search.
  ScriptingImagePtr image = assemblyName && *assemblyName ? RuntimeApi::OpenAssembly(assemblyName) : nullptr;
  return image ? FindClassInImage(image, nameSpace, className) : nullptr;
}

void AssemblyManager::InitializeCommonClasses() { InitializeCommonScriptingClasses(m_CommonClasses); }

void AssemblyManager::AddClassIDPair(ScriptingClassPtr klass, int32_t classID) {
  if (klass) m_ClassPairs.emplace_back(klass, classID);
}

void AssemblyManager::RebuildManagedClassTable() {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  FindDerivedClasses(kObjectClassID, ids, false);
  m_ClassPairs.clear();
  ScriptingClassPtr root = FindClass("VeltoEngine.dll", "VeltoEngine", "Object");
  auto exact = [root](int32_t id) -> ScriptingClassPtr {
    const char* name = ClassIDToName(id);
    ScriptingClassPtr klass = name ? FindEngineScriptingClass(name) : nullptr;
    return klass && root && ScriptingClass::HasParent(klass, root) ? klass : nullptr;
  };
  for (int32_t id : ids) {
    ScriptingClassPtr own = exact(id);
    ScriptingClassPtr mapped = own;
    for (int32_t base = id; !mapped && base > 0;) {
      base = GetBaseClassID(base);
      if (base < 0) break;
      mapped = exact(base);
    }
    SetScriptingClassForClassID(id, mapped);
    if (own) AddClassIDPair(own, id);
  }
  AddClassIDPair(FindEngineScriptingClass("Collision"), kScriptingCollisionClassID);
  AddClassIDPair(FindEngineScriptingClass("Collision2D"), kScriptingCollision2DClassID);
  AddClassIDPair(m_CommonClasses.boolean, kScriptingBooleanClassID);
  AddClassIDPair(m_CommonClasses.int32, kScriptingInt32ClassID);
  AddClassIDPair(m_CommonClasses.floatClass, kScriptingSingleClassID);
  std::stable_sort(m_ClassPairs.begin(), m_ClassPairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  m_ClassPairs.erase(std::unique(m_ClassPairs.begin(), m_ClassPairs.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     m_ClassPairs.end());
}

ScriptingClassPtr AssemblyManager::GetClassForClassID(int32_t classID) const {
  return GetScriptingClassForClassID(classID);
}

int32_t AssemblyManager::ClassIDForClass(ScriptingClassPtr klass) const {
  auto it = std::lower_bound(m_ClassPairs.begin(), m_ClassPairs.end(), klass,
                             [](const auto& pair, ScriptingClassPtr k) { return pair.first < k; });
  return it != m_ClassPairs.end() && it->first == klass ? it->second : -1;
}

ScriptingObjectPtr AssemblyManager::NewObjectOfClass(ScriptingClassPtr klass) const {
  return klass ? ScriptingObject::New(klass) : nullptr;
}

GameScriptCache* AssemblyManager::FindScriptCache(uint32_t hash) const {
  auto it = m_ScriptCaches.find(hash);
  return it == m_ScriptCaches.end() ? nullptr : it->second;
}

void AssemblyManager::RegisterScriptCache(GameScriptCache* cache) {
  GameScriptCache*& entry = m_ScriptCaches[cache->classNameHash];
  if (!entry) entry = cache;
}

void AssemblyManager::ReleaseScriptCache(uint32_t hash) {
  auto it = m_ScriptCaches.find(hash);
  if (it == m_ScriptCaches.end() || !it->second || it->second->GetRefCount() > 1) return;
  GameScriptCache* cache = it->second;
  m_ScriptCaches.erase(it);
  cache->Release();
}

void AssemblyManager::RegisterScript(const GameScript& script) { m_Scripts.insert(script.GetInstanceID()); }

template <class Match>
GameScript* AssemblyManager::FindScript(Match match) {
  for (auto it = m_Scripts.begin(); it != m_Scripts.end();) {
    GameScript* script = ToGameScript(LookupObjectByInstanceID(*it));
    if (!script) {
      it = m_Scripts.erase(it);
      continue;
    }
    if (match(*script)) return script;
    ++it;
  }
  return nullptr;
}

GameScript* AssemblyManager::FindScriptForClass(ScriptingClassPtr klass) {
  if (!klass) return nullptr;
  return FindScript([klass](GameScript& script) { return script.GetManagedClass() == klass; });
}

GameScript* AssemblyManager::FindScriptByClassName(const char* className) {
  if (!className) return nullptr;
  return FindScript([className](GameScript& script) { return std::strcmp(script.GetClassName(), className) == 0; });
}

AssemblyManager* FindAssemblyManager() {
  return dynamic_object_cast<AssemblyManager>(FindManagerBySlot(kAssemblyManagerSlot));
}

ScriptingManager& GetScriptingManager() {
  if (AssemblyManager* manager = FindAssemblyManager()) return *manager;
  Object* created = CreateObjectFromClassID(kAssemblyManagerClassID, 0, kMemManager, kCreateObjectDefault);
  created->ResetToDefaults();
  AssemblyManager* manager = static_cast<AssemblyManager*>(created);
  SetManagerInSlot(kAssemblyManagerSlot, manager);
  manager->InitializeCommonClasses();
  manager->RebuildManagedClassTable();
  return *manager;
}

VELTO_INSTANTIATE_TRANSFER(AssemblyManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AssemblyManager)
