#pragma once
// The scenes that exist at run time: the list of scene records, the active scene, the stack of
// scenes whose activation is under way and the objects kept across scene changes. A scene
// record owns the list of its root transforms and the instance ids of its four scene managers,
// which occupy manager slots 23 to 26 while the scene is active.
//
// Loading itself is an operation of the preload manager (Runtime/Files/LoadSceneOperation.h);
// it reaches this library through SceneLoadingHooks, which the loading side installs. Main
// thread only; the loading thread reads nothing here but a record's asset path.

#include <cstdint>
#include <set>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/SceneRootLists.h"

class AsyncOperation;
class Object;
class Transform;
class UnusedAssetMarker;

enum SceneLoadState : int32_t {
  kSceneUnloaded = 0,
  kSceneLoading = 1,
  kSceneLoaded = 2,
};

/// Load modes of a scene load.
enum SceneLoadMode : int32_t {
  kSceneLoadSingle = 0,
  kSceneLoadAdditive = 1,
  kSceneLoadFirstScene = 2,
  kSceneLoadNoActivation = 3,
  kSceneLoadAdditiveNoManagers = 5,
};

class RuntimeScene {
 public:
  static constexpr int32_t kSceneManagerCount = 4;

  RuntimeScene(int32_t handle, const CoreString& path, const CoreString& assetPath, const Hash128& identifier,
               int32_t buildIndex);
  ~RuntimeScene();
  RuntimeScene(const RuntimeScene&) = delete;
  RuntimeScene& operator=(const RuntimeScene&) = delete;

  int32_t GetHandle() const { return m_Handle; }
  const CoreString& GetPath() const { return m_Path; }
  /// The path's last component without its extension.
  const CoreString& GetName() const { return m_Name; }
  const CoreString& GetAssetPath() const { return m_AssetPath; }
  const Hash128& GetIdentifier() const { return m_Identifier; }
  int32_t GetBuildIndex() const { return m_BuildIndex; }
  SceneLoadState GetLoadState() const { return m_LoadState; }
  void SetLoadState(SceneLoadState state) { m_LoadState = state; }

  // --- root transforms ---------------------------------------------------------------------------
  /// Appends the transform when it is in no list and records this scene as its scene.
  void AddRootTransform(Transform& transform);
  /// Unlinks the transform when it is in a list (its scene stays recorded).
  static void RemoveRootTransform(Transform& transform);
  /// Unlinks every root; they no longer name this scene.
  void DetachAllRootTransforms();
  /// Destroys the game object of the first root until none is left.
  void DestroyRootGameObjects();
  /// Moves every root of `source` to the end of this list.
  void TakeRootTransformsOf(RuntimeScene& source);
  size_t GetRootCount() const { return m_Roots.size(); }
  /// The first root, or null; with NextRoot a walk in list order.
  Transform* FirstRoot();
  Transform* NextRoot(Transform& transform);

  // --- scene managers ----------------------------------------------------------------------------
  /// Takes the scene's managers from the loaded game managers (the awake queue's manager
  /// bucket) and creates a default one for every slot of a class of this build left without.
  void RegisterSceneManagers(Object* const* loadedManagers, size_t count);
  void CreateDefaultSceneManagers() { RegisterSceneManagers(nullptr, 0); }
  /// Puts the live managers into slots 23 to 26 (slots of missing ones are left as they are).
  void ActivateSceneManagers();
  void DestroySceneManagers();
  void MarkSceneManagersUsed(UnusedAssetMarker& marker) const;
  int32_t GetSceneManagerID(int32_t index) const { return m_SceneManagers[index]; }

 private:
  int32_t m_Handle;
  CoreString m_Path;
  CoreString m_Name;
  CoreString m_AssetPath;
  Hash128 m_Identifier;
  int32_t m_BuildIndex;
  SceneLoadState m_LoadState = kSceneUnloaded;
  int32_t m_SceneManagers[kSceneManagerCount] = {0, 0, 0, 0};
  ObjectList<Transform> m_Roots;
};

/// What the runtime scene manager asks of the loading side; installed by it.
struct SceneLoadingHooks {
  /// Creates and queues the scene's load operation, with one reference for the caller.
  AsyncOperation* (*createLoadSceneOperation)(RuntimeScene& scene, const CoreString& sceneFilePath, int32_t mode,
                                              bool synchronous);
  void (*waitForAllOperations)();
  void (*releaseOperation)(AsyncOperation* operation);
};
void SetSceneLoadingHooks(const SceneLoadingHooks* hooks);

