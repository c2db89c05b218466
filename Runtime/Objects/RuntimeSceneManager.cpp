/*
 * Keeps the scene records, each with its root transforms, scene managers and load state, and
 * tracks which scene is active. A load creates the record first and hands it to the installed
 * hooks; popping it from the loading stack marks it loaded and activates it if no scene is active.
 * Unloading empties a scene but leaves its record, which RemoveScene then deletes. Scene managers
 * are held by instance id and looked up on each use, so one that has been destroyed reads as
 * absent.
 */
#include "Runtime/Objects/RuntimeSceneManager.h"

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/UnusedAssetMarker.h"

namespace {

const SceneLoadingHooks* g_LoadingHooks = nullptr;
RuntimeSceneManager* g_SceneManager = nullptr;

StartupCallbackRegistration g_SceneManagerRegistration([](void*) { CreateRuntimeSceneManager(); },
                                                       [](void*) { DestroyRuntimeSceneManager(); });

// For example, "Levels/Cave.unity" gives "Cave".
CoreString SceneNameFromPath(const CoreString& path) { return StripFileExtension(LastPathComponent(path)); }

/// The scene manager of an id when it is live and a level game manager.
GameManager* DereferenceSceneManager(int32_t instanceID) {
  if (instanceID == 0) return nullptr;
  Object* object = LookupObjectByInstanceID(instanceID);
  // The class check is what makes the cast valid; an object of another class answers null like a
  // dead id.
  return object && object->IsDerivedFromClassID(kLevelGameManagerClassID) ? static_cast<GameManager*>(object) : nullptr;
}

}  // namespace

// Stores the pointer, not a copy, so the hooks must outlive their use. With null, loads still
// create a scene record but start no operation.
void SetSceneLoadingHooks(const SceneLoadingHooks* hooks) { g_LoadingHooks = hooks; }

void CreateRuntimeSceneManager() {
  // Both the startup callback and GetRuntimeSceneManager come here, so an existing manager is
  // kept.
  if (!g_SceneManager) g_SceneManager = NewWithLabel<RuntimeSceneManager>(kMemSceneManager);
}

void DestroyRuntimeSceneManager() {
  DeleteWithLabel(g_SceneManager, kMemSceneManager);
  g_SceneManager = nullptr;
}

RuntimeSceneManager* GetRuntimeSceneManagerIfExists() { return g_SceneManager; }
RuntimeSceneManager& GetRuntimeSceneManager() {
  CreateRuntimeSceneManager();
  return *g_SceneManager;
}

// --- RuntimeScene --------------------------------------------------------------------------------

RuntimeScene::RuntimeScene(int32_t handle, const CoreString& path, const CoreString& assetPath,
                           const Hash128& identifier, int32_t buildIndex)
    : m_Handle(handle),
      m_Path(path),
      m_Name(SceneNameFromPath(path)),
      m_AssetPath(assetPath),
      m_Identifier(identifier),
      m_BuildIndex(buildIndex) {}

RuntimeScene::~RuntimeScene() { DetachAllRootTransforms(); }

void RuntimeScene::AddRootTransform(Transform& transform) {
  // A transform already in a root list keeps its list and its scene; to move it, take it out
  // first.
  if (transform.GetRootListNode().IsInList()) return;
  m_Roots.push_back(transform.GetRootListNode());
  transform.SetScene(this);
}

void RuntimeScene::RemoveRootTransform(Transform& transform) { transform.GetRootListNode().RemoveFromList(); }

// A transform that already points at another scene keeps that pointer; only pointers to this scene
// are cleared.
void RuntimeScene::DetachAllRootTransforms() {
  // The record may go away after this; a transform must not keep pointing at it.
  while (ObjectListNode<Transform>* node = m_Roots.PopFront())
    if (node->GetOwner()->GetScene() == this) node->GetOwner()->SetScene(nullptr);
}

