#pragma once
// The kit's CPU update manager. The host creates systems (from a radiosity core, an input
// workspace and material data) and probe sets, and talks to them only through commands queued
// in order on a ring; the manager's own update thread runs the commands and, for every update
// the host queued with FlushAndCommit, solves all systems by handing one task per worker to the
// host's thread group (IThreadGroup::Execute), then the probe sets. Outputs are written into
// the memory that the host's texture updaters point at.
//
// The solve, per output texel: the point the core maps it to; L = environment mean x bounce
// scale + for every light its colour x falloff-table value at distance / range x max(0, n.l);
// output 0 = RGBA8 clamp((albedo x L + emission) x indirect scale); output 1 = the direction
// to the light that lights the point most, as 0.5 + 0.5 d. Probes get the environment mean as
// their constant terms. Rows are split between workers by row index, so the texels do not
// depend on the worker count. Left out: temporal coherence, visibility and dynamic cubemaps.
//
// Threads: every host call is made from one host thread; outputs 0 and 1 of a new system are
// created on that thread in FlushAndCommit, before the system's first solve.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Enlighten/EnlightenMaterials.h"
#include "Platform/Enlighten/GeoContainers.h"

namespace Enlighten {

using Geo::GeoGuid;
class CpuUpdateManager;

constexpr int32_t kOutputCount = 5;
constexpr int32_t kOutputIrradiance = 0;
constexpr int32_t kOutputDirectional = 1;

// --- output textures -----------------------------------------------------------------------------

class IGpuTextureUpdater {
 public:
  virtual void Release() = 0;
  virtual ~IGpuTextureUpdater() = default;
  /// Where the kit writes the output (row 0, texel 0).
  virtual void* GetTextureData() = 0;
  virtual int32_t GetRowPitch() = 0;
  virtual int32_t GetPendingUpdateCount() = 0;
  virtual bool IsReady() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void PrepareUpload() = 0;
  virtual void Upload() = 0;
  virtual bool HasKind(int32_t kind) = 0;
  /// The byte order the kit writes: 4 = R, G, B, A; 5 = A, R, G, B.
  virtual int32_t GetTextureFormat() = 0;
};

class IGpuTexture {
 public:
  virtual void Release() = 0;
  virtual ~IGpuTexture() = default;
  virtual IGpuTextureUpdater* GetUpdater() = 0;
};

class IGpuTextureAllocator {
 public:
  virtual ~IGpuTextureAllocator() = default;
  virtual IGpuTexture* CreateTexture2D(int32_t width, int32_t height, int32_t kind) = 0;
  virtual IGpuTexture* CreateTexture3D(int32_t width, int32_t height, int32_t depth, int32_t kind) = 0;
  virtual IGpuTexture* CreateDynamicCubemap(int32_t size) = 0;
  virtual IGpuTexture* CreateProbeTexture(int32_t width, int32_t height, int32_t kind) = 0;
};

// --- thread group --------------------------------------------------------------------------------

/// Asked between task steps whether to stop early.
class ITaskLimiter {
 public:
  virtual ~ITaskLimiter() = default;
  virtual bool IsStopRequested() = 0;
};

/// The head of every task's data: the step RunTaskStep runs (true while more work is left).
struct TaskData {
  bool (*step)(TaskData& self, int32_t argument) = nullptr;
};

/// One worker's share of a solve.
struct TaskRecord {
  void* taskData = nullptr;
  ITaskLimiter* limiter = nullptr;
  int32_t argument = 0;
};

/// Runs one step of a task; true while the task has more work.
bool RunTaskStep(void* taskData, int32_t argument);

class IThreadGroup {
 public:
  virtual void Release() = 0;
  virtual ~IThreadGroup() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual int32_t GetThreadCount() = 0;
  /// Runs records[i] on worker i, one record per worker; returns when all are done.
  virtual void Execute(TaskRecord* records) = 0;
};

// --- systems, probe sets, lights -----------------------------------------------------------------

struct SystemAlbedoData {
  const AlbedoBuffer* albedo = nullptr;
  const EmissiveBuffer* emissive = nullptr;
  const DynamicMaterialWorkspace* materials = nullptr;
};

struct SystemProperties {
  GeoGuid id;
  const RadSystemCore* core = nullptr;
  const InputWorkspace* workspace = nullptr;
  const ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
  const VisibilityData* visibility = nullptr;
};

class BaseSystem {
 public:
  explicit BaseSystem(const SystemProperties& properties) : m_Properties(properties) {}
  virtual ~BaseSystem() = default;
  const GeoGuid& GetId() const { return m_Properties.id; }
  const SystemProperties& GetProperties() const { return m_Properties; }
  // Parameters, set by commands on the update thread.
  void SetEnvironmentId(const GeoGuid& id) { m_EnvironmentId = id; }
  void SetAlbedoData(const SystemAlbedoData& data) { m_Albedo = data; }
  const GeoGuid& GetEnvironmentId() const { return m_EnvironmentId; }
  const SystemAlbedoData& GetAlbedoData() const { return m_Albedo; }

