#pragma once
// The particle system component (class 198): its main settings, seventeen modules, live and
// staging particle storages and the run-time state the per-frame update works on. It plays on
// awake, joins the update list while it plays or has particles, and is updated in one job per
// system between the script update and rendering (ParticleSystemUpdate.cpp).
//
// Registered by the host beside the physics classes, so a scene's systems load and play on awake.
// The Shape module's mesh data is held by count for an update (the system's own hold and each
// parent's whose sub-emitter it is, the data going with the last, so a sub-emitter that ends its
// update first keeps what its parent emits into), so an edit meanwhile copies on write and a
// steady frame allocates nothing; mesh edits only mark the triangle table stale, rebuilt at the
// next begin hook.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ParticleRenderValues.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemTypes.h"
#include "Runtime/Particles/ShapeModule.h"

class InitialModule;
class SizeModule;
class RotationModule;
class ColorModule;
class UVModule;
class VelocityModule;
class InheritVelocityModule;
class ForceModule;
class ExternalForcesModule;
class ClampVelocityModule;
class SizeBySpeedModule;
class RotationBySpeedModule;
class ColorBySpeedModule;
class CollisionModule;
class SubModule;
class Transform;
class BaseRenderer;
class Camera;

class ParticleSystem : public Component {
  VELTO_DECLARE_OBJECT_CLASS(ParticleSystem, Component)

 public:
  ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
  ~ParticleSystem() override;

  static void InitializeClass();
  static void CleanupClass();

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void OnReset() override;
  void Deactivate(int32_t mode) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void Play(bool withPrewarm = true);
  void Clear(bool updateBounds, bool keepPlaying);
  void StopAndClear();
  void Reset();
  float EvaluateStartDelay() const;
  void OnTransformChanged(uint32_t mask);
  /// The emitter transform of the scaling mode into `matrix` (and the state's scales).
  void UpdateEmitterTransform(Transform& transform, Matrix4x4f& matrix);

  // Procedural path, bounds and suspension (ParticleSystemProcedural.cpp).
  /// Whether the settings allow recreating every particle from its emission record.
  bool ComputeProceduralSupport() const;
  /// Supported, not blocked, and not drawn stretched (main thread: reads the renderer).
  bool IsProcedural() const;
  void RecordProceduralEmission(uint64_t spreadCount, int32_t count, float emissionTime, float step);
  /// Recreates the living particles from the emission records.
  void RebuildProcedural(ParticleStorage& particles);
  /// The renderer scene's visibility reports: a procedural system suspends while unseen and
  /// catches up when seen again.
  void BecameVisible();
  void BecameInvisible();
  /// Suspends the system: out of the update list, particles and state kept.
  void Cull();
  /// Whether the bounds are estimated from the settings (the update job's view of IsProcedural).
  bool EstimatesBounds() const;
  /// The procedural estimate of the bounds in simulation space, before the size margin.
  void EstimateProceduralBounds(Vector3f& lo, Vector3f& hi) const;

