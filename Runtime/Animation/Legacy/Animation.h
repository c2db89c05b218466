#pragma once
// The legacy Animation component (class 111): turns its clips into states, plays, cross-fades and
// queues them by name, advances them from the animation manager once per frame (or fixed step
// when it animates physics), blends their curves onto the bound properties and may stop updating
// while none of its renderers is visible. Main thread only.
//
// Class 111: play, cross-fade and queue by name, renderer culling, the legacy network provider's
// 12-byte state records, and its sampling in AnimationSampling.cpp (layer weights, masked blend of
// up to 32 states, unmasked path, additive states, transform notifications); its bound curves are
// dropped at the next sample once a bound target's destroy notification arrives.

#include <cstdint>

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Legacy/AnimationBinder.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class AnimationState;
class Renderer;

/// Play modes: 4 stops or fades every other state; 1 (to Play) queues.
constexpr int32_t kPlayStopSameLayer = 0;
constexpr int32_t kPlayQueue = 1;
constexpr int32_t kPlayStopAll = 4;
constexpr int32_t kMaxActiveAnimationStates = 32;

/// The legacy bound curve with the state mask the masked blend keeps.
struct AnimationBoundCurve : LegacyBoundCurve {
  uint32_t stateMask = 0;
};

class Animation final : public Behaviour, private AnimationUpdateTarget {
  VELTO_DECLARE_OBJECT_CLASS(Animation, Behaviour)

 public:
  struct QueuedAnimation {
    int32_t mode;
    int32_t reserved;
    float fadeLength;
    AnimationState* state;
  };

  Animation(MemoryLabel label, ObjectCreationMode mode);
  ~Animation() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();

  void OnLoadComplete(int32_t mode) override;
  void Deactivate(int32_t mode) override;
  void AddToManager() override;
  void RemoveFromManager() override;
  void OnWillDestroy() override;

  // --- playing -----------------------------------------------------------------------------------
  bool Play(const char* name, int32_t mode);
  void CrossFade(const char* name, float fadeLength, int32_t mode);
  void QueueCrossFade(const char* name, float fadeLength, bool playNow, int32_t mode);
  void PlayState(AnimationState& state, int32_t mode);
  void CrossFadeState(AnimationState& state, int32_t mode, bool stopQueued, float fadeLength);
  void QueueCrossFadeState(AnimationState& state, bool playNow, int32_t mode, float fadeLength);
  bool PlayDefaultAnimation(int32_t mode);
  void StopAll();
  void Sample();
  bool IsPlaying(const char* name);
  bool IsPlayingAny() const;

  // --- states ------------------------------------------------------------------------------------
  void BuildAnimationStates();
  AnimationState* GetState(const char* name);
  AnimationState* GetStateWithClip(const AnimationClip* clip);
  int32_t GetStateCount();
  AnimationState* GetStateAt(int32_t index);
  AnimationClip* CheckLegacyClip(AnimationClip* clip);
  AnimationState* CloneAnimationState(AnimationState& state);
  void ClearBoundCurves();
  int32_t GetQueueCount() const { return int32_t(m_Queue.size()); }

  // --- settings ----------------------------------------------------------------------------------
  void SetClip(AnimationClip* clip);
  AnimationClip* GetClip() const;
  void AddClip(AnimationClip* clip);
  int32_t GetWrapMode() const { return m_WrapMode; }
  void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
  bool GetPlayAutomatically() const { return m_PlayAutomatically; }
  void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
  bool GetAnimatePhysics() const { return m_AnimatePhysics; }
  void SetAnimatePhysics(bool animatePhysics);
  int32_t GetCullingType() const { return m_CullingType; }
  void SetCullingType(int32_t type);
  bool IsVisible() const { return m_Visible; }
  bool IsInManager() const { return m_ManagerNode.IsInList(); }

  // --- culling -----------------------------------------------------------------------------------
  void SetVisible(bool visible);
  void RefreshCulling();

  /// The per-frame step, called by the animation manager.
  void UpdateAnimation(double time) override;

  // --- sampling ----------------------------------------------------------------------------------
  const dynamic_array<AnimationBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
  const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
  uint32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
  /// Whether the last sample took the masked path (false after the unmasked one).
  bool UsedMaskedPath() const { return m_UsedMaskedPath; }
  /// The layer-weighted blend weights of the states contributing under a mask (sorted order).
  static void CalculateWeights(AnimationState* const* states, int32_t count, const bool* contributes, float* out);
  void SampleInternal();

 private:
  void UpdateQueuedAnimations(bool& needsSample);
  void GetQueueTimes(int32_t layer, float& allStates, float& layerStates) const;
  void ValidateBoundCurves();
  void RebuildBoundCurves();
  bool CollectActiveStates();
  void SampleBlended();
  void SampleUnmasked();
  void SampleAdditive();
  void NotifyAnimatedTransforms();
  void SortStates();
  /// Drops the active states and the masks made for them (the next sample collects anew).
  void ForgetActiveStates();
  void UnregisterRendererEvents();
  void DestroyStates();
  bool IsCulled() const { return m_CullingType != 0 && !m_Visible; }
  static void OnRendererEvent(void* userData, Object* renderer, int32_t code);
  // A bound target that goes drops the bound curves at the next sample.
  static void OnBoundTargetEvent(void* userData, Object* target, int32_t code);
  void RegisterBoundTargetEvents();
  void UnregisterBoundTargetEvents();
  void RecomputeVisibility();

  int32_t m_WrapMode = 0;
  bool m_PlayAutomatically = true;
  bool m_AnimatePhysics = false;
  bool m_Visible = false;
  int32_t m_CullingType = 0;
  dynamic_array<Transform*> m_AnimatedTransforms{kMemAnimation};
  uint32_t m_TransformChangeMask = 0;
  dynamic_array<Renderer*> m_Renderers{kMemAnimation};
  dynamic_array<AnimationBoundCurve> m_BoundCurves{kMemAnimation};
  dynamic_array<Object*> m_BoundTargets{kMemAnimation};  // distinct, each with a registration
  bool m_BoundTargetGone = false;
  dynamic_array<AnimationState*> m_States{kMemAnimation};
  AnimationState* m_ActiveStates[kMaxActiveAnimationStates] = {};
  int32_t m_ActiveStateCount = 0;
  // Made with the state masks, so that the masked blend walks flat arrays: the bound curves
  // that some active state animates, in order, and for each the curves of the states its mask
  // names (in state order). Emptied with every change of the bound curves or the states.
  struct MaskedBlend {
    const AnimationBoundCurve* bound;
    uint32_t stateMask;
    int32_t firstCurve;  // in m_MaskedCurves
    int32_t partCount;   // the states in the mask
    bool newWeights;     // the mask differs from the previous bound curve's (or comes first)
  };
  dynamic_array<MaskedBlend> m_MaskedBlends{kMemAnimation};
  dynamic_array<const void*> m_MaskedCurves{kMemAnimation};
  uint32_t m_MaskedVersion = 0;  // counts the rebuilds of the two above
  uint32_t m_DirtyFlags = 0;
  bool m_UsedMaskedPath = false;
  AnimationListNode m_ManagerNode;
  PPtr<AnimationClip> m_Animation;
  dynamic_array<PPtr<AnimationClip>> m_Animations{kMemAnimation};
  dynamic_array<QueuedAnimation> m_Queue{kMemAnimation};
};

/// Registers the Animation class with its start-up, initialisation and clean-up.
void RegisterAnimationClasses();

/// The legacy network's provider over Animation components (made with the animation manager).
void CreateAnimationStateNetworkProvider();
void DestroyAnimationStateNetworkProvider();