 protected:
  SystemProperties m_Properties;
  GeoGuid m_EnvironmentId;
  SystemAlbedoData m_Albedo;
};

class CpuSystem : public BaseSystem {
 public:
  explicit CpuSystem(const SystemProperties& properties);
  ~CpuSystem() override;
  /// Destroys the system through the manager's allocator label.
  virtual void Release();
  /// The host's texture for output `index` (null: the output is missing).
  virtual IGpuTexture* CreateOutputTexture(int32_t index, int32_t kind);
  /// Called on the host thread after a solve wrote outputs (their updated flags are set).
  virtual void CommitUpdatedOutputs();

  void* GetOutputTextureData(int32_t index);
  int32_t GetOutputRowPitch(int32_t index);
  /// The byte order of the output's updater (4 when there is none).
  int32_t GetOutputFormat(int32_t index);
  bool HasOutputTexture(int32_t index) const { return m_OutputTextures[index] != nullptr; }
  bool IsOutputUpdated(int32_t index) const { return m_OutputUpdated[index].load(); }
  /// Set by the solver, cleared by the commit.
  void SetOutputUpdated(int32_t index, bool updated) { m_OutputUpdated[index].store(updated); }
  /// Number of solves that wrote this system's outputs.
  uint32_t GetSolveCount() const { return m_SolveCount.load(); }

 protected:
  IGpuTexture* m_OutputTextures[kOutputCount] = {};
  std::atomic<bool> m_OutputUpdated[kOutputCount] = {};

 private:
  friend class CpuUpdateManager;
  friend class ManagerCommand;
  std::atomic<uint32_t> m_SolveCount{0};
  // Update-thread side: the outputs were created on the host thread.
  bool m_OutputsReady = false;
};

struct ProbeSetProperties {
  GeoGuid id;
  const RadProbeSetCore* core = nullptr;
  const float* positions = nullptr;  // 4 floats per probe
  int32_t positionCount = 0;
};

/// Where a probe set's output goes: 12 floats per probe (red, green, blue, four terms each).
struct ProbeSetOutput {
  float* records = nullptr;
  int32_t count = 0;
};

class BaseProbeSet {
 public:
  explicit BaseProbeSet(const ProbeSetProperties& properties) : m_Properties(properties) {}
  const GeoGuid& GetId() const { return m_Properties.id; }
  int32_t GetProbeCount() const { return m_Properties.core ? m_Properties.core->header.probeCount : 0; }
  void SetEnvironmentId(const GeoGuid& id) { m_EnvironmentId = id; }
  void SetOutput(const ProbeSetOutput& output) { m_Output = output; }
  const ProbeSetOutput& GetOutput() const { return m_Output; }
  const GeoGuid& GetEnvironmentId() const { return m_EnvironmentId; }

 private:
  ProbeSetProperties m_Properties;
  GeoGuid m_EnvironmentId;
  ProbeSetOutput m_Output;
};

enum LightType : int32_t { kDirectionalLight = 0, kSpotLight = 1, kPointLight = 2 };

struct InputLight {
  GeoGuid id;
  int32_t type = kPointLight;
  float colour[3] = {0, 0, 0};
  float position[3] = {0, 0, 0};
  /// The way the light travels (directional and spot).
  float direction[3] = {0, 0, 1};
  float range = 1.0f;
  float cosHalfAngle = -1.0f;
  /// Attenuation at distance / range in 16 steps.
  float falloff[16] = {};
};

/// The kit's default falloff table: full strength at every step.
inline void InitialiseLightFalloffTable(float table[16]) {
  for (int i = 0; i < 16; ++i) table[i] = 1.0f;
}

// --- commands ------------------------------------------------------------------------------------

class Command {
 public:
  virtual ~Command() = default;
  virtual void Execute(CpuUpdateManager& manager) = 0;
};

BaseSystem* FindCommandTarget(CpuUpdateManager& manager, const GeoGuid& id, BaseSystem*);
BaseProbeSet* FindCommandTarget(CpuUpdateManager& manager, const GeoGuid& id, BaseProbeSet*);
void ApplyParameter(BaseSystem& target, const GeoGuid& environment);
void ApplyParameter(BaseSystem& target, const SystemAlbedoData& data);
void ApplyParameter(BaseProbeSet& target, const GeoGuid& environment);
void ApplyParameter(BaseProbeSet& target, const ProbeSetOutput& output);

/// Sets one parameter of a system or probe set by id; a missing target is skipped.
template <class Target, class Value>
class SetParameterCommand : public Command {
 public:
  SetParameterCommand(const GeoGuid& id, const Value& value) : m_Id(id), m_Value(value) {}
  void Execute(CpuUpdateManager& manager) override {
    if (Target* target = FindCommandTarget(manager, m_Id, static_cast<Target*>(nullptr)))
      ApplyParameter(*target, m_Value);
  }