  size_t GetParticleCount() const { return m_Particles->Count(); }
  ParticleStorage& GetParticles() { return *m_Particles; }
  ParticleStorage& GetStagingParticles() { return m_StagingParticles; }
  void GetUVTiles(int32_t& tilesX, int32_t& tilesY) const;
  /// The eight modules the geometry jobs share with the live storage.
  ParticleRenderModules GetRenderModules() const;
  /// Whether drawing needs frame positions (the texture-sheet module is on).
  bool HasFramePositions() const;
  /// Remembers the CPU fence of the last geometry batch; the next update waits on it first.
  static void SetDeviceFence(uint32_t fence);
  static void WaitForDeviceFence();
  /// The batch callback of particle renderers: completes the updates, then builds the geometry.
  static void PrepareRenderersForCamera(BaseRenderer* const* renderers, size_t count, Camera& camera);
  UVModule& GetUVModule() { return *m_UVModule; }
  ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
  SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }

  /// min(maxNumParticles, old count + n) particles; the first new index.
  size_t AllocateParticles(ParticleStorage& storage, size_t n);
  /// ceil(max rate x max lifetime) + the largest burst sum within one lifetime.
  int32_t EstimateMaxParticles() const;
  void ConfigureParticleArrays();
  void MergeStagingParticles();

  // Update list (ParticleSystemUpdate.cpp).
  void AddToManager();
  void RemoveFromManager();
  int32_t GetManagerIndex() const { return m_ManagerIndex; }
  void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
  void BeginUpdate(bool fixedStep, float dt);
  void EndUpdate();
  void UpdateImmediate(bool fixedStep, bool procedural, float dt);
  static void UpdateJob(void* system);
  static void BeginUpdateAll();
  static void EndUpdateAll();
  static void WaitForUpdateJobs();

  // Sub-emitters (ParticleSubEmitters.cpp): records of this system's sub-emitters for one
  // update, the events its job queued, and their emission into a sub-emitter.
  int32_t GatherSubEmitters();
  /// An upper estimate of the emissions per sub-emitter in the coming update.
  int32_t EstimateSubEmitterEvents(bool fixedStep, float dt);
  void FlushSubEmitterEvents();
  /// Each record's copy of its sub-emitter's emission generator, back into the sub-emitter.
  void WriteBackSubEmitterGenerators();
  void EmitFromEvent(const SubEmitterEventRecord& event, bool toStaging);
  void StartAsSubEmitter();

  // World collision and messages (ParticleSystemCollision.cpp).
  void UpdateModulesAfterIntegration(ParticleStorage& particles, size_t first, float dt);
  bool WantsWorldCollisionQueries() const;
  /// Main thread, once per frame before the jobs: shares "particleRaycastBudget" among the
  /// listed systems that query at Medium and Low quality.
  static void UpdateCollisionRayBudgets(ParticleSystem* const* systems, size_t count);
  int32_t GetFrameRayBudget() const { return m_CollisionRayBudget; }
  /// "OnParticleCollision" to this object and each collided one, from the last update's events.
  void SendCollisionMessages();
  /// The end hook's messages: every listed system with "collisionMessages" on an active object.
  static void SendAllCollisionMessages(const dynamic_array<ParticleSystem*>& systems);

  // Immediate simulation (ParticleSystemPrewarm.cpp).
  /// Simulates t seconds at once (after a restart: the prewarm span of t) and leaves the
  /// system paused. Main thread only.
  void Simulate(float t, bool restart);
  void Prewarm();
  bool ComputePrewarm(float& span, float t);
  /// The longest time a particle chain started now stays visible through the sub-emitters.
  static float GetMaxSubEmitterLifetime(const ParticleSystem& system, float base);

  // Simulation (ParticleSystemSimulation.cpp).
  void Update(ParticleStorage& particles, bool fixedStep, bool procedural, int64_t rayBudget, float dt);
  static float GetStepSize(bool fixedStep, float scaledDt);
  void AdvanceTime(ParticleStorage& particles, size_t first, bool procedural, float baseStep);
  void SimulateStep(ParticleStorage& particles, size_t first, float step);
  void UpdateModulesBeforeIntegration(ParticleStorage& particles, size_t first, size_t end, float dt);
  void Integrate(ParticleStorage& particles, size_t first, float dt);
  void EmitContinuous(ParticleStorage& particles, int32_t spreadCount, int32_t count, float tEnd, float dt,
                      float offset);
  void StartParticles(const EmissionState& timing, const Vector3f& emitterVelocity, const Matrix4x4f& emission,
                      ParticleStorage& particles, size_t first, int32_t spreadCount, float dt, float tEnd,
                      float offset);
  void ApplyStartSpeed(ParticleStorage& particles, size_t first, const Vector3f& v, bool applySpeed, float tEnd);
  /// Removes particle i (the last one moves into its slot); `count` drops by one.
  void KillParticle(ParticleStorage& particles, size_t i, size_t& count);
  void UpdateBounds(const ParticleStorage& particles);
  /// Hands the world bounds to the game object's particle renderer when there is one.
  void PushBoundsToRenderer();
  /// Copies the renderer's terms of the measured bounds into the run-time state (main thread).
  void CaptureRendererBoundsTerms();
  /// Gives the game object a particle renderer with no material when it has none.
  void AddRendererIfMissing();
  AABB GetWorldBounds() const;

  ParticleSystemMainSettings& GetMainSettings() { return *m_MainSettings; }
  const ParticleSystemMainSettings& GetMainSettings() const { return *m_MainSettings; }
  ParticleSystemRuntimeState& GetState() { return *m_State; }
  const ParticleSystemRuntimeState& GetState() const { return *m_State; }
  InitialModule& GetInitialModule() { return *m_InitialModule; }
  const InitialModule& GetInitialModule() const { return *m_InitialModule; }
  const SubModule& GetSubModule() const { return *m_SubModule; }
  ShapeModule& GetShapeModule() { return m_ShapeModule; }
  EmissionModule& GetEmissionModule() { return m_EmissionModule; }
  CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
  ColorModule& GetColorModule() { return *m_ColorModule; }
  SubModule& GetSubModule() { return *m_SubModule; }
  InheritVelocityModule& GetInheritVelocityModule() { return *m_InheritVelocityModule; }
  SizeModule& GetSizeModule() { return *m_SizeModule; }
  RotationModule& GetRotationModule() { return *m_RotationModule; }
  RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
  VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
  ForceModule& GetForceModule() { return *m_ForceModule; }
  ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
  ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
  float GetFrameDeltaTime() const { return m_FrameDeltaTime; }
  void SetFrameDeltaTime(float dt) { m_FrameDeltaTime = dt; }

 private:
  template <class TransferFunction>
  void TransferModules(TransferFunction& transfer);
  /// The update preparation's sub-emitter records, event queue and collision planes.
  void PrepareSubEmittersAndCollision(bool fixedStep, float dt);
  /// The update completion's flush, generator write-back and releases.
  void FinishSubEmittersAndCollision();

  ParticleStorage* m_Particles = nullptr;
  ParticleStorage m_StagingParticles;
  ParticleSystemMainSettings* m_MainSettings = nullptr;
  ParticleSystemRuntimeState* m_State = nullptr;
  InitialModule* m_InitialModule = nullptr;
  ShapeModule m_ShapeModule;
  bool m_HoldsShapeMeshData = false;  // this system's own hold of the shape's mesh data, for one update
  EmissionModule m_EmissionModule;
  SizeModule* m_SizeModule = nullptr;
  RotationModule* m_RotationModule = nullptr;
  ColorModule* m_ColorModule = nullptr;
  UVModule* m_UVModule = nullptr;
  VelocityModule* m_VelocityModule = nullptr;
  InheritVelocityModule* m_InheritVelocityModule = nullptr;
  ForceModule* m_ForceModule = nullptr;
  ExternalForcesModule* m_ExternalForcesModule = nullptr;
  ClampVelocityModule* m_ClampVelocityModule = nullptr;
  SizeBySpeedModule* m_SizeBySpeedModule = nullptr;
  RotationBySpeedModule* m_RotationBySpeedModule = nullptr;
  ColorBySpeedModule* m_ColorBySpeedModule = nullptr;
  CollisionModule* m_CollisionModule = nullptr;
  SubModule* m_SubModule = nullptr;
  float m_FrameDeltaTime = 1.0f;
  int32_t m_CollisionQualitySeen = 0;
  int32_t m_CollisionSkipPeriod = 0;
  int32_t m_CollisionSkipCounter = 0;
  int32_t m_CollisionRayBudget = 0;
  int32_t m_ManagerIndex = -1;
};

/// Takes a start delay off a span of time: the span left once the delay has run out.
void ConsumeStartDelay(float& delay, float& x);

/// Registers class 198 and the particle module interface with the engine.
void RegisterParticleSystemClasses();