void RuntimeScene::DestroyRootGameObjects() {
  // Starts again from the front each time, because destroying one object may unlink other roots
  // and a saved next node could be gone. The root is used after the destruction only if its node
  // is still first, meaning it was not destroyed.
  while (ObjectListNode<Transform>* node = m_Roots.First()) {
    Transform& root = *node->GetOwner();
    if (GameObject* gameObject = root.GetGameObjectPtr()) DestroyObjectChecked(gameObject, 0);
    // A refused destruction (or a root without a game object) must not stall the walk.
    if (m_Roots.First() == node) {
      node->RemoveFromList();
      if (root.GetScene() == this) root.SetScene(nullptr);
    }
  }
}

void RuntimeScene::TakeRootTransformsOf(RuntimeScene& source) {
  // The scene pointers are changed before the splice, while the source list can still be walked.
  // Afterwards the source has no roots left.
  for (Transform* root = source.FirstRoot(); root; root = source.NextRoot(*root)) root->SetScene(this);
  m_Roots.SpliceBack(source.m_Roots);
}

Transform* RuntimeScene::FirstRoot() {
  ObjectListNode<Transform>* node = m_Roots.First();
  return node ? node->GetOwner() : nullptr;
}

Transform* RuntimeScene::NextRoot(Transform& transform) {
  ObjectListNode<Transform>* node = m_Roots.Next(&transform.GetRootListNode());
  return node ? node->GetOwner() : nullptr;
}

void RuntimeScene::RegisterSceneManagers(Object* const* loadedManagers, size_t count) {
  // Only forgets the ids; managers registered earlier are not destroyed here.
  for (int32_t& id : m_SceneManagers) id = 0;
  const ManagerTable& table = GetManagerTable();
  for (int32_t i = 0; i < kSceneManagerCount; ++i) {
    // Entry i of the scene corresponds to global slot kFirstLevelManagerSlot + i.
    // ActivateSceneManagers relies on the same offset.
    const int32_t classID = table.classIDs[kFirstLevelManagerSlot + i];
    for (size_t e = 0; e < count; ++e) {
      Object* manager = loadedManagers[e];
      if (!manager || manager->GetClassID() != classID) continue;
      // The first live manager of a class wins and later ones are reported and skipped. If the
      // recorded id no longer finds an object, the later manager takes the entry.
      if (m_SceneManagers[i] != 0 && LookupObjectByInstanceID(m_SceneManagers[i])) {
        ErrorString(FormatString("Multiple managers are loaded of type: %s", ClassIDToName(classID)));
        continue;
      }
      m_SceneManagers[i] = manager->IsDerivedFromClassID(kLevelGameManagerClassID) ? manager->GetInstanceID() : 0;
    }
  }
  for (int32_t i = 0; i < kSceneManagerCount; ++i) {
    const int32_t classID = table.classIDs[kFirstLevelManagerSlot + i];
    // Fills the entries the loaded data left empty; a class id of -1 marks a slot without a class.
    if (classID == -1 || m_SceneManagers[i] != 0) continue;
    Object* manager = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (!manager) continue;  // a class of the list that this build does not implement
    // Defaults take the place of loaded values, so they must be set before OnLoadComplete, which
    // works from them.
    manager->ResetToDefaults();
    manager->OnLoadComplete(kLoadCompleteAfterCreation);
    manager->SetName(ClassIDToName(classID));
    m_SceneManagers[i] = manager->GetInstanceID();
  }
}

void RuntimeScene::ActivateSceneManagers() {
  // An entry without a live manager is passed over, which leaves whatever the global slot held
  // before.
  for (int32_t i = 0; i < kSceneManagerCount; ++i)
    if (GameManager* manager = DereferenceSceneManager(m_SceneManagers[i]))
      SetManagerInSlot(kFirstLevelManagerSlot + i, manager);
}

void RuntimeScene::DestroySceneManagers() {
  for (int32_t& id : m_SceneManagers) {
    if (GameManager* manager = DereferenceSceneManager(id)) DestroyObjectChecked(manager, 0);
    // Cleared even when the manager was already gone, so a second call finds nothing to destroy.
    id = 0;
  }
}

