#pragma once
// The animation playables: the evaluation operations an animator runs over its playable tree
// (allocate, prepare, evaluate into output buffers, collect clips, events and controller
// playables, release, destroy) and the four nodes clip, mixer, layer mixer and pose. Nodes are
// made from an allocator without managed object and destroyed through the same one. One tree
// is evaluated by one job at a time; connections change on the main thread only.

#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Director/Playable.h"

class AnimationClip;
class Animator;
class AnimatorControllerPlayable;
namespace kinevra {
struct ClipConstant;
struct ClipValueBinding;
struct StreamedKeyCache;
struct NodeValueIndices;
}  // namespace kinevra

/// One clip as the animator's evaluation sees it: the clip, its curve count and value binding.
struct AnimationClipBindingEntry {
  AnimationClip* clip = nullptr;
  const kinevra::ClipConstant* constant = nullptr;
  int32_t curveCount = 0;
  const kinevra::ClipValueBinding* binding = nullptr;
};

/// Filled by the animator after each rebind; read by every playable of its tree.
struct AnimatorEvaluationContext {
  const kinevra::ValueArrayConstant* valueLayout = nullptr;
  const kinevra::ValueArray* defaultValues = nullptr;
  const kinevra::AvatarConstant* avatar = nullptr;
  const kinevra::NodeValueIndices* skeletonBindings = nullptr;
  const AnimationClipBindingEntry* clips = nullptr;
  uint32_t clipCount = 0;
  int32_t gravityWeightIndex = -1;
  uint32_t objectStride = 4;
  bool curveCountsFromList = false;
  bool rootMotion = false;
  bool humanoid = false;
  bool noSecondPose = true;
};

/// Per evaluate call: the avatar input, the layer's additive flag and body mask, and the values
/// a clip that does not write defaults falls back to.
struct PlayableEvaluationState {
  const kinevra::AvatarInput* avatarInput = nullptr;
  bool additive = false;
  kinevra::MusclePoseMask bodyMask = kinevra::FullMusclePoseMask();
  const kinevra::ValueArray* fallback = nullptr;
};

/// Event modes of a clip playable.
enum AnimationEventMode : int32_t {
  kEventModeUnset = 128,
  kEventModeEnter = 25,
  kEventModeExit = 26,
  kEventModeUpdate = 28
};

/// A 64-byte-style record of one clip whose events may fire this frame.
struct AnimationEventRecord {
  AnimationClip* clip = nullptr;
  float time = 0.0f;
  float previousTime = 0.0f;
  uint32_t stateHashes[3] = {0, 0, 0};
  float normalizedTime = 0.0f;
  float length = 0.0f;
  float speed = 1.0f;
  float speedMultiplier = 1.0f;
  uint32_t tagHash = 0;
  int32_t looping = 0;
  int32_t clipInstanceID = 0;
  float weight = 0.0f;
  float effectiveSpeed = 1.0f;
};

class AnimationPlayable : public Playable {
 public:
  AnimationPlayable() = default;
  ~AnimationPlayable() override = default;

  bool CanRunInJob() const override { return true; }
  bool SetInputConnection(Playable* source, int32_t index) override;

  /// Frees per-node working memory, then the managed handle.
  virtual void ReleaseResources();
  virtual void AllocateMemory(const AnimatorEvaluationContext& context) {
    (void)context;
    m_MemoryAllocated = true;
  }
  virtual void Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                        kinevra::AnimationOutputBuffers& outputs) = 0;
  virtual void CollectClips(dynamic_array<AnimationClip*>& clips);
  virtual void PrepareEvaluation(const AnimatorEvaluationContext& context,
                                 kinevra::AnimationOutputBuffers* layerOutput);
  virtual void CollectAnimationEvents(dynamic_array<AnimationEventRecord>& events, float weight);
  virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list);
  virtual void InstantiateBehaviours(Animator* animator);
  virtual void DestroyBehaviours();
  virtual void ReleaseMemory();
  virtual bool HasGraphChanged() const;
  virtual void SetEventMode(int32_t mode) { (void)mode; }
  /// Every input's tree, then this node.
  virtual void DestroyTree(kinevra::memory::Allocator& alloc);
  virtual void DestroySelf(kinevra::memory::Allocator& alloc);

  void ClearTopologyFlag() { m_TopologyChanged = false; }
  bool IsMemoryAllocated() const { return m_MemoryAllocated; }
  /// The input as an animation playable (null for empty slots and non-animation nodes).
  AnimationPlayable* GetAnimationInput(int32_t index) const;
  float GetWeight(int32_t index) const { return Playable::GetInputWeight(this, index); }

  template <class T>
  static T* Create(kinevra::memory::Allocator& alloc) {
    void* p = alloc.Allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return p ? new (p) T() : nullptr;
  }

 protected:
  bool m_TopologyChanged = false;
  kinevra::memory::KinevraAllocator m_Allocator;
  bool m_MemoryAllocated = false;
  bool m_Capture = false;
};

