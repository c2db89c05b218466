// Sections: systems; the solve; the manager.

#include "Platform/Enlighten/EnlightenUpdateManager.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace Enlighten {

namespace {
// These labels are passed to GeoNew and GeoDelete; keep the same one for making and freeing an
// object.
constexpr const char kCommandLabel[] = "Command";
constexpr const char kSystemLabel[] = "CpuSystem";
constexpr const char kProbeSetLabel[] = "BaseProbeSet";
constexpr const char kManagerLabel[] = "CpuUpdateManager";

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5, stored as 128.
uint8_t ToByte(float value) {
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return uint8_t(clamped * 255.0f + 0.5f);
}

/// Writes one texel in the updater's byte order.
void StoreTexel(uint8_t* texel, int32_t format, const float rgb[3]) {
  const uint8_t r = ToByte(rgb[0]), g = ToByte(rgb[1]), b = ToByte(rgb[2]);
  // Format 5 puts the opaque alpha byte first; any other format puts it last.
  if (format == 5) {
    texel[0] = 255, texel[1] = r, texel[2] = g, texel[3] = b;
  } else {
    texel[0] = r, texel[1] = g, texel[2] = b, texel[3] = 255;
  }
}

/// A command made of a function over the manager.
class FunctionCommand : public Command {
 public:
  explicit FunctionCommand(std::function<void(CpuUpdateManager&)> function) : m_Function(std::move(function)) {}
  void Execute(CpuUpdateManager& manager) override { m_Function(manager); }

 private:
  std::function<void(CpuUpdateManager&)> m_Function;
};
}  // namespace

/// Grants commands made here the manager's inner operations.
class ManagerCommand {
 public:
  // The command made here is owned by whoever queues it, then by the ring, and is freed after it
  // has run.
  static Command* Make(std::function<void(CpuUpdateManager&)> function) {
    return Geo::GeoNew<FunctionCommand>(kCommandLabel, std::move(function));
  }
  static void RunUpdate(CpuUpdateManager& manager) { manager.RunUpdate(); }
  static std::vector<CpuSystem*>& Live(CpuUpdateManager& manager) { return manager.m_LiveSystems; }
  static std::vector<BaseProbeSet*>& LiveProbeSets(CpuUpdateManager& manager) { return manager.m_LiveProbeSets; }
  static void SetWorkerProperties(CpuUpdateManager& manager, const UpdateManagerWorkerProperties& properties) {
    manager.m_WorkerProperties = properties;
  }
  static void RemoveLight(CpuUpdateManager& manager, const GeoGuid& id) { manager.m_Lights.erase(id); }
  // Creates the environment entry if the id is new, otherwise overwrites its mean.
  static void SetEnvironmentMean(CpuUpdateManager& manager, const GeoGuid& id, const float mean[3]) {
    std::memcpy(manager.m_Environments[id].mean, mean, 12);
  }
  static void RemoveEnvironment(CpuUpdateManager& manager, const GeoGuid& id) { manager.m_Environments.erase(id); }
  // Lets RunUpdate include the system. It is queued after the output textures have been made, so
  // the worker does not look at them earlier.
  static void MarkReady(CpuSystem& system) { system.m_OutputsReady = true; }
};

// --- systems -------------------------------------------------------------------------------------

CpuSystem::CpuSystem(const SystemProperties& properties) : BaseSystem(properties) {}

// Gives back the references to the output textures; entries without a texture are skipped.
CpuSystem::~CpuSystem() {
  for (IGpuTexture*& texture : m_OutputTextures) {
    if (texture) texture->Release();
    texture = nullptr;
  }
}

void CpuSystem::Release() { Geo::GeoDelete(this, kSystemLabel); }

// Makes no texture. A null entry is accepted: GetOutputTextureData then answers null and SolveStep
// leaves that output out.
IGpuTexture* CpuSystem::CreateOutputTexture(int32_t /*index*/, int32_t /*kind*/) { return nullptr; }

// Clears the updated flags that RunUpdate raises, so that a later flag means a newer solve.
void CpuSystem::CommitUpdatedOutputs() {
  for (auto& flag : m_OutputUpdated) flag.store(false);
}

