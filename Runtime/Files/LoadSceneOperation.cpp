/*
 * Loads objects and scenes on the loading thread and finishes them on the main thread. Perform
 * reads the files and sorts what it loaded: objects that wake with the scene go to the awake
 * queue, the others to the integration queues. IntegrateTimeSliced drains those queues in budgeted
 * steps, and IntegrateOnMainThread then activates the scene according to its load mode. The scene
 * is followed by its handle, because its record can be removed while the load runs.
 */
#include "Runtime/Files/LoadSceneOperation.h"

#include <chrono>
#include <set>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Files/UnloadUnusedAssets.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform.h"

namespace {

constexpr uint32_t kHideFlagDontDestroyOnLoad = 4;

bool DerivesFromAny(int32_t classID, std::initializer_list<int32_t> bases) {
  for (int32_t base : bases)
    if (IsDerivedFrom(classID, base)) return true;
  return false;
}

/// Player-side unloading of the scenes a single load replaces: every live scene game object
/// not kept across loads goes, roots first, then the scene records.
void UnloadPreviousScenes() {
  const auto start = std::chrono::steady_clock::now();
  dynamic_array<int32_t> ids(kMemTempAlloc);
  FindObjectIDsOfClass(kGameObjectClassID, ids, false);
  // Ids are collected instead of pointers and looked up again at each use, because destroying one
  // object can take others of the list with it.
  auto destroyable = [](int32_t id) -> GameObject* {
    auto* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id));
    if (!gameObject || gameObject->IsPersistent() || (gameObject->GetHideFlags() & kHideFlagDontDestroyOnLoad))
      return nullptr;
    return gameObject;
  };
  for (int32_t id : ids)
    if (GameObject* gameObject = destroyable(id);
        gameObject && gameObject->GetTransform() && !gameObject->GetTransform()->GetParent())
      DestroyObjectChecked(gameObject, 0);
  // Takes what the first pass left: objects without a transform, and children whose parent stayed
  // alive while they are not flagged themselves.
  for (int32_t id : ids)
    if (GameObject* gameObject = destroyable(id)) DestroyObjectChecked(gameObject, 0);
  GetRuntimeSceneManager().RemoveLoadedScenes();
  GetEngineCallbackLists().didUnloadScenes.Invoke();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  PrintLog("UnloadTime: %f ms\n", ms);
}

void SendLevelWasLoaded(int32_t buildIndex) {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  FindObjectIDsOfClass(kGameObjectClassID, ids, false);
  for (int32_t id : ids) {
    auto* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id));
    if (!gameObject || !gameObject->IsActive()) continue;
    MessageData data = MessageData::FromInt(buildIndex);
    gameObject->SendMessageToComponents(kOnLevelWasLoaded, data);
  }
}

AsyncOperation* CreateLoadSceneOperationHook(RuntimeScene& scene, const CoreString& file, int32_t mode, bool sync) {
  return LoadSceneOperation::Create(scene, file, mode, sync);
}
void WaitForAllOperationsHook() { GetPreloadManager().WaitForAllOperations(); }
void ReleaseOperationHook(AsyncOperation* operation) { operation->Release(); }
const SceneLoadingHooks kSceneLoadingHooks = {&CreateLoadSceneOperationHook, &WaitForAllOperationsHook,
                                              &ReleaseOperationHook};

/// Main-thread completion of queued objects through the persistent manager's activation queue.
class PersistentManagerIntegration : public ILoadedObjectIntegration {
 public:
  bool TryLockIntegration() override {
    PersistentManager* manager = GetPersistentManager();
    // Without a manager this reports success, so that Integrate pops the entry and CompleteObject
    // does nothing; reporting busy would keep the queues from draining.
    return !manager || manager->GetActivationQueueLock().TryLock();
  }
  void CompleteObject(int32_t instanceID) override {
    if (PersistentManager* manager = GetPersistentManager()) manager->TakeCompletedObject(instanceID);
  }
};

ILoadedObjectIntegration& Integration() {
  static PersistentManagerIntegration integration;
  return integration;
}