class RuntimeSceneManager : public ISceneRootLists {
 public:
  /// Installs itself as the scene root lists and registers its marking of scene managers.
  RuntimeSceneManager();
  ~RuntimeSceneManager() override;

  virtual RuntimeScene* GetSceneByHandle(int32_t handle);
  /// Moves every root of source into destination, then unloads and removes source.
  virtual bool MergeScenes(RuntimeScene& source, RuntimeScene& destination);

  // --- loading -----------------------------------------------------------------------------------
  /// Creates and appends the record, then queues its load; null without the loading side.
  AsyncOperation* LoadSceneAsync(const CoreString& path, const CoreString& sceneFilePath, const CoreString& assetPath,
                                 const Hash128& identifier, int32_t buildIndex, int32_t mode, bool synchronous,
                                 RuntimeScene** outScene);
  /// The same, synchronous: waits for every operation before returning the record.
  RuntimeScene* LoadSceneSync(const CoreString& path, const CoreString& sceneFilePath, const CoreString& assetPath,
                              const Hash128& identifier, int32_t buildIndex, int32_t mode);
  void PushLoadingScene(RuntimeScene& scene);
  /// The last loading scene becomes loaded, and active when nothing is.
  void PopLoadingScene();
  /// The empty first active scene, with default managers.
  RuntimeScene* CreateInitialScene();
  RuntimeScene* CreateEmptyScene(const CoreString& path);

  // --- queries -----------------------------------------------------------------------------------
  RuntimeScene* GetActiveScene() const { return m_ActiveScene; }
  size_t GetSceneCount() const { return m_Scenes.size(); }
  RuntimeScene* GetSceneAt(size_t index) const { return index < m_Scenes.size() ? m_Scenes[index] : nullptr; }
  const dynamic_array<RuntimeScene*>& GetLoadingStack() const { return m_LoadingStack; }
  /// The scene's name, or null for an unknown handle.
  const char* GetSceneNameByHandle(int32_t handle);
  /// The build index, or -1 for an unknown handle.
  int32_t GetSceneBuildIndexByHandle(int32_t handle);

  // --- activation and unloading ------------------------------------------------------------------
  /// Only a loaded scene that is not active yet: it becomes active, its managers take their
  /// slots and the active-scene callbacks run.
  bool SetActiveScene(RuntimeScene& scene);
  bool UnloadScene(RuntimeScene& scene);
  /// Destroys the record when it is in the list.
  bool RemoveScene(RuntimeScene& scene);
  bool UnloadAndRemoveScene(RuntimeScene& scene);
  /// After a single-mode load destroyed the scenes' objects: only scenes still loading stay.
  void RemoveLoadedScenes();

  // --- surviving scene changes -------------------------------------------------------------------
  /// Keeps a root game object (or a root game object's component) across scene changes.
  bool DontDestroyOnLoad(Object& object);
  /// The kept objects and everything they reference; forgets kept ids that died.
  void CollectDontDestroyObjects(std::set<int32_t>& out);
  void ClearDontDestroyObjects() { m_KeptObjects.clear(); }
  const dynamic_array<int32_t>& GetKeptObjects() const { return m_KeptObjects; }

  /// The unused-asset roots callback: every scene's managers are reachable.
  static void MarkSceneManagers(UnusedAssetMarker& marker);

  // ISceneRootLists
  RuntimeScene* GetLastLoadingScene() override;
  RuntimeScene* GetActiveOrLoadingScene() override;
  void AddRootTransform(RuntimeScene& scene, Transform& transform) override { scene.AddRootTransform(transform); }
  void RemoveRootTransform(Transform& transform) override { RuntimeScene::RemoveRootTransform(transform); }

 private:
  RuntimeScene* NewScene(const CoreString& path, const CoreString& assetPath, const Hash128& identifier,
                         int32_t buildIndex);
  void DeleteScene(RuntimeScene* scene);

  dynamic_array<RuntimeScene*> m_Scenes;
  RuntimeScene* m_ActiveScene = nullptr;
  dynamic_array<RuntimeScene*> m_LoadingStack;
  dynamic_array<int32_t> m_KeptObjects;
};

/// The instance, made by a start-up callback and destroyed by its clean-up (null outside).
RuntimeSceneManager* GetRuntimeSceneManagerIfExists();
/// The instance (made on first use outside the start-up too).
RuntimeSceneManager& GetRuntimeSceneManager();
/// The start-up and clean-up steps themselves (tests start each case from a fresh manager).
void CreateRuntimeSceneManager();
void DestroyRuntimeSceneManager();