void* CpuSystem::GetOutputTextureData(int32_t index) {
  if (index < 0 || index >= kOutputCount || !m_OutputTextures[index]) return nullptr;
  IGpuTextureUpdater* updater = m_OutputTextures[index]->GetUpdater();
  return updater ? updater->GetTextureData() : nullptr;
}

// Falls back to 4, which StoreTexel writes with alpha last.
int32_t CpuSystem::GetOutputFormat(int32_t index) {
  if (index < 0 || index >= kOutputCount || !m_OutputTextures[index]) return 4;
  IGpuTextureUpdater* updater = m_OutputTextures[index]->GetUpdater();
  return updater ? updater->GetTextureFormat() : 4;
}

int32_t CpuSystem::GetOutputRowPitch(int32_t index) {
  if (index < 0 || index >= kOutputCount || !m_OutputTextures[index]) return 0;
  IGpuTextureUpdater* updater = m_OutputTextures[index]->GetUpdater();
  return updater ? updater->GetRowPitch() : 0;
}

// The unnamed last parameter carries no value; its type alone selects the system or the probe set
// overload.
BaseSystem* FindCommandTarget(CpuUpdateManager& manager, const GeoGuid& id, BaseSystem*) {
  return manager.FindLiveSystem(id);
}
BaseProbeSet* FindCommandTarget(CpuUpdateManager& manager, const GeoGuid& id, BaseProbeSet*) {
  return manager.FindLiveProbeSet(id);
}
void ApplyParameter(BaseSystem& target, const GeoGuid& environment) { target.SetEnvironmentId(environment); }
void ApplyParameter(BaseSystem& target, const SystemAlbedoData& data) { target.SetAlbedoData(data); }
void ApplyParameter(BaseProbeSet& target, const GeoGuid& environment) { target.SetEnvironmentId(environment); }
void ApplyParameter(BaseProbeSet& target, const ProbeSetOutput& output) { target.SetOutput(output); }

// Runs in ring order, so the light changes for the updates queued after this command and not for
// those before it.
void UpdateLightCommandGeneric::Execute(CpuUpdateManager& manager) { manager.SetLight(m_Light); }

void RunWorkerFunction(CpuUpdateManager& manager, const CopyInputLightingBufferInfo& info) {
  // An unknown system yields an empty result: nothing is copied, but the done flag is still set so
  // that a waiting host is released.
  const std::vector<float> lit = manager.ComputeLitPoints(info.system);
  if (info.destination) {
    // Capacity counts points, each three floats. With 12 lit points and a capacity of 10, 30 of
    // the 36 floats are copied; a negative capacity copies none.
    const size_t count = std::min(lit.size(), size_t(std::max(info.capacity, 0)) * 3);
    std::memcpy(info.destination, lit.data(), count * sizeof(float));
  }
  // Set after the copy, so a host that sees the flag true also sees the copied colours.
  if (info.done) info.done->store(true);
}

// --- the solve -----------------------------------------------------------------------------------

struct CpuUpdateManager::SolveShared {
  std::vector<CpuSystem*> systems;
  int32_t workerCount = 1;
  float bounceScale = 1.0f;
  float indirectScale = 1.0f;
  std::vector<InputLight> lights;
  const std::map<GeoGuid, Environment>* environments = nullptr;
};