/// Every object the persistent manager holds loaded but not woken goes to the ids queue.
void PushQueuedObjects(PersistentManager& manager, IntegrationQueues& queues) {
  // The ids are copied under the lock and pushed after it is released. An object that
  // ObjectLoadedCallback has already pushed can be pushed again here; its second completion finds
  // it woken and does nothing.
  std::set<int32_t> queued;
  {
    MutexLock lock(manager.GetActivationQueueLock());
    manager.CollectQueuedInstanceIDs(queued);
  }
  for (int32_t id : queued) queues.PushObject(id);
}

void CloseUnlessExternalStream(PersistentManager& manager, const CoreString& path) {
  std::string file(path.c_str());
  if (!manager.IsExternalStreamLoaded(file)) manager.UnloadFile(file, true);
}

}  // namespace

void InstallSceneLoadingHooks() { SetSceneLoadingHooks(&kSceneLoadingHooks); }

// --- LoadOperation -------------------------------------------------------------------------------

LoadOperation::LoadOperation() : m_InstanceIDs(kMemThread) {}
LoadOperation::~LoadOperation() = default;

// The progress object keeps pointers to m_LoadingProgress and to this operation, so the operation
// must outlive it. With the scale at 0.9 a scene load leaves the last tenth to its activation.
void LoadOperation::InitProgress(LoadProgress& progress, float total) {
  m_LoadingProgress = 0.0f;
  progress.output = &m_LoadingProgress;
  progress.scale = 0.9f;
  progress.total = total;
  progress.current = 0.0f;
  progress.callbacks.push_back({&LoadOperation::ObjectLoadedCallback, this});
}

void LoadOperation::ObjectLoadedCallback(Object* object, void* self) {
  auto& operation = *static_cast<LoadOperation*>(self);
  // The loaders write a plain float on this thread; the main thread reads the atomic one.
  operation.SetProgress(operation.m_LoadingProgress);
  if (object) OnObjectLoaded(*object, operation.m_Queues);
}

// A texture whose upload is still running leaves by the early return, so this call pushes it once,
// as an upload. With no upload manager or no upload it falls through to the class test below.
void LoadOperation::OnObjectLoaded(Object& object, IntegrationQueues& queues) {
  const int32_t classID = object.GetClassID();
  if (IsDerivedFrom(classID, kTexture2DClassID))
    if (IAsyncTextureUploads* uploads = GetAsyncTextureUploads()) {
      AsyncTextureUpload upload = uploads->QueryUpload(object);
      // The low half alone decides: a sequence of 0x100000000 is not zero but has 0 in its low 32
      // bits, and counts as no upload.
      if (uint32_t(upload.sequence) != 0) {
        queues.PushUpload({upload.record, upload.sequence, object.GetInstanceID(), 0});
        return;
      }
    }
  if (DerivesFromAny(classID, {kAnimationClipClassID, kTextureClassID, kMeshClassID}))
    queues.PushObject(object.GetInstanceID());
}

void LoadOperation::Perform() {
  if (ISubstanceSystem* substance = GetSubstanceSystem()) substance->IncrementLoadsInProgress();
  if (PersistentManager* manager = GetPersistentManager()) {
    LoadProgress progress;
    InitProgress(progress, float(m_InstanceIDs.size()));
    manager->LoadObjectsBatch(m_InstanceIDs.data(), int32_t(m_InstanceIDs.size()), &progress);
    // Picks up loaded objects whose class the callback does not queue, so that they too are
    // completed on the main thread.
    PushQueuedObjects(*manager, m_Queues);
  }
  m_InstanceIDs.clear_dealloc();
  SetProgress(1.0f);
}

bool LoadOperation::IntegrateTimeSliced(int32_t budgetMilliseconds) {
  if (!m_Queues.Integrate(budgetMilliseconds, Integration())) return false;
  ISubstanceSystem* substance = GetSubstanceSystem();
  return !(substance && substance->IsBusy());
}

