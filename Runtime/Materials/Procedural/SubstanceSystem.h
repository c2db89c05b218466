#pragma once
// The process-wide system that runs procedural-material work off the main thread: the kit's
// context, one worker thread, the command queues between the main thread and the worker
// (handed over by swapping arrays, never copied), the materials waiting to be linked, the
// generated outputs waiting to be uploaded (at most 40 materials a frame step, then a device
// fence), the animated materials and the memory budget handed to the kit.
//
// Nothing in the player creates the system; while none exists GetSubstanceSystem answers
// null and every caller skips it. What the system needs of the materials, textures, time and
// device goes through ISubstanceMaterialHost, installed by whoever creates the system.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"

struct SubstanceContext;
struct SubstanceHardwareResources;
class ImageView;

/// One command between the main thread and the worker; the payload fields used depend on
/// the kind (0-14).
struct SubstanceCommand {
  int32_t kind = 4;
  SubstanceHandle* handle = nullptr;
  ProceduralMaterialData* snapshot = nullptr;
  uint32_t materialId = 0;
  uint32_t textureId = 0;
  uint32_t code = 0;
  const char* message = nullptr;
  SubstanceOutputImage image;
  uint32_t fence = 0;
};

/// What the system asks of one procedural material (main thread).
class ISubstanceMaterial {
 public:
  virtual ~ISubstanceMaterial();
  virtual ProceduralMaterialData& GetData() = 0;
  virtual int32_t& PendingGenerations() = 0;
  virtual int32_t GetInstanceID() const = 0;
  virtual const char* GetMaterialName() const = 0;
  /// Raises the frozen error (does not return) when the source data has been released.
  virtual void CheckNotFrozen(const char* operation) = 0;
  virtual void CopyFromSnapshot(const ProceduralMaterialData& snapshot) = 0;
  virtual void UpdateAnimation(float time) = 0;
};

/// What the system asks of the rest of the engine (main thread unless stated).
class ISubstanceMaterialHost {
 public:
  virtual ~ISubstanceMaterialHost();
  /// The material with the id; `load` may load it, otherwise only objects in memory answer.
  virtual ISubstanceMaterial* FindMaterial(uint32_t materialId, bool load) = 0;
  /// Uploads a generated image into the procedural texture; false when the texture is gone.
  virtual bool UploadGeneratedImage(uint32_t textureId, SubstanceOutputImage& image) = 0;
  /// Copies a texture's pixels into the destination (the texture's copy-into-image
  /// operation); `exists` and `hasCpuPixels` report why it failed.
  virtual bool CopyTextureInto(uint32_t textureId, ImageView& destination, bool& exists, bool& hasCpuPixels) = 0;
  virtual bool IsPlayModeActive() = 0;
  /// The time manager's current time in seconds.
  virtual double GetCurrentTime() = 0;
  virtual uint32_t InsertCpuFence() = 0;
  /// Worker thread.
  virtual void WaitOnCpuFence(uint32_t fence) = 0;
};

class SubstanceSystem : public ISubstanceSystem {
 public:
  static constexpr int kIntegrationsPerStep = 40;

  explicit SubstanceSystem(ISubstanceMaterialHost& host);
  /// Stops the worker and releases what is still queued.
  ~SubstanceSystem() override;
  /// Starts the worker thread, posts command 5 (the kit is ready) and installs the system as
  /// GetSubstanceSystem's answer.
  void Start();
  /// The created system, or null.
  static SubstanceSystem* Get();

  // --- ISubstanceSystem --------------------------------------------------------------------------
  bool IsBusy() override;
  /// The frame step.
  void Update(bool skipAnimation) override;
  void IncrementLoadsInProgress() override { m_LoadCounter.fetch_add(1); }

  struct Progress {
    float* output = nullptr;
    float weight = 1.0f;
    float done = 0.0f;
    float total = 0.0f;
  };
  void WaitForCompletion(Progress* progress = nullptr);

  /// Queues a generation (or a link when the material is not linked yet).
  void QueueSubstance(ISubstanceMaterial& material, bool trimAfter);
  /// True when the material was already queued for linking.
  bool QueueForPacking(ISubstanceMaterial& material);
  void AddAnimatedMaterial(ISubstanceMaterial& material);
  void RemoveAnimatedMaterial(uint32_t materialId);
  void UnregisterHandleMaterial(SubstanceHandle* handle, uint32_t materialId);
  void ReleaseHandleImages(SubstanceHandle* handle);
  void OnLinkedDataDestroyed(SubstanceLinkedData* data);
  /// Any thread: deferred to the worker while it is busy on a main-thread call.
  void ReleaseSubstanceHandle(SubstanceHandle* handle);