namespace {

// One worker's progress through an update. The worker index selects its rows, and the cursor is
// the next system to solve; each worker has its own cursor and visits every system.
struct SolveTask : TaskData {
  const void* shared = nullptr;
  int32_t worker = 0;
  size_t cursor = 0;
};

struct PointLighting {
  float light[3];
  float direction[3];
};

/// L at a point and the direction to the light that lights it most (the normal when none).
PointLighting LightPoint(const InputPoint& point, const float environment[3], float bounceScale,
                         const std::vector<InputLight>& lights) {
  PointLighting out;
  float best = 0.0f;
  for (int c = 0; c < 3; ++c) {
    // The environment is a constant term, the same for every normal, and the only one that the
    // bounce scale affects.
    out.light[c] = environment[c] * bounceScale;
    out.direction[c] = point.normal[c];
  }
  for (const InputLight& light : lights) {
    float toLight[3];
    float attenuation = 1.0f;
    if (light.type == kDirectionalLight) {
      // The light's direction is the way it shines, so it is negated to point from the surface to
      // the light.
      for (int c = 0; c < 3; ++c) toLight[c] = -light.direction[c];
    } else {
      float v[3] = {light.position[0] - point.position[0], light.position[1] - point.position[1],
                    light.position[2] - point.position[2]};
      const float distance = std::sqrt(Dot(v, v));
      // Lights at or beyond their range add nothing. Rejecting a range of 0 or less here also
      // keeps the division below valid.
      if (light.range <= 0.0f || distance >= light.range) continue;
      // A light exactly at the point keeps a zero vector; its dot product with the normal is then
      // 0 and it adds nothing.
      if (distance > 0.0f)
        for (float& component : v) component /= distance;
      const float x = distance / light.range;
      // The falloff table is read in 16 steps without interpolation: range 10 and distance 4 give
      // x = 0.4, 6.4, entry 6. The min keeps the index at 15 or below.
      attenuation = light.falloff[std::min(15, int32_t(x * 16.0f))];
      if (light.type == kSpotLight) {
        // Since v points to the light, its negated dot with the spot's direction is the cosine of
        // the angle off the axis. With cosHalfAngle 0.5, a point at 0.4 lies outside the cone.
        const float along = -Dot(v, light.direction);
        if (along < light.cosHalfAngle) continue;
      }
      std::memcpy(toLight, v, sizeof(v));
    }
    const float nl = std::max(0.0f, Dot(point.normal, toLight));
    const float weight = attenuation * nl;
    if (weight <= 0.0f) continue;
    for (int c = 0; c < 3; ++c) out.light[c] += light.colour[c] * weight;
    // Lights are ranked by weight times the sum of their colour channels, so a near dim light can
    // lose to a bright distant one. The direction is the winner's alone, not a blend.
    const float strength = weight * (light.colour[0] + light.colour[1] + light.colour[2]);
    if (strength > best) {
      best = strength;
      std::memcpy(out.direction, toLight, sizeof(toLight));
    }
  }
  return out;
}

// Albedo comes from the host's buffer if it covers the point, else from the material data's
// default colours, else white. Emission comes from its buffer or stays black.
void PointSurface(const CpuSystem& system, int32_t p, float albedo[3], float emission[3]) {
  const SystemAlbedoData& data = system.GetAlbedoData();
  const SystemProperties& properties = system.GetProperties();
  albedo[0] = albedo[1] = albedo[2] = 1.0f;
  emission[0] = emission[1] = emission[2] = 0.0f;
  if (data.albedo && p < data.albedo->pointCount) {
    std::memcpy(albedo, data.albedo->Colours() + p * 4, 12);
  } else if (properties.materialData && properties.workspace) {
    // The material data's default colour of the point's cluster.
    const DataBlock& defaults = properties.materialData->blocks[1];
    const int32_t cluster = GetInputPoints(*properties.workspace)[p].cluster;
    // Each default colour takes four bytes, so cluster 3 reads from byte 12 and needs a length of
    // at least 16. The sum is done in 64 bits so that a large cluster index cannot overflow the
    // check.
    if (defaults.data && cluster >= 0 && int64_t(cluster) * 4 + 4 <= defaults.length) {
      const auto* rgba = static_cast<const uint8_t*>(defaults.data) + cluster * 4;
      for (int c = 0; c < 3; ++c) albedo[c] = rgba[c] / 255.0f;
    }
  }
  if (data.emissive && p < data.emissive->pointCount) std::memcpy(emission, data.emissive->Colours() + p * 4, 12);
}

}  // namespace

// Returns true while the task has more steps, so a caller repeats it until false. A task without a
// step function ends at once.
bool RunTaskStep(void* taskData, int32_t argument) {
  auto& task = *static_cast<TaskData*>(taskData);
  return task.step ? task.step(task, argument) : false;
}