void LoadOperation::IntegrateOnMainThread() { m_Queues.FreeChunks(); }

// --- LoadSceneOperation --------------------------------------------------------------------------

LoadSceneOperation::LoadSceneOperation(RuntimeScene& scene, const CoreString& sceneFilePath, int32_t mode,
                                       bool synchronous)
    : m_Scene(&scene),
      m_SceneHandle(scene.GetHandle()),
      m_SceneFilePath(sceneFilePath),
      m_AssetPath(scene.GetAssetPath()),
      m_AwakeQueue(new AwakeFromLoadQueue(kMemSerialization)),
      m_LoadMode(mode),
      m_Synchronous(synchronous) {}

LoadSceneOperation::~LoadSceneOperation() {
  // IntegrateOnMainThread clears m_Scene, so this branch is for an operation that never got that
  // far. The scene is looked up by handle because m_Scene may point to a removed record, and the
  // state test spares a scene that is no longer loading.
  if (m_Scene)
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerIfExists())
      if (RuntimeScene* scene = scenes->GetSceneByHandle(m_SceneHandle);
          scene && scene->GetLoadState() == kSceneLoading)
        scenes->RemoveScene(*scene);
  delete m_AwakeQueue;
}

LoadSceneOperation* LoadSceneOperation::Create(RuntimeScene& scene, const CoreString& sceneFilePath, int32_t mode,
                                               bool synchronous) {
  auto* operation = new LoadSceneOperation(scene, sceneFilePath, mode, synchronous);
  scene.SetLoadState(kSceneLoading);
  GetPreloadManager().AddOperation(operation);
  // Queued second, so the scene load comes before it; the reference is released at once because
  // nothing here waits for the unload.
  if (mode == kSceneLoadSingle || mode == kSceneLoadNoActivation) UnloadUnusedAssetsOperation::Create(true)->Release();
  return operation;
}

