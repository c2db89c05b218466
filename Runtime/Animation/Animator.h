#pragma once
// The Animator component (class 95): animates its game object from a controller over an
// avatar. It owns the controller playable, plays it (or a playable a script binds) in a
// director graph, keeps the avatar and controller bindings built lazily from its avatar and
// controller, tracks its hierarchy's renderers for culling, records and plays back frames, and
// asks the director for two batch callbacks: the prepare step (controllers, root motion,
// events and behaviour messages) and the evaluate step (poses and property writes). Pose work
// runs as one job per animator with a full wait between groups; everything else is main-thread.

#include <cstdint>

#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"
#include "Runtime/Animation/Playables/AnimationPlayables.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Objects/PPtr.h"

class AnimatorControllerPlayable;
class RuntimeAnimatorController;
struct AnimationSetBindings;
struct AnimatorGenericBindings;
struct AnimatorStateInfo;
struct AvatarTransformBindings;
namespace kinevra {
struct ClipValueBinding;
struct MotionResult;
}  // namespace kinevra

/// The avatar asset as the animator reads it: the stored avatar (AvatarAsset.h) or any object
/// that also derives from this interface serves as an animator's avatar.
class Avatar {
 public:
  virtual const kinevra::AvatarConstant* GetConstant() const = 0;
  bool IsHuman() const;

 protected:
  ~Avatar() = default;
};

inline constexpr char kAvatarPPtrTypeName[] = "PPtr<Avatar>";

/// Step flags of the animator.
enum AnimatorStepFlags : int32_t { kStepRootMotion = 2, kStepIK = 4, kStepFiringEvents = 8 };

class Animator final : public DirectorPlayer {
  VELTO_DECLARE_OBJECT_CLASS(Animator, DirectorPlayer)

 public:
  Animator(MemoryLabel label, ObjectCreationMode mode);
  ~Animator() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();