  // --- worker side -------------------------------------------------------------------------------
  /// Posts a command for the main thread under the main-queue lock.
  void PostToMainThread(const SubstanceCommand& command);
  void SetGeneratedOutputs(const std::map<uint32_t, SubstanceOutputImage>& outputs);
  void ReportError(const char* message, uint32_t materialId, uint32_t code);
  void ActivateHandle(SubstanceLinkedData* data);
  void SetMemoryBudget(SubstanceLinkedData* data, bool working);
  /// Asks the main thread for a texture's pixels and waits for its answer.
  void RequestTextureRead(uint32_t materialId, uint32_t textureId, ImageView& destination);
  std::map<uint32_t, ProceduralOutputDesc>& RequestedOutputs() { return m_RequestedOutputs; }
  SubstanceContext* GetKitContext() const { return m_KitContext; }
  ProceduralMaterialData* GetCurrentSnapshot() const { return m_CurrentSnapshot; }

  /// The kit's allocation callback (label Substance); null (logged) on failure.
  static void* OnMalloc(size_t size, size_t alignment);
  static void OnFree(void* memory);
  /// The hardware record for a processor count, usage setting (0 all, 1 one, 2 half) and budget.
  static void BuildHardwareRecord(SubstanceHardwareResources& record, int processorCount, int usage, uint64_t budget);
  /// Budget bytes of a level: 0 64 MiB, 1 128 MiB, 2 256 MiB, 3 0, others 1.
  static uint64_t BudgetForLevel(int32_t level);

  void SetProcessorUsage(int32_t usage) { m_ProcessorUsage = usage; }

  // --- what tests look at ------------------------------------------------------------------------
  int32_t CommandsInFlight() const { return m_CommandsInFlight.load(); }
  int32_t OutputsWaiting() const { return m_OutputsWaiting.load(); }
  int32_t FencesInFlight() const { return m_FencesInFlight.load(); }
  const std::vector<SubstanceCommand>& WorkerQueue() const { return m_WorkerQueue; }
  const std::vector<uint32_t>& AnimatedMaterials() const { return m_AnimatedMaterials; }
  const std::map<SubstanceHandle*, std::set<uint32_t>>& HandleRegistry() const { return m_HandleRegistry; }
  /// Links made by command 3 so far.
  int32_t PackCount() const { return m_PackCount.load(); }
  /// Frees a snapshot made by the system.
  static void DestroySnapshot(ProceduralMaterialData* snapshot);
  static ProceduralMaterialData* CreateSnapshot(const ProceduralMaterialData& source);

 private:
  static void* WorkerEntry(void* self);
  static void OnOutputCompleted(SubstanceHandle* handle, uint32_t linkedUID, const struct SubstanceTexture& image,
                                void* user);
  void ProcessCommands(std::vector<SubstanceCommand>& batch);
  void PostToWorker(const SubstanceCommand& command);
  /// The main queue's spin lock; the main thread waits for the worker on m_WaiterSemaphore.
  void LockMainQueue();
  void UnlockMainQueue();
  void PackQueued();
  void GenerateMaterial(ProceduralMaterialData* snapshot);
  void ReturnSnapshot(ProceduralMaterialData* snapshot, bool requeue);
  void ServiceTextureRead();
  void IntegrateOutputs();
  bool WorkerQueueHolds(int32_t kind, uint32_t materialId, const SubstanceLinkedData* linked) const;

  ISubstanceMaterialHost& m_Host;
  SubstanceContext* m_KitContext = nullptr;
  std::atomic<int32_t> m_LoadCounter{0};
  std::map<uint32_t, ProceduralOutputDesc> m_RequestedOutputs;
  Semaphore m_WorkerSemaphore;
  Semaphore m_WaiterSemaphore;
  std::atomic<int32_t> m_CommandsInFlight{0};
  std::atomic<int32_t> m_WorkerBusy{0};
  std::vector<SubstanceCommand> m_WorkerQueue;
  std::vector<SubstanceCommand> m_WorkerBatch;
  std::vector<SubstanceCommand> m_MainQueue;
  std::atomic<int32_t> m_MainQueueLock{0};
  std::atomic<int32_t> m_MainQueueWaiter{0};
  std::atomic<int32_t> m_PackRequests{0};
  std::vector<ProceduralMaterialData*> m_PackList;
  ProceduralMaterialData* m_CurrentSnapshot = nullptr;
  std::map<uint32_t, SubstanceOutputImage> m_GenerationOutputs;
  std::map<uint32_t, std::vector<std::pair<uint32_t, SubstanceOutputImage>>> m_Integration;
  std::atomic<int32_t> m_OutputsWaiting{0};
  std::atomic<int32_t> m_FencesInFlight{0};
  std::atomic<int32_t> m_GenerationEnabled{0};
  struct TextureRead {
    uint32_t materialId = 0;
    uint32_t textureId = 0;
    ImageView* destination = nullptr;
    std::atomic<int32_t> pending{0};
  } m_TextureRead;
  std::vector<uint32_t> m_AnimatedMaterials;
  std::atomic<SubstanceLinkedData*> m_ActiveLinkedData{nullptr};
  int32_t m_ProcessorUsage = 0;
  bool m_Waiting = false;
  std::map<SubstanceHandle*, std::set<uint32_t>> m_HandleRegistry;
  std::atomic<int32_t> m_PackCount{0};
  Thread m_Worker;
  std::atomic<bool> m_Quit{false};
};
