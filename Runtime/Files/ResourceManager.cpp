/*
 * Looks up assets by path and loads what they depend on. Both lists stay sorted, by path and by
 * instance id, since all lookups are binary searches; reading sorts them once and the Add methods
 * insert in place. PreloadDependencies walks the dependency records twice with the same visitor,
 * which loads through PPtrDereference.
 */
#include "Runtime/Files/ResourceManager.h"

#include <algorithm>
#include <set>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

bool PathLess(const ResourceManager::ContainerEntry& a, const ResourceManager::ContainerEntry& b) {
  return a.first < b.first;
}

bool DependencyLess(const ResourceManager::Dependency& a, const ResourceManager::Dependency& b) {
  return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

/// The class of an object: the live one's, else the one its file records (without loading).
int32_t ClassOfInstanceID(int32_t instanceID) {
  if (Object* live = InstanceIDToObjectIfLive(instanceID)) return live->GetClassID();
  PersistentManager* manager = GetPersistentManager();
  return manager ? manager->GetSerializedClassID(instanceID) : -1;
}

}  // namespace

ResourceManager::ResourceManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
ResourceManager::~ResourceManager() = default;

void ResourceManager::SortAfterRead() {
  // Stable, so entries with equal paths keep their stored order within the range GetPathRange
  // returns.
  std::stable_sort(m_Container.begin(), m_Container.end(), PathLess);
  std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), DependencyLess);
}

ResourceManager::Range ResourceManager::GetPathRange(const char* path) const {
  ContainerEntry key;
  // A null path is looked up as the empty string.
  key.first = ToLowerCopy(path ? path : "").c_str();
  return std::equal_range(m_Container.begin(), m_Container.end(), key, PathLess);
}

// The path must already be lower case: GetPathRange lowers its key, so an entry with capitals
// would not be found. upper_bound places a duplicate after its equals.
void ResourceManager::AddResource(const char* lowerCasePath, Object* object) {
  ContainerEntry entry;
  entry.first = lowerCasePath;
  entry.second = object;
  m_Container.insert(std::upper_bound(m_Container.begin(), m_Container.end(), entry, PathLess), entry);
}

void ResourceManager::AddDependencies(Object* asset, const std::vector<PPtr<Object>>& dependencies) {
  Dependency dependency;
  dependency.m_Object = asset;
  dependency.m_Dependencies = dependencies;
  m_DependentAssets.insert(
      std::upper_bound(m_DependentAssets.begin(), m_DependentAssets.end(), dependency, DependencyLess), dependency);
}

// Depth first, in recorded order, with an explicit stack so that long dependency chains
// cannot exhaust the thread's stack; the visited set ends cycles.
void ResourceManager::VisitDependencies(int32_t instanceID, bool scriptsOnly) {
  std::set<int32_t> visited;
  struct Frame {
    const Dependency* entry;
    size_t next;
  };
  // Frames point into m_DependentAssets, so that list must not change during a walk.
  std::vector<Frame> stack;
  auto enter = [&](int32_t id) {
    if (!visited.insert(id).second) return;
    Dependency key;
    key.m_Object.SetInstanceID(id);
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, DependencyLess);
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != id) {
      visited.erase(id);  // an asset without a record is not marked, as the recursive walk does
      return;
    }
    stack.push_back(Frame{&*found, 0});
  };
  enter(instanceID);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.entry->m_Dependencies.size()) {
      stack.pop_back();
      continue;
    }
    // The index advances before enter, whose push_back can move the frames and leave this
    // reference dangling.
    int32_t dependency = frame.entry->m_Dependencies[frame.next++].GetInstanceID();
    // The filter limits loading only; the walk still descends through other classes. If 1 depends
    // on 2 (no script) and 3 (script), and 2 on script 4, the first walk loads 4, 3 and the second
    // 2, 4, 3.
    if (!scriptsOnly || ClassOfInstanceID(dependency) == kGameScriptClassID) PPtrDereference(dependency);
    enter(dependency);
  }
}

void ResourceManager::PreloadDependencies(int32_t instanceID) {
  VisitDependencies(instanceID, true);
  VisitDependencies(instanceID, false);
}

ResourceManager* GetResourceManager() {
  return dynamic_object_cast<ResourceManager>(GetManagerBySlot(kResourceManagerSlot));
}

void RegisterResourceClasses() {
  AddClassImplementation(MakeClassImplementation<ResourceManager>(nullptr, nullptr, nullptr));
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(ResourceManager)