void RuntimeScene::MarkSceneManagersUsed(UnusedAssetMarker& marker) const {
  for (int32_t id : m_SceneManagers) marker.MarkInstanceID(id);
}

// --- RuntimeSceneManager -------------------------------------------------------------------------

RuntimeSceneManager::RuntimeSceneManager() {
  SetSceneRootLists(this);
  // Scenes hold their managers by id alone, so they are reported as roots when unused assets are
  // marked.
  GetEngineCallbackLists().unusedAssetRoots.Register(&RuntimeSceneManager::MarkSceneManagers);
}

RuntimeSceneManager::~RuntimeSceneManager() {
  GetEngineCallbackLists().unusedAssetRoots.Unregister(&RuntimeSceneManager::MarkSceneManagers);
  // Clears the root lists only if they are still this manager, so another one installed since then
  // is left in place.
  if (GetSceneRootLists() == this) SetSceneRootLists(nullptr);
  for (RuntimeScene* scene : m_Scenes) DeleteScene(scene);
}

RuntimeScene* RuntimeSceneManager::NewScene(const CoreString& path, const CoreString& assetPath,
                                            const Hash128& identifier, int32_t buildIndex) {
  // Handles come from the run-time instance id counter, so a scene handle does not repeat an id
  // that counter gave to an object.
  auto* scene =
      NewWithLabel<RuntimeScene>(kMemSceneManager, GetNextRunTimeInstanceID(), path, assetPath, identifier, buildIndex);
  m_Scenes.push_back(scene);
  return scene;
}

// Leaves m_Scenes alone, so callers can loop over it but must drop the entry themselves.
// Loading-stack entries are set to null, not erased, so that each push still has its pop.
void RuntimeSceneManager::DeleteScene(RuntimeScene* scene) {
  if (m_ActiveScene == scene) m_ActiveScene = nullptr;
  for (RuntimeScene*& loading : m_LoadingStack)
    if (loading == scene) loading = nullptr;
  DeleteWithLabel(scene, kMemSceneManager);
}

RuntimeScene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) {
  for (RuntimeScene* scene : m_Scenes)
    if (scene->GetHandle() == handle) return scene;
  return nullptr;
}

const char* RuntimeSceneManager::GetSceneNameByHandle(int32_t handle) {
  RuntimeScene* scene = GetSceneByHandle(handle);
  return scene ? scene->GetName().c_str() : nullptr;
}

int32_t RuntimeSceneManager::GetSceneBuildIndexByHandle(int32_t handle) {
  RuntimeScene* scene = GetSceneByHandle(handle);
  // Scenes from CreateEmptyScene also have build index -1, so this result does not prove that the
  // handle is unknown.
  return scene ? scene->GetBuildIndex() : -1;
}

AsyncOperation* RuntimeSceneManager::LoadSceneAsync(const CoreString& path, const CoreString& sceneFilePath,
                                                    const CoreString& assetPath, const Hash128& identifier,
                                                    int32_t buildIndex, int32_t mode, bool synchronous,
                                                    RuntimeScene** outScene) {
  // The record exists before the operation does, so the caller gets the scene through outScene
  // even when the result is null.
  RuntimeScene* scene = NewScene(path, assetPath, identifier, buildIndex);
  if (outScene) *outScene = scene;
  if (!g_LoadingHooks) return nullptr;
  return g_LoadingHooks->createLoadSceneOperation(*scene, sceneFilePath, mode, synchronous);
}

RuntimeScene* RuntimeSceneManager::LoadSceneSync(const CoreString& path, const CoreString& sceneFilePath,
                                                 const CoreString& assetPath, const Hash128& identifier,
                                                 int32_t buildIndex, int32_t mode) {
  RuntimeScene* scene = nullptr;
  if (AsyncOperation* operation =
          LoadSceneAsync(path, sceneFilePath, assetPath, identifier, buildIndex, mode, true, &scene)) {
    // Waits for all pending operations, not just this one. A non-null operation implies that the
    // hooks are installed.
    g_LoadingHooks->waitForAllOperations();
    g_LoadingHooks->releaseOperation(operation);
  }
  return scene;
}