/// One system's rows of this worker.
bool SolveStep(TaskData& data, int32_t /*argument*/) {
  auto& task = static_cast<SolveTask&>(data);
  const auto& shared = *static_cast<const CpuUpdateManager::SolveShared*>(task.shared);
  if (task.cursor >= shared.systems.size()) return false;
  // The cursor advances before the work, so the next step of this task starts at the next system.
  CpuSystem& system = *shared.systems[task.cursor++];
  const SystemProperties& properties = system.GetProperties();
  // Core, workspace and texel map are used unchecked here; CreateSystem refuses systems that lack
  // one of them.
  const RadSystemCore& core = *properties.core;
  const int32_t width = core.header.outputWidth, height = core.header.outputHeight;
  const int32_t* texelPoints = GetTexelPoints(core);
  const InputPoint* points = GetInputPoints(*properties.workspace);
  const int32_t pointCount = GetNumberOfPointsInInputWorkspace(properties.workspace);
  float environment[3] = {0, 0, 0};
  auto found = shared.environments->find(system.GetEnvironmentId());
  // A system whose environment id is unknown is lit with a black environment.
  if (found != shared.environments->end()) std::memcpy(environment, found->second.mean, sizeof(environment));

  auto* out0 = static_cast<uint8_t*>(system.GetOutputTextureData(kOutputIrradiance));
  auto* out1 = static_cast<uint8_t*>(system.GetOutputTextureData(kOutputDirectional));
  const int32_t pitch0 = system.GetOutputRowPitch(kOutputIrradiance);
  const int32_t pitch1 = system.GetOutputRowPitch(kOutputDirectional);
  const int32_t format0 = system.GetOutputFormat(kOutputIrradiance);
  const int32_t format1 = system.GetOutputFormat(kOutputDirectional);

  // Rows are dealt out in turn: of 4 workers, worker 1 writes rows 1, 5, 9 and so on. No two
  // workers write the same row, so they need no lock between them. A worker whose index is not
  // below the height has no row here.
  for (int32_t y = task.worker; y < height; y += shared.workerCount) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t p = texelPoints[int64_t(y) * width + x];
      uint8_t* t0 = out0 ? out0 + int64_t(y) * pitch0 + int64_t(x) * 4 : nullptr;
      uint8_t* t1 = out1 ? out1 + int64_t(y) * pitch1 + int64_t(x) * 4 : nullptr;
      // A texel without a valid point is cleared in all four bytes, alpha included, whereas a
      // solved texel has alpha 255.
      if (p < 0 || p >= pointCount) {
        if (t0) std::memset(t0, 0, 4);
        if (t1) std::memset(t1, 0, 4);
        continue;
      }
      const PointLighting lit = LightPoint(points[p], environment, shared.bounceScale, shared.lights);
      float albedo[3], emission[3];
      PointSurface(system, p, albedo, emission);
      if (t0) {
        float colour[3];
        // Emission is added after the albedo product, so a black surface can still glow; the
        // indirect scale applies to both.
        for (int c = 0; c < 3; ++c) colour[c] = (albedo[c] * lit.light[c] + emission[c]) * shared.indirectScale;
        StoreTexel(t0, format0, colour);
      }
      if (t1) {
        float encoded[3];
        // Maps a direction component from -1..1 to 0..1, since the texel bytes hold no negative
        // values: -1 becomes 0 and 0 becomes 0.5.
        for (int c = 0; c < 3; ++c) encoded[c] = 0.5f + 0.5f * lit.direction[c];
        StoreTexel(t1, format1, encoded);
      }
    }
  }
  return task.cursor < shared.systems.size();
}

// --- the manager ---------------------------------------------------------------------------------

CpuUpdateManager::CpuUpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties) {
  // The thread group starts before the worker, because a command on the worker may hand it tasks.
  if (m_Properties.m_ThreadGroup) m_Properties.m_ThreadGroup->Start();
  StartWorker();
}

CpuUpdateManager::~CpuUpdateManager() {
  // Once the worker has been joined, the rest of the destructor can touch the live lists from this
  // thread.
  StopWorker();
  // Commands queued after the last stop still run, on this thread.
  for (;;) {
    Command* command = nullptr;
    {
      // The lock covers only taking the command. It must be free during Execute, which may call
      // back into the manager and lock it.
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_Ring.empty()) break;
      command = m_Ring.front();
      m_Ring.pop_front();
    }
    command->Execute(*this);
    Geo::GeoDelete(command, kCommandLabel);
  }
  ReleaseLiveObjects();
  if (IThreadGroup* group = m_Properties.m_ThreadGroup) {
    // The manager holds the group until here and gives it up only after the last command, which
    // could still be an update, has run.
    group->Stop();
    group->Release();
    m_Properties.m_ThreadGroup = nullptr;
  }
}