void LoadSceneOperation::Perform() {
  if (ISubstanceSystem* substance = GetSubstanceSystem()) substance->IncrementLoadsInProgress();
  PersistentManager* manager = GetPersistentManager();
  if (!manager) {
    SetProgress(0.9f);
    return;
  }
  const std::string sceneFile(m_SceneFilePath.c_str());
  const std::string assetFile(m_AssetPath.c_str());

  // The preload list: object 1 of the shared-assets file, when it is preload data.
  dynamic_array<int32_t> preload(kMemTempAlloc);
  if (!assetFile.empty()) {
    const int32_t id = manager->InstanceIDFromPathAndLocalID(assetFile, 1);
    // The locked lookup takes the object lock itself and asks the persistent manager after
    // releasing it; holding it here too would take the queue lock under the object lock,
    // against the lock order.
    Object* object = InstanceIDToObjectMaybeLocked(id, kInstanceIDLookupLocked);
    // Not in memory yet, so it is read from the file now. An object 1 of another type fails the
    // cast and leaves the preload list empty.
    if (!object) object = manager->ReadObjectByInstanceID(id);
    if (auto* preloadData = dynamic_object_cast<PreloadData>(object)) {
      preloadData->GetAssetInstanceIDs(preload);
      // The bundles the scene depends on add their own preloads; the list comes back in load order.
      if (IPreloadListExpansion* expansion = GetPreloadListExpansion())
        expansion->ExpandPreloadList(preloadData->m_Dependencies, preload);
    }
  }

  // A damaged shared-assets file is said as a damaged scene file is (a scene may have none),
  // and the load goes on with what remains.
  if (!assetFile.empty() && FileExists(assetFile.c_str())) {
    const std::string assetError = manager->TakeLoadErrorReport(assetFile);
    if (!assetError.empty()) ErrorString(assetError);
  }
  const std::string error = manager->TakeLoadErrorReport(sceneFile);
  if (!error.empty()) ErrorString(error);

  // Held from the listing to the closing of both files, so that the path ids gathered here still
  // match the file loaded below.
  manager->Lock();
  dynamic_array<int64_t> pathIDs(kMemTempAlloc);
  dynamic_array<int32_t> classIDs(kMemTempAlloc);
  manager->ListFileObjectsAndClasses(sceneFile, pathIDs, classIDs);
  dynamic_array<int64_t> sceneIDs(kMemTempAlloc);
  dynamic_array<int32_t> wakePositions(kMemTempAlloc);
  // wakePositions holds indices into sceneIDs, not path ids. For a game object, a global manager,
  // a texture and a transform, sceneIDs gets three entries and wakePositions gets 0 and 2: the
  // manager is skipped, and the texture is loaded but does not wake with the scene.
  for (size_t i = 0; i < pathIDs.size(); ++i) {
    const int32_t classID = classIDs[i];
    if (IsDerivedFrom(classID, kGlobalGameManagerClassID)) continue;
    // Assets that complete through the integration queues do not wake with the scene.
    if (!DerivesFromAny(classID,
                        {kMaterialClassID, kSpriteClassID, kAnimationClipClassID, kTextureClassID, kMeshClassID}))
      wakePositions.push_back(int32_t(sceneIDs.size()));
    sceneIDs.push_back(pathIDs[i]);
  }

  LoadProgress progress;
  InitProgress(progress, float(preload.size() + sceneIDs.size()));
  manager->LoadObjectsBatch(preload.data(), int32_t(preload.size()), &progress);
  preload.clear_dealloc();
  if (!assetFile.empty()) manager->LoadFileCompletely(assetFile, nullptr, nullptr, -1, false, &progress);
  // Has to run before the scene file is loaded: it pushes everything still waiting, and scene
  // objects pushed here would wake one by one instead of with their scene. It also lets the main
  // thread start on the preloaded assets meanwhile.
  PushQueuedObjects(*manager, m_Queues);

  dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
  instanceIDs.resize_initialized(sceneIDs.size(), 0);
  manager->LoadFileCompletely(sceneFile, sceneIDs.data(), instanceIDs.data(), int32_t(sceneIDs.size()), true,
                              &progress);
  dynamic_array<int32_t> toWake(kMemTempAlloc);
  for (int32_t position : wakePositions) toWake.push_back(instanceIDs[size_t(position)]);
  // The waking objects leave the activation queue first, so that the push after this finds just
  // the remaining assets.
  manager->TakeQueuedObjectsIntoAwakeQueue(toWake.data(), int32_t(toWake.size()), *m_AwakeQueue);
  PushQueuedObjects(*manager, m_Queues);

  CloseUnlessExternalStream(*manager, m_SceneFilePath);
  if (!assetFile.empty()) CloseUnlessExternalStream(*manager, m_AssetPath);
  manager->Unlock();
  SetProgress(0.9f);
}

// Gives false while work is left, and true when the queues are empty but Perform is not yet done.
// Once it is done, the first call that finds the queues empty sets the flag and returns false, and
// the next one returns true.
bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMilliseconds) {
  if (!LoadOperation::IntegrateTimeSliced(budgetMilliseconds)) return false;
  if (m_IntegrationSeenComplete) return true;
  if (GetState() != kStatePerformed) return true;
  // Activation waits one more step after everything was first found integrated.
  m_IntegrationSeenComplete = true;
  return false;
}

void LoadSceneOperation::IntegrateOnMainThread() {
  RuntimeSceneManager& scenes = GetRuntimeSceneManager();
  m_Scene = scenes.GetSceneByHandle(m_SceneHandle);
  if (!m_Scene) {
    // The record was removed meanwhile: nothing to activate, and its loaded objects, never
    // woken, go with it.
    m_AwakeQueue->RegisterAll();
    // RegisterAll has made the objects known by instance id, which the lookup here depends on.
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
      for (const AwakeFromLoadQueueItem& item : m_AwakeQueue->GetBucket(bucket))
        DestroyObject(InstanceIDToObjectIfLive(item.instanceID));
    m_AwakeQueue->Free();
    m_Queues.FreeChunks();
    SetProgress(1.0f);
    return;
  }
  scenes.PushLoadingScene(*m_Scene);
  m_Queues.FreeChunks();
  switch (m_LoadMode) {
    case kSceneLoadSingle: ActivateSingle(); break;
    case kSceneLoadAdditive:
    case kSceneLoadAdditiveNoManagers: ActivateAdditive(); break;
    case kSceneLoadFirstScene:
      ActivateSingle();
      if (GameManager* physics = FindManagerBySlot(kPhysicsManagerSlot))
        physics->OnLoadComplete(kLoadCompleteAfterCreation);
      break;
    default: break;
  }
  scenes.PopLoadingScene();
  // Tells the destructor to leave the scene in place.
  m_Scene = nullptr;
  m_AwakeQueue->Free();
  m_Queues.FreeChunks();
  SetProgress(1.0f);
}

