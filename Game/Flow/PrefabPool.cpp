/*
 * Reuses game objects instead of instantiating a new one for each request. A table maps a name or
 * path to an entry holding a prefab and its inactive objects; the spawning methods find or create
 * the entry and end in Take, and Release puts an object back. Release finds the entry by the
 * object's name, so that name must stay unchanged while the object is in use. The remaining
 * methods look up or destroy children directly, without going through the pool.
 */
#include "Game/Flow/PrefabPool.h"

#include "Game/Content/GameContent.h"

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
using Pools = System::Collections::Generic::Dictionary<ManagedString*, PrefabPoolEntry*>;

void RequirePresent(VE::Object* object, const char* what) {
  if (!VE::Object::OperatorNotEqual(object, nullptr)) RuntimeApi::RaiseArgumentNullException(what);
}
}  // namespace

static Pools* PoolTable() {
  if (!PrefabPool::s_Pools) PrefabPool::s_Pools = RuntimeApi::New<Pools>();
  return PrefabPool::s_Pools;
}

// A null key finds nothing and is kept away from the dictionary.
PrefabPoolEntry* PrefabPool::FindEntry(ManagedString* key) {
  PrefabPoolEntry* entry = nullptr;
  return key && PoolTable()->TryGetValue(key, entry) ? entry : nullptr;
}

VE::GameObject* PrefabPool::SpawnByPath(ManagedString* path, VE::Transform* parent, float x, float y, float z) {
  if (!path) RuntimeApi::RaiseArgumentNullException("path");
  PrefabPoolEntry* entry = FindEntry(path);
  if (!entry) {
    // The prefab is checked before the entry is made, so a wrong path raises and leaves nothing in
    // the table.
    auto* prefab = VE::Resources::LoadGeneric<VE::GameObject>(path);
    if (!VE::Object::OperatorNotEqual(prefab, nullptr))
      RuntimeApi::RaiseArgumentException("path", ("no prefab at " + RuntimeApi::StringToUTF8(path)).c_str());
    entry = RuntimeApi::New<PrefabPoolEntry>(prefab, path);
    PoolTable()->set_Item(path, entry);
  }
  return Take(entry, parent, VE::Vector3{x, y, z});
}

VE::GameObject* PrefabPool::Spawn(VE::GameObject* prefab, VE::Transform* parent, VE::Vector3 position) {
  RequirePresent(prefab, "prefab");
  // The name alone is the key: of two prefabs with the same name, the first one spawned supplies
  // the copies for both.
  ManagedString* key = prefab->get_name();
  PrefabPoolEntry* entry = FindEntry(key);
  if (!entry) {
    entry = RuntimeApi::New<PrefabPoolEntry>(prefab, key);
    PoolTable()->set_Item(key, entry);
  }
  return Take(entry, parent, position);
}

VE::GameObject* PrefabPool::SpawnByName(ManagedString* name, VE::Transform* parent, VE::Vector3 position) {
  if (!name) RuntimeApi::RaiseArgumentNullException("name");
  if (PrefabPoolEntry* entry = FindEntry(name)) return Take(entry, parent, position);
  // The prefabs folder is tried first, then the name as a full path. Either way the entry is
  // stored under the name as given, so the next call finds it without loading.
  auto* prefab = VE::Resources::LoadGeneric<VE::GameObject>(
      ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs), name));
  if (!VE::Object::OperatorNotEqual(prefab, nullptr))
    return SpawnByPath(name, parent, position.x, position.y, position.z);
  auto* entry = RuntimeApi::New<PrefabPoolEntry>(prefab, name);
  PoolTable()->set_Item(name, entry);
  return Take(entry, parent, position);
}