void CpuUpdateManager::Release() {
  // A subclass's members go before this base's destructor stops the worker.
  StopWorker();
  Geo::GeoDelete(this, kManagerLabel);
}

CpuSystem* CpuUpdateManager::CreateSystemObject(const SystemProperties& properties) {
  return Geo::GeoNew<CpuSystem>(kSystemLabel, properties);
}

// Frees the objects through the live lists, their owners. The host lists only point at the same
// systems, so they are just cleared. The worker must be stopped.
void CpuUpdateManager::ReleaseLiveObjects() {
  for (CpuSystem* system : m_LiveSystems) system->Release();
  m_LiveSystems.clear();
  for (BaseProbeSet* probeSet : m_LiveProbeSets) Geo::GeoDelete(probeSet, kProbeSetLabel);
  m_LiveProbeSets.clear();
  m_HostSystems.clear();
  m_NeedOutputs.clear();
}

// Does nothing when a worker exists. The quit flag is reset under the lock, or a restarted worker
// would leave as soon as the ring was empty.
void CpuUpdateManager::StartWorker() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Worker.joinable()) return;
  m_Quit = false;
  m_Worker = std::thread([this] { WorkerMain(); });
}

// Lets the queue drain, then asks the worker to quit and joins it outside the lock, which the
// worker needs in order to finish. A second call finds nothing to join and returns.
void CpuUpdateManager::StopWorker() {
  WaitForWorker();
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Worker.joinable()) return;
    m_Quit = true;
  }
  m_Wake.notify_all();
  m_Worker.join();
}

// Waits until the ring is empty and no command is running. Without a worker it returns at once, as
// nobody would empty the ring. A command must not call this on the worker thread: its own running
// flag would keep the wait from ending.
void CpuUpdateManager::WaitForWorker() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  if (!m_Worker.joinable()) return;
  m_Idle.wait(lock, [this] { return m_Ring.empty() && !m_Running; });
}

void CpuUpdateManager::WorkerMain() {
  pthread_setname_np(pthread_self(), "EnlightenWorker");
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    // The loop ends only on an empty ring, so a quit request still lets commands already queued
    // run.
    m_Wake.wait(lock, [this] { return m_Quit || !m_Ring.empty(); });
    if (m_Ring.empty()) break;  // quit with nothing left
    Command* command = m_Ring.front();
    m_Ring.pop_front();
    // Covers the time when the command has left the ring but is still executing; without it a
    // waiter would take the empty ring for idle.
    m_Running = true;
    // Commands run unlocked, so the host can queue more during a long solve.
    lock.unlock();
    command->Execute(*this);
    Geo::GeoDelete(command, kCommandLabel);
    lock.lock();
    m_Running = false;
    if (m_Ring.empty()) m_Idle.notify_all();
  }
  m_Idle.notify_all();
}

// Takes ownership of the command. The ring keeps first-in, first-out order, on which additions,
// removals and updates rely.
void CpuUpdateManager::PushCommand(Command* command, bool isUpdate) {
  if (!command) return;
  // Counted before the command enters the ring, so that the worker's matching decrement cannot
  // come first.
  if (isUpdate) m_QueuedUpdates.fetch_add(1);
  bool stopped;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Ring.push_back(command);
    stopped = !m_Worker.joinable();
  }
  // StartWorker takes the same mutex, so it is called after the block has released it. A manager
  // whose worker was stopped thus resumes with the next command.
  if (stopped) StartWorker();
  m_Wake.notify_one();
}

void CpuUpdateManager::EnqueueCommand(Command* command) { PushCommand(command, false); }

// Counts updates only; other queued commands do not make the manager busy. With a limit of 2, one
// running and one queued update answer true.
bool CpuUpdateManager::IsBusy() const {
  return m_QueuedUpdates.load() + m_RunningUpdates.load() >= m_HostWorkerProperties.m_MaxQueuedUpdates;
}

void CpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties) {
  // Two copies are kept: the host's serves IsBusy at once, and the worker's changes in ring order,
  // so that updates already queued still solve with the earlier scales.
  m_HostWorkerProperties = properties;
  PushCommand(ManagerCommand::Make([properties](CpuUpdateManager& manager) {
                ManagerCommand::SetWorkerProperties(manager, properties);
              }),
              false);
}