void RuntimeSceneManager::PushLoadingScene(RuntimeScene& scene) { m_LoadingStack.push_back(&scene); }

void RuntimeSceneManager::PopLoadingScene() {
  if (m_LoadingStack.empty()) return;
  RuntimeScene* scene = m_LoadingStack.back();
  m_LoadingStack.pop_back();
  // A null entry is a scene deleted while loading; popping it only restores the balance of the
  // stack.
  if (!scene) return;
  // Must come before SetActiveScene, which refuses a scene that is not loaded. A scene that is
  // already active stays active.
  scene->SetLoadState(kSceneLoaded);
  if (!m_ActiveScene) SetActiveScene(*scene);
}

RuntimeScene* RuntimeSceneManager::CreateEmptyScene(const CoreString& path) {
  RuntimeScene* scene = NewScene(path, CoreString(), Hash128(), -1);
  // The managers are created before the scene counts as loaded, so activating it finds them to put
  // in the global slots.
  scene->CreateDefaultSceneManagers();
  scene->SetLoadState(kSceneLoaded);
  return scene;
}

RuntimeScene* RuntimeSceneManager::CreateInitialScene() {
  RuntimeScene* scene = CreateEmptyScene(CoreString());
  SetActiveScene(*scene);
  return scene;
}

bool RuntimeSceneManager::SetActiveScene(RuntimeScene& scene) {
  // False also covers a scene that is already active: nothing changes and no callback runs.
  if (scene.GetLoadState() != kSceneLoaded || m_ActiveScene == &scene) return false;
  RuntimeScene* previous = m_ActiveScene;
  // Set before the managers and the callback, so listeners that ask for the active scene get the
  // new one. The previous scene they receive may be null.
  m_ActiveScene = &scene;
  scene.ActivateSceneManagers();
  GetEngineCallbackLists().activeSceneChanged.Invoke(previous, &scene);
  return true;
}

