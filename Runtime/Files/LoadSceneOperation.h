#pragma once
// Load operations of the preload manager. A LoadOperation loads a set of objects on the
// loading thread and completes those that need main-thread work a little at a time, through
// its integration queues. A LoadSceneOperation loads a scene's preload list, its shared-assets
// file and its scene file the same way, then activates the scene: its managers take their
// slots, its objects wake in class order, the previous scenes go for a single load, and
// scripts hear of the new level.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Files/IntegrationQueues.h"

class AwakeFromLoadQueue;
class Object;
class RuntimeScene;
struct LoadProgress;

class LoadOperation : public PreloadManagerOperation {
 public:
  ~LoadOperation() override;

  void Perform() override;
  bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
  void IntegrateOnMainThread() override;

  /// Hands an object read on the loading thread to the main thread when it needs its work there.
  static void OnObjectLoaded(Object& object, IntegrationQueues& queues);
  IntegrationQueues& GetIntegrationQueues() { return m_Queues; }

 protected:
  LoadOperation();
  /// Points the loaders' progress at this operation, with OnObjectLoaded after each object.
  void InitProgress(LoadProgress& progress, float total);

  dynamic_array<int32_t> m_InstanceIDs;
  IntegrationQueues m_Queues;

 private:
  static void ObjectLoadedCallback(Object* object, void* self);
  /// Written by the loaders on the loading thread only.
  float m_LoadingProgress = 0.0f;
};

class LoadSceneOperation : public LoadOperation {
 public:
  /// Queues the load of the scene's file (and, for modes 0 and 3, an unused-asset unload
  /// after it); the scene enters the loading state. One reference for the caller.
  static LoadSceneOperation* Create(RuntimeScene& scene, const CoreString& sceneFilePath, int32_t mode,
                                    bool synchronous);
  /// A scene that never activated leaves the scene manager with its operation.
  ~LoadSceneOperation() override;

  void Perform() override;
  bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
  void IntegrateOnMainThread() override;
  bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
  void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
  bool MustCompleteNextFrame() const override { return m_Synchronous; }

  RuntimeScene* GetScene() const { return m_Scene; }
  int32_t GetLoadMode() const { return m_LoadMode; }

 private:
  LoadSceneOperation(RuntimeScene& scene, const CoreString& sceneFilePath, int32_t mode, bool synchronous);
  void AwakeSceneObjects();
  void ActivateSingle();
  void ActivateAdditive();

  RuntimeScene* m_Scene;
  CoreString m_SceneFilePath;
  AwakeFromLoadQueue* m_AwakeQueue;
  int32_t m_LoadMode;
  bool m_AllowSceneActivation = true;
  bool m_IntegrationSeenComplete = false;
  bool m_Synchronous;
};

/// Connects the runtime scene manager's loads to these operations.
void InstallSceneLoadingHooks();