CpuSystem* CpuUpdateManager::CreateSystem(const SystemProperties& properties) {
  // The solve uses these three without checking, so a system lacking one is refused here.
  if (!properties.core || !properties.workspace || !GetTexelPoints(*properties.core)) return nullptr;
  return CreateSystemObject(properties);
}

BaseProbeSet* CpuUpdateManager::CreateProbeSet(const ProbeSetProperties& properties) {
  if (!properties.core) return nullptr;
  return Geo::GeoNew<BaseProbeSet>(kProbeSetLabel, properties);
}

// Hands the system to the manager. The host lists change at once on the calling thread and without
// a lock, so calls that touch them must not overlap. The live list changes on the worker, but
// solving waits until FlushAndCommit has made the outputs.
void CpuUpdateManager::EnqueueAddSystem(CpuSystem* system) {
  if (!system) return;
  m_HostSystems.push_back(system);
  m_NeedOutputs.push_back(system);
  PushCommand(
      ManagerCommand::Make([system](CpuUpdateManager& manager) { ManagerCommand::Live(manager).push_back(system); }),
      false);
}

void CpuUpdateManager::EnqueueRemoveSystem(const GeoGuid& id) {
  auto matches = [&id](CpuSystem* system) { return system->GetId() == id; };
  // The host's pointers go first, because once the command is queued the worker may free the
  // system at any time.
  m_HostSystems.erase(std::remove_if(m_HostSystems.begin(), m_HostSystems.end(), matches), m_HostSystems.end());
  m_NeedOutputs.erase(std::remove_if(m_NeedOutputs.begin(), m_NeedOutputs.end(), matches), m_NeedOutputs.end());
  // The id is captured by value as the caller's may be gone by then. Updates queued earlier finish
  // with the system before it is released; an unknown id does nothing.
  PushCommand(ManagerCommand::Make([id](CpuUpdateManager& manager) {
                auto& live = ManagerCommand::Live(manager);
                for (auto it = live.begin(); it != live.end(); ++it) {
                  if (!((*it)->GetId() == id)) continue;
                  CpuSystem* system = *it;
                  live.erase(it);
                  system->Release();
                  return;
                }
              }),
              false);
}

// The manager owns the set from here on: it is freed by EnqueueRemoveProbeSet or with the manager.
void CpuUpdateManager::EnqueueAddProbeSet(BaseProbeSet* probeSet) {
  if (!probeSet) return;
  PushCommand(ManagerCommand::Make([probeSet](CpuUpdateManager& manager) {
                ManagerCommand::LiveProbeSets(manager).push_back(probeSet);
              }),
              false);
}

void CpuUpdateManager::EnqueueRemoveProbeSet(const GeoGuid& id) {
  PushCommand(ManagerCommand::Make([id](CpuUpdateManager& manager) {
                auto& live = ManagerCommand::LiveProbeSets(manager);
                for (auto it = live.begin(); it != live.end(); ++it) {
                  if (!((*it)->GetId() == id)) continue;
                  BaseProbeSet* probeSet = *it;
                  live.erase(it);
                  Geo::GeoDelete(probeSet, kProbeSetLabel);
                  return;
                }
              }),
              false);
}

void CpuUpdateManager::EnqueueRemoveLight(const GeoGuid& id) {
  PushCommand(ManagerCommand::Make([id](CpuUpdateManager& manager) { ManagerCommand::RemoveLight(manager, id); }),
              false);
}

void CpuUpdateManager::EnqueueRemoveEnvironment(const GeoGuid& id) {
  PushCommand(ManagerCommand::Make([id](CpuUpdateManager& manager) { ManagerCommand::RemoveEnvironment(manager, id); }),
              false);
}

// Averages the RGB of six square faces with four floats per texel, alpha ignored: resolution 2
// gives 2 * 2 * 6 = 24 texels. Missing texels or a resolution of 0 or less give black.
void CpuUpdateManager::MeanOfCube(int32_t resolution, const float* texels, float mean[3]) {
  mean[0] = mean[1] = mean[2] = 0.0f;
  if (!texels || resolution <= 0) return;
  const int64_t count = int64_t(resolution) * resolution * 6;
  double sums[3] = {0, 0, 0};
  for (int64_t t = 0; t < count; ++t)
    for (int c = 0; c < 3; ++c) sums[c] += texels[t * 4 + c];
  for (int c = 0; c < 3; ++c) mean[c] = float(sums[c] / double(count));
}