// Expects RegisterAll to have run. The managers are registered before anything wakes, so that
// waking objects can find them; the additive modes do not activate them, which leaves the current
// ones in charge. The callbacks receive the awake queue on both sides of the waking, so it is
// freed only after this returns.
void LoadSceneOperation::AwakeSceneObjects() {
  const auto& managers = m_AwakeQueue->GetBucket(AwakeFromLoadQueue::kManagersBucket);
  dynamic_array<Object*> loadedManagers(kMemTempAlloc);
  for (const AwakeFromLoadQueueItem& item : managers) loadedManagers.push_back(item.object);
  m_Scene->RegisterSceneManagers(loadedManagers.data(), loadedManagers.size());
  if (m_LoadMode != kSceneLoadAdditive && m_LoadMode != kSceneLoadAdditiveNoManagers) m_Scene->ActivateSceneManagers();
  EngineCallbackLists& lists = GetEngineCallbackLists();
  lists.sceneLoadedBeforeAwake.Invoke(m_Scene->GetHandle(), *m_AwakeQueue, m_LoadMode);
  m_AwakeQueue->AwakeAll(kLoadCompleteAfterFileLoad, true);
  lists.sceneLoadedAfterAwake.Invoke(m_Scene->GetHandle(), *m_AwakeQueue, m_LoadMode);
}

void LoadSceneOperation::ActivateSingle() {
  RuntimeSceneManager& scenes = GetRuntimeSceneManager();
  // Objects to keep may lack the hide flag that UnloadPreviousScenes tests, so they are given it
  // for the duration of the unload. Just the ids flagged here lose it again: an object that
  // carried the flag before keeps it.
  std::set<int32_t> kept;
  scenes.CollectDontDestroyObjects(kept);
  dynamic_array<int32_t> flagged(kMemTempAlloc);
  for (int32_t id : kept)
    if (Object* object = InstanceIDToObjectIfLive(id);
        object && !(object->GetHideFlags() & kHideFlagDontDestroyOnLoad)) {
      object->SetHideFlags(object->GetHideFlags() | kHideFlagDontDestroyOnLoad);
      flagged.push_back(id);
    }
  if (IAudioSceneHooks* audio = GetAudioSceneHooks()) audio->OnScenesReplaced();
  UnloadPreviousScenes();
  for (int32_t id : flagged)
    if (Object* object = InstanceIDToObjectIfLive(id))
      object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontDestroyOnLoad);

  // Must follow the unload: UnloadPreviousScenes destroys the game objects it finds through the
  // registry, and the new ones are not in it until this call.
  m_AwakeQueue->RegisterAll();
  AwakeSceneObjects();
  IPlayerSceneHooks* player = GetPlayerSceneHooks();
  if (player) player->ResetAfterSceneLoad();
  if (m_LoadMode != kSceneLoadFirstScene) SendLevelWasLoaded(m_Scene->GetBuildIndex());
  GetEngineCallbackLists().levelLoaded.Invoke();
  if (player) player->RestartTimeAfterLoad();
}

// The scenes already running stay: no unload, no level message and no time restart.
void LoadSceneOperation::ActivateAdditive() {
  m_AwakeQueue->RegisterAll();
  AwakeSceneObjects();
}