bool RuntimeSceneManager::UnloadScene(RuntimeScene& scene) {
  if (!GetSceneByHandle(scene.GetHandle())) return false;
  // Already unloaded counts as success, which lets UnloadAndRemoveScene go on to delete the
  // record.
  if (scene.GetLoadState() == kSceneUnloaded) return true;
  if (scene.GetLoadState() == kSceneLoading) return false;
  int32_t loaded = 0;
  // Only loaded scenes count: with one loaded and one still loading, the loaded one cannot be
  // unloaded yet.
  for (RuntimeScene* other : m_Scenes) loaded += other->GetLoadState() == kSceneLoaded ? 1 : 0;
  if (loaded == 1) {
    WarningString(
        FormatString("Unloading the last scene %s(build index: %d), is not supported. Please use "
                     "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                     scene.GetPath().c_str(), scene.GetBuildIndex()));
    return false;
  }
  // The first other loaded scene in list order takes over before anything is destroyed, so its
  // managers reach the global slots before this scene's managers go.
  if (m_ActiveScene == &scene)
    for (RuntimeScene* other : m_Scenes)
      if (other != &scene && other->GetLoadState() == kSceneLoaded) {
        SetActiveScene(*other);
        break;
      }
  // Game objects go first, while the scene's managers still exist. The state changes last, so
  // sceneUnloaded listeners can still find the record by its handle and see it as loaded.
  scene.DestroyRootGameObjects();
  GetEngineCallbackLists().sceneUnloaded.Invoke(scene.GetHandle());
  scene.DestroySceneManagers();
  scene.SetLoadState(kSceneUnloaded);
  return true;
}

bool RuntimeSceneManager::RemoveScene(RuntimeScene& scene) {
  for (size_t i = 0; i < m_Scenes.size(); ++i)
    if (m_Scenes[i] == &scene) {
      // The entry leaves the list before the record is deleted, so the list holds no pointer to
      // freed memory.
      m_Scenes.erase(m_Scenes.begin() + i);
      DeleteScene(&scene);
      return true;
    }
  return false;
}

// Removal runs only after a successful unload. When this returns true the scene has been deleted
// and the reference must not be used again.
bool RuntimeSceneManager::UnloadAndRemoveScene(RuntimeScene& scene) { return UnloadScene(scene) && RemoveScene(scene); }

bool RuntimeSceneManager::MergeScenes(RuntimeScene& source, RuntimeScene& destination) {
  // The roots move before the unload, which would otherwise destroy their game objects along with
  // the source.
  destination.TakeRootTransformsOf(source);
  return UnloadAndRemoveScene(source);
}

void RuntimeSceneManager::RemoveLoadedScenes() {
  // A separate pass first, so every sceneUnloaded listener runs while all the records still exist.
  for (RuntimeScene* scene : m_Scenes)
    if (scene->GetLoadState() == kSceneLoaded) GetEngineCallbackLists().sceneUnloaded.Invoke(scene->GetHandle());
  dynamic_array<RuntimeScene*> kept(kMemDynamicArray);
  for (RuntimeScene* scene : m_Scenes) {
    if (scene->GetLoadState() == kSceneLoaded) {
      scene->DestroySceneManagers();
      // The root objects are detached, not destroyed; they live on without a scene.
      scene->DetachAllRootTransforms();
    }
    // Scenes still loading keep their records and their order, since the loading stack or a
    // running operation may refer to them.
    if (scene->GetLoadState() == kSceneLoading)
      kept.push_back(scene);
    else
      DeleteScene(scene);
  }
  m_Scenes.swap(kept);
  // With no active scene, the next load to finish becomes active in PopLoadingScene.
  m_ActiveScene = nullptr;
}

RuntimeScene* RuntimeSceneManager::GetLastLoadingScene() {
  // Can be null with a non-empty stack too, when the scene on top was deleted while loading.
  return m_LoadingStack.empty() ? nullptr : m_LoadingStack.back();
}

RuntimeScene* RuntimeSceneManager::GetActiveOrLoadingScene() {
  if (m_ActiveScene) return m_ActiveScene;
  return GetLastLoadingScene();
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object) {
  GameObject* gameObject = nullptr;
  if (object.IsDerivedFromClassID(kGameObjectClassID))
    gameObject = static_cast<GameObject*>(&object);
  else if (object.IsDerivedFromClassID(kComponentClassID))
    gameObject = static_cast<Component&>(object).GetGameObjectPtr();
  Transform* transform = gameObject ? gameObject->GetTransform() : nullptr;
  // An object that is neither a game object nor a component, and a component without a game
  // object, have no transform here and get the same warning as a child object.
  if (!transform || transform->GetParent()) {
    WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
    return false;
  }
  m_KeptObjects.push_back(gameObject->GetInstanceID());
  // Off the root list, the object is no longer reached by DestroyRootGameObjects. It is remembered
  // by id, so its later destruction leaves no stale pointer.
  RuntimeScene::RemoveRootTransform(*transform);
  return true;
}

void RuntimeSceneManager::CollectDontDestroyObjects(std::set<int32_t>& out) {
  out.clear();
  for (size_t i = 0; i < m_KeptObjects.size();) {
    Object* object = LookupObjectByInstanceID(m_KeptObjects[i]);
    if (!object) {
      // The last entry fills the gap and i stays put so that it is checked too: with [5, 7, 9] and
      // 5 dead, the list becomes [9, 7] and 9 is next. The order is not kept.
      m_KeptObjects[i] = m_KeptObjects.back();
      m_KeptObjects.pop_back();
      continue;
    }
    // All kept objects share one set, so whatever an earlier one reached is not walked again, and
    // an id kept twice costs nothing more.
    CollectDependencies(*object, out);
    ++i;
  }
}

void RuntimeSceneManager::MarkSceneManagers(UnusedAssetMarker& marker) {
  if (!g_SceneManager) return;
  for (size_t i = 0; i < g_SceneManager->GetSceneCount(); ++i)
    g_SceneManager->GetSceneAt(i)->MarkSceneManagersUsed(marker);
}