void CpuUpdateManager::EnqueueSetEnvironment(const GeoGuid& id, int32_t resolution, const float* texels) {
  // The mean is taken now, so the host may rewrite its buffer at once.
  float mean[3];
  MeanOfCube(resolution, texels, mean);
  std::array<float, 3> value = {mean[0], mean[1], mean[2]};
  // The array carries the mean by value into the command, since the local mean is gone when it
  // runs.
  PushCommand(ManagerCommand::Make([id, value](CpuUpdateManager& manager) {
                ManagerCommand::SetEnvironmentMean(manager, id, value.data());
              }),
              false);
}

void CpuUpdateManager::EnqueueEnvironmentChanged(const GeoGuid& id, int32_t resolution, const float* texels) {
  EnqueueSetEnvironment(id, resolution, texels);
}

void CpuUpdateManager::RequestUpdate(int32_t /*systems*/) {
  // Every update of this kit rewrites all systems; the request only orders itself in the ring.
  PushCommand(ManagerCommand::Make([](CpuUpdateManager&) {}), false);
}

// The host's frame step: makes outputs for new systems, commits finished ones, then queues one
// update. Commands enqueued before this call take effect in that update. It does not ask IsBusy,
// so a host that wants to limit the queue checks that first.
void CpuUpdateManager::FlushAndCommit() {
  for (CpuSystem* system : m_NeedOutputs) {
    for (int32_t index : {kOutputIrradiance, kOutputDirectional}) {
      // Textures are made on the calling thread, and only for empty slots. One that comes back
      // null is not asked for again, as the list is cleared below.
      if (!system->m_OutputTextures[index]) system->m_OutputTextures[index] = system->CreateOutputTexture(index, index);
    }
    PushCommand(ManagerCommand::Make([system](CpuUpdateManager&) { ManagerCommand::MarkReady(*system); }), false);
  }
  m_NeedOutputs.clear();
  for (CpuSystem* system : m_HostSystems) {
    bool updated = false;
    // One updated output is enough, as the commit clears the flags of all of them.
    for (int32_t index = 0; index < kOutputCount; ++index) updated = updated || system->IsOutputUpdated(index);
    if (updated) system->CommitUpdatedOutputs();
  }
  PushCommand(ManagerCommand::Make([](CpuUpdateManager& manager) { ManagerCommand::RunUpdate(manager); }), true);
}

// Searches the worker's list without a lock, so it belongs in commands. A system is found only
// after its add command has run.
BaseSystem* CpuUpdateManager::FindLiveSystem(const GeoGuid& id) {
  for (CpuSystem* system : m_LiveSystems)
    if (system->GetId() == id) return system;
  return nullptr;
}

BaseProbeSet* CpuUpdateManager::FindLiveProbeSet(const GeoGuid& id) {
  for (BaseProbeSet* probeSet : m_LiveProbeSets)
    if (probeSet->GetId() == id) return probeSet;
  return nullptr;
}

