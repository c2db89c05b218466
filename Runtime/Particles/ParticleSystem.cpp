/*
 * Builds, loads, starts, clears and destroys a particle system, and supplies its emitter matrix
 * and particle slots. Loaded data passes through Transfer, which clamps the main settings and
 * derives the procedural flags; OnLoadComplete then seeds modules, computes the matrices and may
 * call Play, which joins the update list or stays suspended. AllocateParticles makes room for new
 * particles, and MergeStagingParticles moves staged ones into the live storage. Update jobs work
 * on the same storage and run-time state, so the destructor and Deactivate wait for them first.
 * Eight modules are shared with render jobs and are freed together with the live storage.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleRenderValues.h"
#include "Runtime/Particles/ParticleWindSources.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/Transfers.h"

ParticleSystemMainSettings::ParticleSystemMainSettings() {
  MinMaxCurve::SetConstantCurve(startDelay.maxCurve, startDelay.polynomials[0], 1.0f);
  // The polynomials are derived from the curve and its scalar, so each write to a scalar in this
  // file is followed by RebuildPolynomials.
  startDelay.scalar = 0.0f;
  startDelay.RebuildPolynomials();
}

// Keeps lengthInSec within 0.1 to 100000 and the delay scalar and speed at zero or above. A length
// of 0.05 becomes 0.1 and one of 250000 becomes 100000; speed has no upper bound.
void ParticleSystemMainSettings::CheckConsistency() {
  // NaN goes to the lower bound in each clamp.
  lengthInSec = lengthInSec >= 0.1f ? std::min(lengthInSec, 100000.0f) : 0.1f;
  startDelay.scalar = startDelay.scalar > 0.0f ? startDelay.scalar : 0.0f;
  startDelay.RebuildPolynomials();
  speed = speed > 0.0f ? speed : 0.0f;
}

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode),
      m_MainSettings(new ParticleSystemMainSettings),
      m_State(new ParticleSystemRuntimeState),
      m_InitialModule(new InitialModule),
      m_SizeModule(new SizeModule),
      m_RotationModule(new RotationModule),
      m_ColorModule(new ColorModule),
      m_UVModule(new UVModule),
      m_VelocityModule(new VelocityModule),
      m_InheritVelocityModule(new InheritVelocityModule),
      m_ForceModule(new ForceModule),
      m_ExternalForcesModule(new ExternalForcesModule),
      m_ClampVelocityModule(new ClampVelocityModule),
      m_SizeBySpeedModule(new SizeBySpeedModule),
      m_RotationBySpeedModule(new RotationBySpeedModule),
      m_ColorBySpeedModule(new ColorBySpeedModule),
      m_CollisionModule(new CollisionModule),
      m_SubModule(new SubModule) {
  m_Particles = new ParticleStorage;
}

// The pointers are borrowed, not copied. This set must stay the exact complement of the modules
// the destructor deletes itself: a module in both would be freed twice, one in neither would leak.
ParticleRenderModules ParticleSystem::GetRenderModules() const {
  ParticleRenderModules modules;
  modules.color = m_ColorModule;
  modules.colorBySpeed = m_ColorBySpeedModule;
  modules.initial = m_InitialModule;
  modules.rotation = m_RotationModule;
  modules.rotationBySpeed = m_RotationBySpeedModule;
  modules.size = m_SizeModule;
  modules.sizeBySpeed = m_SizeBySpeedModule;
  modules.uv = m_UVModule;
  return modules;
}

bool ParticleSystem::HasFramePositions() const { return m_UVModule->enabled; }

ParticleSystem::~ParticleSystem() {
  // This system's job may still be writing its storage and state.
  if (m_ManagerIndex >= 0) WaitForUpdateJobs();
  RemoveFromManager();
  // The snapshots, sub-emitter records and collision planes are all reached through m_State, so
  // they are released before it is deleted.
  FreeWindSnapshots(*m_State);
  // A system destroyed between the two frame hooks still holds this frame's records and planes.
  m_State->ReleaseSubEmitterData();
  CollisionModule::FreePlanes(*m_State);
  delete m_State;
  delete m_MainSettings;
  delete m_VelocityModule;
  delete m_InheritVelocityModule;
  delete m_ForceModule;
  delete m_ExternalForcesModule;
  delete m_ClampVelocityModule;
  delete m_CollisionModule;
  delete m_SubModule;
  // The render jobs that still hold the storage free the eight appearance modules with it.
  ReleaseParticleRenderShare(m_Particles, GetRenderModules());
}

void ParticleSystem::OnBeforeDestroy() {
  m_ShapeModule.RemoveFromMeshUsers();
  Super::OnBeforeDestroy();
}

// Each CheckConsistency follows its module's transfer directly and runs in every direction, so
// values are also brought into range when the system is written.
template <class TransferFunction>
void ParticleSystem::TransferModules(TransferFunction& transfer) {
  transfer.Transfer(*m_InitialModule, "InitialModule");
  m_InitialModule->CheckConsistency();
  transfer.Transfer(m_ShapeModule, "ShapeModule");
  m_ShapeModule.CheckConsistency();
  transfer.Transfer(m_EmissionModule, "EmissionModule");
  m_EmissionModule.CheckConsistency();
  transfer.Transfer(*m_SizeModule, "SizeModule");
  transfer.Transfer(*m_RotationModule, "RotationModule");
  transfer.Transfer(*m_ColorModule, "ColorModule");
  transfer.Transfer(*m_UVModule, "UVModule");
  m_UVModule->CheckConsistency();
  transfer.Transfer(*m_VelocityModule, "VelocityModule");
  transfer.Transfer(*m_InheritVelocityModule, "InheritVelocityModule");
  transfer.Transfer(*m_ForceModule, "ForceModule");
  transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
  transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
  m_ClampVelocityModule->CheckConsistency();
  transfer.Transfer(*m_SizeBySpeedModule, "SizeBySpeedModule");
  m_SizeBySpeedModule->CheckConsistency();
  transfer.Transfer(*m_RotationBySpeedModule, "RotationBySpeedModule");
  m_RotationBySpeedModule->CheckConsistency();
  transfer.Transfer(*m_ColorBySpeedModule, "ColorBySpeedModule");
  m_ColorBySpeedModule->CheckConsistency();
  transfer.Transfer(*m_CollisionModule, "CollisionModule");
  m_CollisionModule->CheckConsistency();
  transfer.Transfer(*m_SubModule, "SubModule");
}

template <class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  ParticleSystemMainSettings& s = *m_MainSettings;
  // Kept from before the read so that the end of the function can tell whether the mode really
  // changed.
  const int32_t scalingBefore = s.scalingMode;
  transfer.Transfer(s.lengthInSec, "lengthInSec");
  bool legacy = false;
  if constexpr (TransferFunction::IsSafeRead()) {
    // Version 1 data stores the start delay as one float and has no scaling mode. Only safe reads
    // can meet it; every other transfer uses the current layout.
    legacy = transfer.VersionAtMost(1);
    if (legacy) {
      float delay = s.startDelay.scalar;
      transfer.Transfer(delay, "startDelay");
      s.startDelay.scalar = delay;
      s.startDelay.RebuildPolynomials();
    } else {
      transfer.Transfer(s.startDelay, "startDelay");
    }
  } else {
    transfer.Transfer(s.startDelay, "startDelay");
  }
  transfer.Transfer(s.speed, "speed");
  transfer.Transfer(s.randomSeed, "randomSeed");
  transfer.Transfer(s.looping, "looping");
  transfer.Transfer(s.prewarm, "prewarm");
  transfer.Transfer(s.playOnAwake, "playOnAwake");
  transfer.Transfer(s.moveWithTransform, "moveWithTransform");
  if (legacy)
    s.scalingMode = kShapeOnlyScaling;
  else
    transfer.Transfer(s.scalingMode, "scalingMode");
  // Runs after both branches, so a delay taken from version 1 data is clamped like a current one.
  s.CheckConsistency();
  TransferModules(transfer);
  // Must follow TransferModules: it reads the initial module's loaded value, and the
  // inherit-velocity transfer would otherwise come after it. An old value of 0.5 turns the module
  // on with a constant 0.5; zero leaves the module as it was read.
  if (legacy && m_InitialModule->inheritVelocity > 0.0f) {
    // The inherited velocity of older data moves into the inherit-velocity module.
    m_InheritVelocityModule->enabled = true;
    m_InheritVelocityModule->m_Curve.minMaxState = kMMConstant;
    m_InheritVelocityModule->m_Curve.scalar = m_InitialModule->inheritVelocity;
    m_InheritVelocityModule->m_Curve.RebuildPolynomials();
  }
  if constexpr (TransferFunction::IsReading()) {
    // Support depends on the settings, so it is computed once everything is read. The procedural
    // path stays blocked until OnLoadComplete on an active object, or a restarting Play, lifts the
    // block.
    m_State->proceduralSupported = ComputeProceduralSupport();
    m_State->proceduralBlocked = true;
    if (s.scalingMode != scalingBefore) m_State->scalingModeChanged = true;
  }
}

VELTO_INSTANTIATE_TRANSFER(ParticleSystem)
VELTO_IMPLEMENT_TRANSFER_SLOTS(ParticleSystem)

float ParticleSystem::EvaluateStartDelay() const {
  // A fresh generator is seeded on each call and its first number used, so the same seed and
  // settings give the same delay and no other generator advances.
  RandomState random = MakeSeededRandom(m_MainSettings->randomSeed);
  const float r = NextRandomFloat(random);
  return EvaluateForParticle(m_MainSettings->startDelay, 0.0f, r);
}

// Starts or resumes the system; without an active game object it does nothing. The clock, emission
// state and delay restart only when restartOnPlay is set, otherwise they continue where they were.
// A sub-emitter takes the short path at the end, where a second call while playing has no effect.
void ParticleSystem::Play(bool withPrewarm) {
  GameObject* go = GetGameObjectPtr();
  if (!go || !go->IsActive()) return;
  ParticleSystemRuntimeState& state = *m_State;
  if (!state.isSubEmitter) {
    state.stopEmitting = false;
    state.playing = true;
    state.firstUpdatePending = true;
    if (state.restartOnPlay) {
      // A prewarmed system gets no start delay, even when the caller declines the prewarm itself.
      if (!m_MainSettings->prewarm)
        state.remainingDelay = EvaluateStartDelay();
      else if (withPrewarm)
        Prewarm();
      state.playing = true;
      // Reset after Prewarm, so the clock, loop count and emission state begin from zero whatever
      // the prewarm left in them.
      state.time = 0.0f;
      state.loopCount = 0;
      state.proceduralBlocked = false;
      // Refreshed before the IsProcedural test below, which depends on this flag and on the block
      // lifted just above.
      state.proceduralSupported = ComputeProceduralSupport();
      state.pendingTime = 0.0f;
      state.emission.Clear();
    }
    // A procedural system that is already suspended stays off the update list, since its particles
    // can be recreated from the emission records once it is seen.
    if (state.culled && IsProcedural())
      Cull();
    else
      AddToManager();
    return;
  }
  if (!state.playing) {
    state.playing = true;
    state.restartOnPlay = true;
    AddToManager();
  }
}

void ParticleSystem::Clear(bool updateBounds, bool keepPlaying) {
  m_Particles->Resize(0);
  m_StagingParticles.Resize(0);
  // The records go too, because a procedural rebuild would bring the cleared particles back from
  // them.
  m_State->proceduralRecords.clear();
  // A system that still emits stays on the update list, as it will have particles again; only a
  // stopped one leaves.
  if (m_State->stopEmitting) {
    if (!keepPlaying) m_State->playing = false;
    RemoveFromManager();
  }
  if (updateBounds) {
    // The renderer's terms feed the measured bounds, so they are captured before UpdateBounds.
    CaptureRendererBoundsTerms();
    UpdateBounds(*m_Particles);
    EndUpdate();
  }
}

void ParticleSystem::StopAndClear() {
  m_State->restartOnPlay = true;
  // Set before Clear, which reads it to decide whether the system leaves the update list. The
  // playing flag survives here, while Deactivate clears it.
  m_State->stopEmitting = true;
  m_State->culledTime = 0.0;
  Clear(true, true);
}

void ParticleSystem::Deactivate(int32_t mode) {
  Super::Deactivate(mode);
  // A running job may be writing the storages that Clear is about to shrink.
  WaitForUpdateJobs();
  m_State->restartOnPlay = true;
  m_State->stopEmitting = true;
  m_State->culledTime = 0.0;
  Clear(false, false);
  RemoveFromManager();
}

void ParticleSystem::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // Seeds and shape are prepared even for an inactive object; the matrices and the start below
  // need an active one and a nonzero mode.
  m_InitialModule->ResetSeed(*m_MainSettings);
  m_EmissionModule.ResetSeed(*m_MainSettings);
  m_CollisionModule->ResetSeed(*m_MainSettings);
  m_ShapeModule.OnLoadComplete(*this, *m_MainSettings);
  GameObject* go = GetGameObjectPtr();
  if (!go || mode == 0 || !go->IsActive()) return;
  // Both matrices are computed before Play, which may prewarm at once and should start from the
  // current transform.
  if (Transform* transform = GetTransform()) {
    UpdateEmitterTransform(*transform, m_State->localToWorld);
    InvertAffineMatrix(m_State->localToWorld, m_State->worldToLocal);
  }
  m_State->proceduralBlocked = false;
  if (m_MainSettings->playOnAwake && mode != 16 && IsPlayModeActive()) Play(true);
  // Particles alone are enough to join the list, so a system that holds some but does not play is
  // still updated.
  if (m_Particles->Count() > 0 || m_State->playing) AddToManager();
}

void ParticleSystem::OnReset() {
  Super::OnReset();
  Reset();
}

// Assigns defaults into the existing module objects instead of allocating new ones, so pointers
// handed out by GetRenderModules stay valid. The particles and run-time state are not touched.
void ParticleSystem::Reset() {
  AddRendererIfMissing();
  *m_MainSettings = ParticleSystemMainSettings();
  *m_InitialModule = InitialModule();
  m_ShapeModule = ShapeModule();
  m_EmissionModule = EmissionModule();
  *m_SizeModule = SizeModule();
  *m_RotationModule = RotationModule();
  *m_ColorModule = ColorModule();
  *m_UVModule = UVModule();
  *m_VelocityModule = VelocityModule();
  *m_InheritVelocityModule = InheritVelocityModule();
  *m_ForceModule = ForceModule();
  *m_ExternalForcesModule = ExternalForcesModule();
  *m_ClampVelocityModule = ClampVelocityModule();
  *m_SizeBySpeedModule = SizeBySpeedModule();
  *m_RotationBySpeedModule = RotationBySpeedModule();
  *m_ColorBySpeedModule = ColorBySpeedModule();
  *m_CollisionModule = CollisionModule();
  *m_SubModule = SubModule();
}

namespace {
// Gives `playOnAwake` to every particle-system descendant reachable through systems.
void PassPlayOnAwake(Transform& transform, bool playOnAwake) {
  for (Transform* child : transform.GetChildren()) {
    GameObject* go = child->GetGameObjectPtr();
    auto* system = go ? static_cast<ParticleSystem*>(go->QueryComponentExactClass(kParticleSystemClassID)) : nullptr;
    // A child without a system ends the descent, so systems below a plain object keep their own
    // flag.
    if (!system) continue;
    system->GetMainSettings().playOnAwake = playOnAwake;
    PassPlayOnAwake(*child, playOnAwake);
  }
}
ParticleSystem* SystemOf(Transform* transform) {
  GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
  return go ? static_cast<ParticleSystem*>(go->QueryComponentExactClass(kParticleSystemClassID)) : nullptr;
}
}  // namespace

void ParticleSystem::OnTransformChanged(uint32_t mask) {
  // Passes when bit 0x20 is set and bit 0x100 is clear: 0x20 and 0x21 pass, 0x120 does not.
  if ((mask & 0x120u) == 0x20u) {
    // Climbs while the parent also has a system, so the topmost system of the unbroken chain
    // decides playOnAwake for those below it.
    Transform* root = GetTransform();
    while (root && SystemOf(root->GetParent())) root = root->GetParent();
    if (ParticleSystem* rootSystem = SystemOf(root)) PassPlayOnAwake(*root, rootSystem->GetMainSettings().playOnAwake);
  }
  if (m_State->culled) {
    // A suspended system's bounds follow its transform; its simulation frame stays.
    ParticleSystemRuntimeState saved;
    // UpdateEmitterTransform writes the two scales as well as the matrix, so all four values are
    // saved here and put back once the bounds are pushed.
    saved.localToWorld = m_State->localToWorld;
    saved.worldToLocal = m_State->worldToLocal;
    saved.shapeScale = m_State->shapeScale;
    saved.emitterScale = m_State->emitterScale;
    if (Transform* transform = GetTransform()) {
      UpdateEmitterTransform(*transform, m_State->localToWorld);
      InvertAffineMatrix(m_State->localToWorld, m_State->worldToLocal);
    }
    CaptureRendererBoundsTerms();
    UpdateBounds(*m_Particles);
    PushBoundsToRenderer();
    m_State->localToWorld = saved.localToWorld;
    m_State->worldToLocal = saved.worldToLocal;
    m_State->shapeScale = saved.shapeScale;
    m_State->emitterScale = saved.emitterScale;
  }
}

void ParticleSystem::UpdateEmitterTransform(Transform& own, Matrix4x4f& matrix) {
  // The renderer surfaces emit in their renderer's frame (a skinned one's root bone when it has
  // one); a reference that does not resolve leaves the system on its own transform.
  Transform* chosen = &own;
  if (m_ShapeModule.enabled && m_ShapeModule.type == kShapeMeshRendererSurface) {
    if (MeshRenderer* renderer = m_ShapeModule.ResolveMeshRenderer())
      if (Transform* t = renderer->GetTransform()) chosen = t;
  } else if (m_ShapeModule.enabled && m_ShapeModule.type == kShapeSkinnedMeshRendererSurface) {
    if (SkinnedMeshRenderer* renderer = m_ShapeModule.ResolveSkinnedMeshRenderer()) {
      Transform* root = renderer->GetActualRootBone();
      if (Transform* t = root ? root : renderer->GetTransform()) chosen = t;
    }
  }
  Transform& transform = *chosen;
  ParticleSystemRuntimeState& state = *m_State;
  // Decides where scale goes. With a world scale of 2 and a local scale of 1, world scaling gives
  // emitter scale 2 and a matrix that includes it, and local scaling gives emitter scale 1. The
  // default branch, which takes every other value, gives shape scale 2 and a matrix without scale.
  switch (m_MainSettings->scalingMode) {
    case kWorldScaling:
      state.emitterScale = transform.GetWorldScale();
      state.shapeScale = Vector3f(1, 1, 1);
      matrix = transform.GetLocalToWorldMatrix();
      break;
    case kLocalScaling:
      state.emitterScale = transform.GetLocalScale();
      state.shapeScale = Vector3f(1, 1, 1);
      matrix.SetTranslationRotationScale(transform.GetPosition(), transform.GetRotation(), transform.GetLocalScale());
      break;
    default:
      state.emitterScale = Vector3f(1, 1, 1);
      state.shapeScale = transform.GetWorldScale();
      matrix.SetTranslationRotation(transform.GetPosition(), transform.GetRotation());
      break;
  }
}

void ParticleSystem::GetUVTiles(int32_t& tilesX, int32_t& tilesY) const {
  const bool sheet = m_UVModule->enabled;
  tilesX = sheet ? m_UVModule->tilesX : 1;
  tilesY = sheet ? m_UVModule->tilesY : 1;
}

// Grows the storage by up to n particles within maxNumParticles, a negative maximum counting as
// zero. With a limit of 100, 90 particles and n of 20, the count becomes 100 and 90 is returned.
// If the limit has dropped to 50, the storage shrinks to 50 and 50 is returned: no new particles,
// so callers must compare the result with the new count.
size_t ParticleSystem::AllocateParticles(ParticleStorage& storage, size_t n) {
  const size_t old = storage.Count();
  const size_t limit = size_t(std::max(m_InitialModule->maxNumParticles, 0));
  const size_t count = std::min(limit, old + n);
  // Rounds the capacity up to a multiple of 64, so 100 particles reserve 128.
  storage.Reserve((count + 63) / 64 * 64);
  storage.Resize(count);
  return std::min(count, old);
}

int32_t ParticleSystem::EstimateMaxParticles() const {
  const float rate = std::max(m_EmissionModule.rate.GetScalarRange().second, 0.0f);
  const float lifetime = std::max(m_InitialModule->startLifetime.GetScalarRange().second, 0.0f);
  // Computed in double, so a large rate times a long lifetime cannot overflow an integer before
  // the cap below.
  const double continuous = std::ceil(double(rate) * double(lifetime));
  int64_t bursts = 0;
  const EmissionModule& e = m_EmissionModule;
  const int count = std::min<int>(e.m_BurstCount, EmissionModule::kMaxBursts);
  for (int i = 0; i < count; ++i) {
    int64_t sum = 0;
    // Sums the bursts from i up to one lifetime later, both ends included, and stops at the first
    // one beyond, which relies on ascending burst times. With lifetime 2.5 and bursts of 30, 20
    // and 50 at 0, 1 and 4 seconds, the sums are 50, 20 and 50; a rate of 10 adds 25, for an
    // estimate of 75.
    for (int j = i; j < count && e.time[j] <= e.time[i] + lifetime; ++j) sum += e.cntmax[j];
    bursts = std::max(bursts, sum);
  }
  const double total = continuous + double(bursts);
  // Capped before the cast, because converting a double beyond the int32_t range is undefined.
  return total >= 2147483647.0 ? 2147483647 : int32_t(total);
}

void ParticleSystem::ConfigureParticleArrays() {
  // The mesh render mode's axes come with the particle renderer.
  const bool rotationOn = m_RotationModule->enabled || m_RotationBySpeedModule->enabled;
  const bool separateAxes = (m_RotationModule->enabled && m_RotationModule->separateAxes) ||
                            (m_RotationBySpeedModule->enabled && m_RotationBySpeedModule->separateAxes);
  const int16_t inheritMode = m_InheritVelocityModule->m_Curve.minMaxState;
  // Velocity at birth is stored per particle only for the two curve modes; the constant modes do
  // not need the array switched on here.
  const bool initialVelocity = m_InheritVelocityModule->enabled &&
                               m_InheritVelocityModule->m_Mode == InheritVelocityModule::kInheritAtBirth &&
                               (inheritMode == kMMCurve || inheritMode == kMMTwoCurves);
  // Live and staging storage get the same arrays, so staged particles can later be appended to the
  // live ones. Arrays are only switched on here, never off, even if a module is disabled later.
  for (ParticleStorage* storage : {m_Particles, &m_StagingParticles}) {
    if (m_InitialModule->rotation3D && !storage->uses3DRotation) storage->Enable3DRotation();
    if (rotationOn) {
      if (separateAxes && !storage->uses3DRotation) storage->Enable3DRotation();
      if (!storage->usesRotationalSpeed) storage->EnableRotationalSpeed();
    }
    if (initialVelocity && !storage->usesInitialVelocity) storage->EnableInitialVelocity();
  }
}

void ParticleSystem::MergeStagingParticles() {
  const size_t staged = m_StagingParticles.Count();
  if (staged == 0) return;
  // Read before the resize, as it is the index where the staged particles go: with 100 live and 7
  // staged, the storage grows to 107 and copying starts at 100.
  const size_t at = m_Particles->Count();
  m_Particles->Resize(at + staged);
  m_Particles->AppendFrom(m_StagingParticles, at, m_Particles->usesAxisOfRotation,
                          m_Particles->emitAccumulatorCount > 0);
  // Emptied once copied, otherwise the next merge would append the same particles again.
  m_StagingParticles.Resize(0);
}