class AnimationClipPlayable : public AnimationPlayable {
 public:
  ~AnimationClipPlayable() override;
  void PrepareFrame(const DirectorFrameState& state) override;
  void SetTime(double time) override;
  double GetTime() const override { return m_Time; }
  void ReleaseResources() override;
  void AllocateMemory(const AnimatorEvaluationContext& context) override;
  void Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                kinevra::AnimationOutputBuffers& outputs) override;
  void CollectClips(dynamic_array<AnimationClip*>& clips) override;
  void CollectAnimationEvents(dynamic_array<AnimationEventRecord>& events, float weight) override;
  void ReleaseMemory() override;
  void SetEventMode(int32_t mode) override;

  void SetClip(AnimationClip* clip) { m_Clip = clip; }
  AnimationClip* GetClip() const { return m_Clip; }
  int32_t GetEventMode() const { return m_EventMode; }
  void SetTimes(float time, float previousTime) {
    m_Time = time;
    m_PreviousTime = previousTime;
  }
  float GetPreviousTime() const { return m_PreviousTime; }

  float m_Direction = 1.0f;
  bool m_Mirror = false;
  float m_CycleOffset = 0.0f;
  bool m_WritesDefaults = true;
  const kinevra::StateMachineMemory* m_StateMemory = nullptr;
  AnimationEventRecord m_StateInfo;
  float m_Speed = 1.0f;

 private:
  void FreeCache();

  const kinevra::ClipConstant* m_Constant = nullptr;
  const kinevra::ClipValueBinding* m_Binding = nullptr;
  kinevra::StreamedKeyCache* m_Cache = nullptr;
  float m_Time = 0.0f;
  float m_PreviousTime = 0.0f;
  int32_t m_EventMode = kEventModeUnset;
  AnimationClip* m_Clip = nullptr;
  uint32_t m_LastFrameID = 0xFFFFFFFFu;
};

class AnimationMixerPlayable : public AnimationPlayable {
 public:
  void Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                kinevra::AnimationOutputBuffers& outputs) override;
};

/// One layer of a layer mixer: root motion taken, additive, value mask and body mask.
struct LayerInputInfo {
  bool rootMotion = false;
  bool additive = false;
  const kinevra::ValueArrayMask* valueMask = nullptr;
  const kinevra::MusclePoseMask* bodyMask = nullptr;
};

class AnimationLayerMixerPlayable : public AnimationPlayable {
 public:
  ~AnimationLayerMixerPlayable() override;
  bool SetInputConnection(Playable* source, int32_t index) override;
  void ReleaseResources() override;
  void AllocateMemory(const AnimatorEvaluationContext& context) override;
  void Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                kinevra::AnimationOutputBuffers& outputs) override;
  LayerInputInfo* GetLayerInputInfo(int32_t index);
  kinevra::AnimationOutputBuffers* GetLayerBuffer(int32_t index) const {
    return index >= 0 && size_t(index) < m_LayerBuffers.size() ? m_LayerBuffers[size_t(index)] : nullptr;
  }

  bool m_PerLayerBuffers = true;

 private:
  void FreeLayerBuffers();
  dynamic_array<kinevra::AnimationOutputBuffers*> m_LayerBuffers;
  dynamic_array<LayerInputInfo> m_LayerInfo;
};

class AnimationPosePlayable : public AnimationPlayable {
 public:
  ~AnimationPosePlayable() override;
  void ReleaseResources() override;
  void AllocateMemory(const AnimatorEvaluationContext& context) override;
  void Evaluate(const AnimatorEvaluationContext& context, const PlayableEvaluationState& state,
                kinevra::AnimationOutputBuffers& outputs) override;
  void PrepareEvaluation(const AnimatorEvaluationContext& context,
                         kinevra::AnimationOutputBuffers* layerOutput) override;
  void SetCapture(bool capture) { m_Capture = capture; }
  bool GetCapture() const { return m_Capture; }

 private:
  void FreeStored();
  kinevra::AnimationOutputBuffers* m_Stored = nullptr;
  bool m_StoredRootMotion = false;
  bool m_StoredHumanoid = false;
};

/// The director's connect and disconnect, then the topology flags of both sides cleared.
bool ConnectPlayables(AnimationPlayable* source, AnimationPlayable* target, int32_t sourcePort, int32_t targetPort);
void DisconnectPlayableInput(AnimationPlayable* playable, int32_t index);
/// Disconnects input `index` and destroys its whole subtree (resources released first).
void DestroyPlayableInput(AnimationPlayable* playable, int32_t index, kinevra::memory::Allocator& alloc);

/// Node first, then inputs in order.
void AllocateMemoryRecursive(AnimationPlayable* root, const AnimatorEvaluationContext& context);
/// Inputs first, then the node.
void ReleaseResourcesRecursive(AnimationPlayable* root);

void ClearOutputs(const AnimatorEvaluationContext& context, kinevra::AnimationOutputBuffers& outputs);
/// Marks every value not written with its default and turns the motion into this step's deltas.
void FinishOutputs(const AnimatorEvaluationContext& context, const kinevra::AvatarInput& input,
                   kinevra::AnimationOutputBuffers& outputs);
kinevra::AnimationOutputBuffers* CreateContextOutputBuffers(const AnimatorEvaluationContext& context,
                                                            kinevra::memory::Allocator& alloc);