VE::GameObject* PrefabPool::Take(PrefabPoolEntry* entry, VE::Transform* parent, VE::Vector3 position) {
  if (!entry) RuntimeApi::RaiseArgumentNullException("entry");
  VE::GameObject* object = nullptr;
  const int32_t count = entry->inactive->get_Count();
  if (count > 0) {
    // Taking from the end spares the list from shifting its other items.
    object = entry->inactive->get_Item(count - 1);
    entry->inactive->RemoveAt(count - 1);
  } else {
    object = VE::Object::InstantiateGeneric(entry->prefab);
    object->set_name(entry->name);  // no clone suffix: the name is the key
  }
  // Activation comes last, so a pooled object is enabled only once it has its new parent and
  // position.
  object->get_transform()->SetParent(parent, false);
  object->get_transform()->set_localPosition(position);
  object->SetActive(true);
  return object;
}

// An object of an unknown name starts an entry with itself as the prefab, so later spawns of that
// name can copy it.
void PrefabPool::Release(VE::GameObject* gameObject) {
  RequirePresent(gameObject, "gameObject");
  ManagedString* key = gameObject->get_name();
  PrefabPoolEntry* entry = FindEntry(key);
  if (!entry) {
    entry = RuntimeApi::New<PrefabPoolEntry>(gameObject, key);
    PoolTable()->set_Item(key, entry);
  }
  // A second release of the same object is ignored; listed twice, it would be handed to two users.
  if (entry->inactive->Contains(gameObject)) return;
  gameObject->SetActive(false);
  entry->inactive->Add(gameObject);
}

void PrefabPool::ReleaseChildren(VE::GameObject* parent) {
  RequirePresent(parent, "parent");
  VE::Transform* transform = parent->get_transform();
  // Release does not move the child to another parent, so the child count holds and counting
  // upwards skips none.
  for (int32_t i = 0; i < transform->get_childCount(); ++i) Release(transform->GetChild(i)->get_gameObject());
}

// Forgets the pooled objects without destroying them.
void PrefabPool::Clear() {
  PoolTable()->ForEach([](ManagedString*, PrefabPoolEntry* entry) { entry->inactive->Clear(); });
  PoolTable()->Clear();
}

void PrefabPool::DestroyChildren(VE::GameObject* parent, System::Collections::Generic::HashSet<VE::GameObject*>* keep) {
  RequirePresent(parent, "parent");
  if (!keep) RuntimeApi::RaiseArgumentNullException("keep");
  VE::Transform* transform = parent->get_transform();
  // Destruction is immediate and shifts later children down, so the walk runs backwards. With A,
  // B, C and B kept, C goes at index 2 and A at index 0.
  for (int32_t i = transform->get_childCount() - 1; i >= 0; --i) {
    VE::GameObject* child = transform->GetChild(i)->get_gameObject();
    if (!keep->Contains(child)) VE::Object::DestroyImmediateKeepAssets(child);
  }
}

void PrefabPool::TrimChildren(VE::GameObject* parent, int32_t count) {
  RequirePresent(parent, "parent");
  VE::Transform* transform = parent->get_transform();
  // Removes from the end: five children with a count of 3 lose index 4, then 3. The second test
  // ends the loop at zero when count is negative.
  while (transform->get_childCount() > count && transform->get_childCount() > 0)
    VE::Object::DestroyImmediateKeepAssets(transform->GetChild(transform->get_childCount() - 1)->get_gameObject());
}

VE::GameObject* PrefabPool::GetChildObject(VE::GameObject* parent, int32_t index) {
  RequirePresent(parent, "parent");
  return parent->get_transform()->GetChild(index)->get_gameObject();
}

VE::GameObject* PrefabPool::FindChildByName(VE::GameObject* parent, ManagedString* name) {
  RequirePresent(parent, "parent");
  VE::Transform* transform = parent->get_transform();
  for (int32_t i = 0; i < transform->get_childCount(); ++i) {
    VE::GameObject* child = transform->GetChild(i)->get_gameObject();
    if (ManagedStrings::Equals(child->get_name(), name)) return child;
  }
  return nullptr;
}
}  // namespace Game