void CpuUpdateManager::RunUpdate() {
  // Raised before the queued count is lowered, so for a moment the update counts twice instead of
  // being missing from both.
  m_RunningUpdates.fetch_add(1);
  m_QueuedUpdates.fetch_sub(1);
  SolveShared shared;
  // Live systems whose outputs are not made yet are left out of this update.
  for (CpuSystem* system : m_LiveSystems)
    if (system->m_OutputsReady) shared.systems.push_back(system);
  shared.bounceScale = m_WorkerProperties.m_BounceScale;
  shared.indirectScale = m_WorkerProperties.m_IndirectOutputScale;
  // Flattened to a vector for the per-texel loops. The environments are only pointed to, which
  // works because their map changes through commands and this one occupies the worker.
  for (const auto& entry : m_Lights) shared.lights.push_back(entry.second);
  shared.environments = &m_Environments;
  IThreadGroup* group = m_Properties.m_ThreadGroup;
  const int32_t workers = group ? std::max(group->GetThreadCount(), 1) : 1;
  shared.workerCount = workers;
  // Sized once up front, because the records keep pointers into the task vector, which must not
  // reallocate.
  std::vector<SolveTask> tasks(static_cast<size_t>(workers));
  std::vector<TaskRecord> records(static_cast<size_t>(workers));
  for (int32_t i = 0; i < workers; ++i) {
    SolveTask& task = tasks[size_t(i)];
    task.step = &SolveStep;
    task.shared = &shared;
    task.worker = i;
    task.cursor = 0;
    records[size_t(i)] = {&tasks[size_t(i)], m_Properties.m_Limiter, 0};
  }
  // Held while textures and probe records are written and until the counters change, so another
  // holder of this mutex does not see a half-written update.
  std::lock_guard<std::mutex> outputs(m_OutputMutex);
  if (!shared.systems.empty()) {
    if (group && group->GetThreadCount() > 0) {
      // The tasks and their shared data are locals of this function, so Execute has to be finished
      // with them when it returns.
      group->Execute(records.data());
    } else {
      // Without threads there is one task with a stride of 1, so worker 0 covers every row of
      // every system here.
      while (RunTaskStep(&tasks[0], 0)) {
      }
    }
    for (CpuSystem* system : shared.systems) {
      // Flags are raised after all rows are written; FlushAndCommit reads them on the host side.
      system->SetOutputUpdated(kOutputIrradiance, true);
      system->SetOutputUpdated(kOutputDirectional, true);
      system->m_SolveCount.fetch_add(1);
    }
  }
  SolveProbeSets();
  // Completed goes up before running goes down, so a finished update does not vanish from both
  // counts.
  m_CompletedUpdates.fetch_add(1);
  m_RunningUpdates.fetch_sub(1);
}

void CpuUpdateManager::SolveProbeSets() {
  for (BaseProbeSet* probeSet : m_LiveProbeSets) {
    const ProbeSetOutput& output = probeSet->GetOutput();
    if (!output.records) continue;
    float environment[3] = {0, 0, 0};
    auto env = m_Environments.find(probeSet->GetEnvironmentId());
    if (env != m_Environments.end()) std::memcpy(environment, env->second.mean, sizeof(environment));
    // The smaller of the host's record count and the set's probe count, so neither side is
    // overrun.
    const int32_t count = std::min(output.count, probeSet->GetProbeCount());
    for (int32_t i = 0; i < count; ++i) {
      // A probe's record is 12 floats, four per colour channel. Only floats 0, 4 and 8 receive the
      // environment's red, green and blue; the other nine are zero. Lights do not enter.
      float* record = output.records + int64_t(i) * 12;
      std::memset(record, 0, 12 * sizeof(float));
      for (int c = 0; c < 3; ++c) record[c * 4] = environment[c];
    }
  }
}

// Reads the lights and environments without a lock, so it must run on the worker, as it does
// through RunWorkerFunction.
std::vector<float> CpuUpdateManager::ComputeLitPoints(const GeoGuid& id) {
  std::vector<float> lit;
  BaseSystem* found = FindLiveSystem(id);
  if (!found) return lit;
  auto& system = static_cast<CpuSystem&>(*found);
  const InputWorkspace* workspace = system.GetProperties().workspace;
  const int32_t count = GetNumberOfPointsInInputWorkspace(workspace);
  std::vector<InputLight> lights;
  for (const auto& entry : m_Lights) lights.push_back(entry.second);
  float environment[3] = {0, 0, 0};
  auto env = m_Environments.find(system.GetEnvironmentId());
  if (env != m_Environments.end()) std::memcpy(environment, env->second.mean, sizeof(environment));
  lit.resize(size_t(count) * 3);
  for (int32_t p = 0; p < count; ++p) {
    const PointLighting lighting =
        LightPoint(GetInputPoints(*workspace)[p], environment, m_WorkerProperties.m_BounceScale, lights);
    float albedo[3], emission[3];
    PointSurface(system, p, albedo, emission);
    // Reflected light only: emission is fetched but not added, and the indirect scale is not
    // applied, unlike in the solve's texels.
    for (int c = 0; c < 3; ++c) lit[size_t(p) * 3 + size_t(c)] = albedo[c] * lighting.light[c];
  }
  return lit;
}

}  // namespace Enlighten