 private:
  GeoGuid m_Id;
  Value m_Value;
};

/// Asks for the lit colour of every point of a system (3 floats each) to be copied; `done`
/// is set once the copy was made (or the system was not found).
struct CopyInputLightingBufferInfo {
  GeoGuid system;
  float* destination = nullptr;
  int32_t capacity = 0;
  std::atomic<bool>* done = nullptr;
};
void RunWorkerFunction(CpuUpdateManager& manager, const CopyInputLightingBufferInfo& info);

/// Runs a kit function with one parameter on the update thread.
template <class Param>
class WorkerFunctionParameterCommand : public Command {
 public:
  explicit WorkerFunctionParameterCommand(const Param& param) : m_Param(param) {}
  void Execute(CpuUpdateManager& manager) override { RunWorkerFunction(manager, m_Param); }

 private:
  Param m_Param;
};

/// Adds or replaces a light; the same command serves directional, spot and point lights.
class UpdateLightCommandGeneric : public Command {
 public:
  explicit UpdateLightCommandGeneric(const InputLight& light) : m_Light(light) {}
  void Execute(CpuUpdateManager& manager) override;

 private:
  InputLight m_Light;
};

// --- the manager ---------------------------------------------------------------------------------

struct UpdateManagerProperties {
  IGpuTextureAllocator* m_GpuTextureAllocator = nullptr;
  void* m_Reserved0 = nullptr;
  int32_t m_IrradianceOutputFormat = 6;
  int32_t m_CubemapOutputFormat = 6;
  int32_t m_OutputFormatByteOrder = 1;
  int32_t m_SolveType = 1;
  int32_t m_Count = 4;
  int32_t m_Reserved1 = 0;
  void* m_StatsProfile = nullptr;
  /// Owned by the manager from construction on (stopped and released with it).
  IThreadGroup* m_ThreadGroup = nullptr;
  ITaskLimiter* m_Limiter = nullptr;
  void* m_ThreadCreationCommand = nullptr;
  int64_t m_WorkerThreadAffinity = -1;
  int32_t m_InputLightingPrecisionHint = 0;
  bool m_UseEntireProbeSetSolver = false;
};

struct UpdateManagerWorkerProperties {
  /// The most updates that may be queued or running at once.
  int32_t m_MaxQueuedUpdates = 1;
  float m_IndirectOutputScale = 1.0f;
  float m_BounceScale = 0.9f;
  float m_TemporalCoherenceThreshold = 1.0f;
  float m_Field5 = 0.0625f;
  float m_Field6 = 1.0f;
  int32_t m_Field7 = 0;
  uint8_t m_Flags[5] = {0, 1, 1, 1, 0};
};

class CpuUpdateManager {
 public:
  explicit CpuUpdateManager(const UpdateManagerProperties& properties);
  CpuUpdateManager(const CpuUpdateManager&) = delete;
  CpuUpdateManager& operator=(const CpuUpdateManager&) = delete;
  /// Stops the worker, releases every system and probe set, stops and releases the group.
  virtual ~CpuUpdateManager();
  /// Destroys the manager through the kit's allocator.
  virtual void Release();
  /// Host thread: creates the outputs of new systems, commits the outputs the finished
  /// solves wrote, then queues one update of all systems behind the commands sent so far.
  virtual void FlushAndCommit();
  /// Makes the system object (the host may make its own subclass).
  virtual CpuSystem* CreateSystemObject(const SystemProperties& properties);