  // --- object and player operations --------------------------------------------------------------
  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  void Deactivate(int32_t mode) override;
  void AddToManager() override;
  void RemoveFromManager() override;
  void RegisterPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests) override;
  void OnGraphTopologyChanged(const DirectorFrameState& state, Playable* root, int32_t port) override;
  uint32_t GetTimeUpdateMode() const override { return m_UpdateMode == 2 ? 2 : 1; }
  void OnDirectorShutdown() override;
  void ApplyUpdatePhase() override;
  /// The director phases of the prepare and the evaluate step.
  int32_t GetPreparePhase() const { return m_UpdateMode == 1 ? 0 : 3; }
  int32_t GetEvaluatePhase() const { return m_UpdateMode == 1 ? 1 : 4; }

  // --- settings ----------------------------------------------------------------------------------
  void SetAvatarObject(Object* avatar);
  Object* GetAvatarObject() const { return m_Avatar.Dereference(); }
  void SetController(RuntimeAnimatorController* controller);
  RuntimeAnimatorController* GetRuntimeAnimatorController() const;
  int32_t GetCullingMode() const { return m_CullingMode; }
  void SetCullingMode(int32_t mode);
  int32_t GetUpdateMode() const { return m_UpdateMode; }
  void SetUpdateMode(int32_t mode);
  bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
  void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
  bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
  void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
  float GetSpeed() const { return m_Speed; }
  void SetSpeed(float speed) { m_Speed = speed; }
  bool GetFireEvents() const { return m_FireEvents; }
  void SetFireEvents(bool fire) { m_FireEvents = fire; }

  // --- scripting operations ----------------------------------------------------------------------
  static uint32_t StringToHash(const char* name);
  int32_t SetFloatByHash(uint32_t id, float value);
  int32_t GetFloatByHash(uint32_t id, float& value);
  int32_t SetIntegerByHash(uint32_t id, int32_t value);
  int32_t GetIntegerByHash(uint32_t id, int32_t& value);
  int32_t SetBoolByHash(uint32_t id, bool value);
  int32_t GetBoolByHash(uint32_t id, bool& value);
  int32_t SetTriggerByHash(uint32_t id);
  int32_t ResetTriggerByHash(uint32_t id);
  // The by-name forms report a failure as a warning with the animator's instance id.
  int32_t SetFloat(const char* name, float value);
  float GetFloat(const char* name);
  int32_t SetInteger(const char* name, int32_t value);
  int32_t GetInteger(const char* name);
  int32_t SetBool(const char* name, bool value);
  bool GetBool(const char* name);
  int32_t SetTrigger(const char* name);
  int32_t ResetTrigger(const char* name);
  void ReportParameterError(int32_t result, const char* name) const;

  AnimatorStateInfo GetCurrentStateInfo(int32_t layer);
  AnimatorStateInfo GetNextStateInfo(int32_t layer);
  bool IsInTransition(int32_t layer);
  int32_t GetLayerCount();
  /// GotoState on every sender with duration 0; normalized time -infinity keeps a current state.
  void Play(uint32_t stateHash, int32_t layer, float normalizedTime);
  void CrossFade(uint32_t stateHash, float duration, int32_t layer, float normalizedTime);
  /// Prepare and evaluate now with this delta time (forced: also when disabled).
  void UpdateImmediate(float deltaTime);

  // --- binding -----------------------------------------------------------------------------------
  bool Bind();
  void Rebind();
  void ClearBindings();
  bool IsBound() const { return m_AvatarBindings.bound && m_ControllerBindings.generic != nullptr; }
  void InitCulling();
  void SetVisible(bool visible);
  bool IsVisible() const { return m_Visible; }

  // --- frame -------------------------------------------------------------------------------------
  struct UpdateFlags {
    bool prepare = false;
    bool evaluate = false;
    bool force = false;
  };
  static void UpdateAnimators(dynamic_array<DirectorPlayerEntry>& entries, const UpdateFlags& flags);
  static void PrepareAnimators(dynamic_array<DirectorPlayerEntry>& entries);
  static void EvaluateAnimators(dynamic_array<DirectorPlayerEntry>& entries);
  /// The per-animator jobs over an array of animators: the prepare job (controller evaluation,
  /// root motion, events collected), the humanoid's pose job (muscle pose to the human skeleton)
  /// and IK job (IK, twist and the avatar's output pose), and the write job (the pose onto the
  /// transforms).
  static void PrepareJob(void* animators, unsigned index);
  static void HumanPoseJob(void* animators, unsigned index);
  static void IKJob(void* animators, unsigned index);
  static void WriteJob(void* animators, unsigned index);
  /// Runs one group of jobs (`count` calls of `job`) and returns when all are done. Null (the
  /// default) submits them to the job system; another runner lets a measurement spread the same
  /// groups over a different scheduler.
  using GroupRunner = void (*)(void (*job)(void*, unsigned), void* animators, unsigned count);
  static void SetGroupRunner(GroupRunner runner);

  // --- inspection --------------------------------------------------------------------------------
  AnimatorControllerPlayable* GetControllerPlayable() const { return m_OwnedPlayable; }
  AnimationPlayable* GetBoundPlayable() const { return m_BoundPlayable; }
  const AnimatorGenericBindings* GetGenericBindings() const { return m_ControllerBindings.generic; }
  const AnimatorEvaluationContext& GetEvaluationContext() const { return m_Context; }
  const kinevra::AvatarOutput* GetAvatarOutput() const { return m_AvatarBindings.output; }
  kinevra::AvatarMemory* GetAvatarMemory() const { return m_AvatarBindings.memory; }
  const kinevra::AvatarInput* GetAvatarInput() const { return m_AvatarBindings.input; }
  const kinevra::AvatarConstant* GetAvatarConstant() const { return m_AvatarBindings.constant; }
  JobCompletionToken& GetPoseJobFence() { return m_PoseJobFence; }
  const dynamic_array<int32_t>& GetTrackedRenderers() const { return m_TrackedRenderers; }
  AvatarPlayback& GetRecorder() { return m_Recorder; }
  int32_t GetRecorderMode() const { return m_RecorderMode; }
  /// 0 off, 1 playback, 2 record (a negative speed plays the recording back).
  void SetRecorderMode(int32_t mode) { m_RecorderMode = mode; }
  float GetRecorderTime() const { return m_RecorderTime; }
  /// Turns a recorded frame's memory into this animator's (the recorder's playback seek).
  bool RestoreRecordedFrame(float time);
  const float* GetDeltaPosition() const { return m_DeltaPosition; }
  /// Humanoid only: where the step leaves the pivot between the feet and the match target.
  const float* GetPivotPosition() const { return m_PivotPosition; }
  const float* GetPredictedTargetPosition() const { return m_PredictedTargetPosition; }
  const float* GetPredictedTargetRotation() const { return m_PredictedTargetRotation; }
  /// Starts moving the avatar target `target` (0 root, 1 body, 2-5 the limb goals) onto the
  /// position and rotation by the time layer 0's current state reaches `targetNormalizedTime`,
  /// from `startNormalizedTime` on; nothing without a controller state to match in.
  void MatchTarget(const float position[3], const float rotation[4], int32_t target, const float positionWeights[3],
                   float rotationWeight, float startNormalizedTime, float targetNormalizedTime);
  bool IsMatchingTarget() const { return m_TargetMatch.startTime >= 0.0f; }
  int32_t GetStepFlags() const { return m_StepFlags; }
  /// Sends the masked messages of this update's state events; whether any behaviour method ran.
  bool SendStateMachineMessages(uint32_t mask);
  /// The global pose of an animator without a transform hierarchy: the output's matrix pose
  /// once the evaluate step wrote it, else one made now from the default pose (`made` is then
  /// set and the caller frees it with `alloc`); null without a matrix pose.
  const kinevra::MatrixPose* EvaluateGlobalPose(kinevra::memory::Allocator& alloc, bool& made) const;

 private:
  struct ExposedEntry {
    Transform* transform;
    int32_t node;
    int32_t instanceID;
  };
  struct AvatarBindings {
    const kinevra::AvatarConstant* constant = nullptr;
    kinevra::AvatarInput* input = nullptr;
    kinevra::AvatarOutput* output = nullptr;
    kinevra::AvatarMemory* memory = nullptr;
    kinevra::AvatarWorkspace* workspace = nullptr;
    AvatarTransformBindings* transformBinding = nullptr;
    /// Without a transform hierarchy: the transforms kept below the avatar root, by node.
    dynamic_array<ExposedEntry> exposed{kMemAnimation};
    uint64_t memoryBlobSize = 0;
    bool ownsDefaultConstant = false;
    bool bound = false;
  };
  struct ControllerBindings {
    AnimationSetBindings* set = nullptr;
    AnimatorGenericBindings* generic = nullptr;
    dynamic_array<AnimationClip*> clips{kMemAnimation};
    dynamic_array<AnimationClipBindingEntry> entries{kMemAnimation};
    dynamic_array<kinevra::ClipValueBinding*> valueBindings{kMemAnimation};
    bool rootMotionCurves = false;
  };

  static void HandleTransformChanged(Object* receiver, int32_t messageID, struct MessageData& data);
  static void HandleDidAddComponent(Object* receiver, int32_t messageID, struct MessageData& data);
  static void OnRendererEvent(void* userData, Object* renderer, int32_t code);
  void UntrackRenderers();
  void CreateAvatarBindings(const kinevra::AvatarConstant* constant);
  void FreeAvatarBindings();
  void BindController();
  void CreateControllerBindings(AnimationClip* const* clips, uint32_t clipCount);
  void FreeControllerBindings();
  void SetupControllerPlayable();
  void FillEvaluationContext();
  void ReleasePlayableLinks();
  void DestroyOwnedPlayable();
  void WriteBackBoundValues();
  void CollectSenders();
  Transform* FindAvatarRoot();
  AnimatorControllerPlayable* FirstSender();
  bool InPlayback() const { return m_RecorderMode == 1 || (m_RecorderMode == 2 && m_Speed < 0.0f); }

  // Frame steps (Animator.cpp's update section).
  void EvaluateController();
  void FireAnimationEvents();
  /// Corrects the step's motion so the matched avatar target reaches the match's transform.
  void MatchTargetStep(kinevra::MotionResult& motion, float humanScale);
  void ApplyRootMotionStep();
  void ApplyBuiltinRootMotion();
  void WritePose();
  /// The default pose with node 0 at the avatar's transform, made global into `out`.
  void FillGlobalPose(kinevra::MatrixPose& out, kinevra::memory::Allocator& alloc) const;
  /// The write step without a transform hierarchy: the output's matrix pose made whole (nodes
  /// the human skeleton does not drive from the animated values) and global.
  void WriteMatrixPose(kinevra::MatrixPose& pose, const kinevra::ValueArray& values, const AnimatorGenericBindings& g);
  /// The global matrix pose onto the exposed transforms, relative to node 0.
  void WriteTransforms(const kinevra::MatrixPose& pose, const AnimatorGenericBindings& g);
  void CollectExposedTransforms(Transform& t, const kinevra::SkeletonConstant& skeleton, uint32_t hash, bool top);
  void WriteProperties(float stepTime, float dt);
  void OnAnimatorIKPass(int32_t layer);
  bool SendToScripts(const char* method, const int32_t* layer);
  void PlaybackSeek(float stepTime);

  // Stored fields.
  PPtrByClassID<-1, kAvatarPPtrTypeName> m_Avatar;
  PPtr<RuntimeAnimatorController> m_Controller;
  int32_t m_CullingMode = 0;
  int32_t m_UpdateMode = 0;
  bool m_ApplyRootMotion = false;
  bool m_LinearVelocityBlending = false;
  bool m_HasTransformHierarchy = true;
  bool m_AllowConstantClipSamplingOptimization = true;

  // Run-time state.
  AnimatorEvaluationContext m_Context;
  bool m_Visible = false;
  int32_t m_StepFlags = 0;
  kinevra::memory::KinevraAllocator m_ControllerAllocator;
  kinevra::memory::KinevraAllocator m_Allocator;
  AvatarBindings m_AvatarBindings;
  ControllerBindings m_ControllerBindings;
  JobCompletionToken m_PoseJobFence;
  float m_DeltaPosition[3] = {0, 0, 0};
  float m_DeltaRotation[4] = {0, 0, 0, 1};
  float m_Velocity[3] = {0, 0, 0};
  float m_AngularVelocity[3] = {0, 0, 0};
  float m_PivotPosition[3] = {0, 0, 0};
  float m_PredictedTargetPosition[3] = {0, 0, 0};
  float m_PredictedTargetRotation[4] = {0, 0, 0, 1};
  /// A running target match (start time -1: none); interrupted when its state is left.
  struct TargetMatch {
    float startTime = -1.0f;
    int32_t stateHash = -1;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float positionWeights[3] = {1, 1, 1};
    float rotationWeight = 0.0f;
    bool interrupted = false;
  };
  TargetMatch m_TargetMatch;
  float m_Speed = 1.0f;
  bool m_FireEvents = true;
  bool m_WriteWanted = false;
  dynamic_array<int32_t> m_TrackedRenderers = dynamic_array<int32_t>(kMemAnimation);
  dynamic_array<int32_t> m_AnimatedRenderers = dynamic_array<int32_t>(kMemAnimation);
  AvatarPlayback m_Recorder;
  int32_t m_RecorderMode = 0;
  float m_PendingStep = 0.0f;
  float m_RecorderTime = 0.0f;
  dynamic_array<AnimationEventRecord> m_PendingEvents{kMemAnimation};
  dynamic_array<AnimatorControllerPlayable*> m_Senders{kMemAnimation};
  AnimatorControllerPlayable* m_OwnedPlayable = nullptr;
  AnimationPlayable* m_BoundPlayable = nullptr;
};

void RegisterAnimatorClasses();
