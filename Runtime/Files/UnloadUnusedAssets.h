#pragma once
// Unloading unused assets: a mark-and-sweep collection over every loaded object. Objects that
// nothing alive refers to (textures, meshes, materials and other assets left over from earlier
// scenes) are torn down on the main thread and deleted on the "BatchDeleteObjects" thread
// (BatchDelete.h). It runs as an operation of the preload manager: the loading thread first
// closes serialized files that hold nothing any more, then the main thread collects while the
// loading thread waits.

#include "Runtime/Files/AsyncOperation.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation {
 public:
  /// The operation, already queued on the preload manager, with one reference for the caller.
  static UnloadUnusedAssetsOperation* Create(bool includeManagedObjects);

  void Perform() override;
  void IntegrateOnMainThread() override;
  /// False: no other loading may overlap the collection.
  bool CanPerformWhileIntegrating() const override { return false; }

  bool IncludesManagedObjects() const { return m_IncludeManagedObjects; }

 private:
  explicit UnloadUnusedAssetsOperation(bool includeManagedObjects) : m_IncludeManagedObjects(includeManagedObjects) {}
  bool m_IncludeManagedObjects;
};

/// What one collection did.
struct UnloadUnusedAssetsResult {
  int32_t liveBefore = 0;
  int32_t liveAfter = 0;
  int32_t deleted = 0;
  /// Objects were loaded while marking; nothing was deleted.
  bool sweepSkipped = false;
};

/// The collection; main thread.
UnloadUnusedAssetsResult UnloadUnusedAssets(bool includeManagedObjects);