  // --- worker ------------------------------------------------------------------------------------
  bool IsThreaded() const { return true; }
  /// Blocks until the ring is empty and no update runs.
  void WaitForWorker();
  /// Waits for the worker, then ends the update thread; later commands run on the next call.
  void StopWorker();
  /// Whether as many updates are queued or running as the worker properties allow.
  bool IsBusy() const;
  void SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
  const UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_HostWorkerProperties; }

  // --- objects -----------------------------------------------------------------------------------
  /// Null when the core, workspace or material data is missing or does not fit.
  CpuSystem* CreateSystem(const SystemProperties& properties);
  BaseProbeSet* CreateProbeSet(const ProbeSetProperties& properties);
  void EnqueueAddSystem(CpuSystem* system);
  /// The system leaves the solve and is released on the update thread.
  void EnqueueRemoveSystem(const GeoGuid& id);
  void EnqueueAddProbeSet(BaseProbeSet* probeSet);
  void EnqueueRemoveProbeSet(const GeoGuid& id);
  void EnqueueRemoveLight(const GeoGuid& id);
  void EnqueueRemoveEnvironment(const GeoGuid& id);
  /// An environment cube: resolution^2 x 6 RGBA float texels (read at once).
  void EnqueueSetEnvironment(const GeoGuid& id, int32_t resolution, const float* texels);
  void EnqueueEnvironmentChanged(const GeoGuid& id, int32_t resolution, const float* texels);
  /// Asks for the next update to rewrite every system (-1) or that many.
  void RequestUpdate(int32_t systems);
  /// Takes a command allocated with Geo::GeoNew (label "Command").
  void EnqueueCommand(Command* command);

  // --- host-thread queries -----------------------------------------------------------------------
  /// Systems added and not removed.
  const std::vector<CpuSystem*>& GetHostSystems() const { return m_HostSystems; }
  uint64_t GetCompletedUpdateCount() const { return m_CompletedUpdates.load(); }
  /// Held by the update thread while a solve writes output texels and probe records: the host
  /// reads the outputs only while it holds this (false when a solve is writing now).
  bool TryLockOutputs() { return m_OutputMutex.try_lock(); }
  void LockOutputs() { m_OutputMutex.lock(); }
  void UnlockOutputs() { m_OutputMutex.unlock(); }

  // --- update-thread state (commands) ------------------------------------------------------------
  BaseSystem* FindLiveSystem(const GeoGuid& id);
  BaseProbeSet* FindLiveProbeSet(const GeoGuid& id);
  void SetLight(const InputLight& light) { m_Lights[light.id] = light; }
  /// Lit colour (albedo x L) per point of a live system; empty when unknown.
  std::vector<float> ComputeLitPoints(const GeoGuid& id);

 protected:
  IGpuTextureAllocator* GetTextureAllocator() const { return m_Properties.m_GpuTextureAllocator; }

 private:
  struct Environment {
    float mean[3] = {0, 0, 0};
  };
  struct SolveShared;
  friend bool SolveStep(TaskData& task, int32_t argument);
  friend class ManagerCommand;

  void StartWorker();
  void WorkerMain();
  void RunUpdate();
  void SolveProbeSets();
  void ReleaseLiveObjects();
  void PushCommand(Command* command, bool isUpdate);
  static void MeanOfCube(int32_t resolution, const float* texels, float mean[3]);

  UpdateManagerProperties m_Properties;
  // Host thread.
  UpdateManagerWorkerProperties m_HostWorkerProperties;
  std::vector<CpuSystem*> m_HostSystems;
  std::vector<CpuSystem*> m_NeedOutputs;

  // The ring and the worker.
  mutable std::mutex m_Mutex;
  std::mutex m_OutputMutex;
  std::condition_variable m_Wake;
  std::condition_variable m_Idle;
  std::deque<Command*> m_Ring;
  bool m_Quit = false;
  bool m_Running = false;  // a command is executing
  std::thread m_Worker;
  std::atomic<int32_t> m_QueuedUpdates{0};
  std::atomic<int32_t> m_RunningUpdates{0};
  std::atomic<uint64_t> m_CompletedUpdates{0};

  // Update thread.
  UpdateManagerWorkerProperties m_WorkerProperties;
  std::vector<CpuSystem*> m_LiveSystems;
  std::vector<BaseProbeSet*> m_LiveProbeSets;
  std::map<GeoGuid, InputLight> m_Lights;
  std::map<GeoGuid, Environment> m_Environments;
};

/// The manager that runs on its own update thread with the thread group's workers.
class MultithreadCpuUpdateManager : public CpuUpdateManager {
 public:
  explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties) : CpuUpdateManager(properties) {}
};

}  // namespace Enlighten
