#pragma once
// One clip slot of a legacy Animation component: playback time, speed, weight, wrap mode, layer
// and blend mode; fades toward a target weight, decides when a clamping clip has ended and fires
// the clip's events as its time passes them, in either direction and across loop and ping-pong
// boundaries. Main thread only; event handlers run inside UpdateAnimationState and may change
// the state's time, speed or play.

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class Transform;

/// Wrap modes of states and clips.
enum AnimationWrapMode : int32_t {
  kWrapDefault = 0,
  kWrapClamp = 1,
  kWrapLoop = 2,
  kWrapPingPong = 4,
  kWrapClampForever = 8,
};

/// Time t of a clip with the range mapped by the wrap mode.
float WrapAnimationTime(float start, float stop, int32_t mode, float t);

/// The weight a final sample is taken with: just above the 0.0001 sampling threshold.
constexpr uint32_t kFinalSampleWeightBits = 0x38D1ECC8u;

class AnimationState {
 public:
  enum Flags : uint16_t {
    kFading = 1 << 0,
    kEnabled = 1 << 1,
    kStopWhenFaded = 1 << 2,
    kRemoveWhenStopped = 1 << 3,
    kOwnsCurves = 1 << 4,
    kAutoFadeOutStarted = 1 << 5,
    kMarkedForRemoval = 1 << 6,
    kHasEvents = 1 << 7,
    kIsClone = 1 << 8,
    kCursorMask = 0x600,
  };
  enum Cursor : uint16_t {
    kCursorValid = 0,
    kCursorRecompute = 0x200,
    kCursorNoEventAhead = 0x400,
    kCursorPaused = 0x600,
  };

  AnimationState();
  ~AnimationState();
  AnimationState(const AnimationState&) = delete;
  AnimationState& operator=(const AnimationState&) = delete;

  void Init(const char* name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime);
  void SetWrapMode(int32_t mode);
  void SetEnabled(bool enabled);
  void SetTime(float seconds);
  void SetSpeed(float speed);
  void SetupFade(bool stopWhenFaded, float target, float length);
  void SetWeightImmediate(bool stopWhenFaded, float weight);
  void SetAutoFadeOutLength(float length) { m_FadeOutLength = length; }
  void Stop();
  /// Advances the state to the global time; true when it stopped in this update.
  bool UpdateAnimationState(Object* component, double globalTime);
  bool ShouldMixTransform(Transform& transform) const;
  void AddMixingTransform(int32_t transformInstanceID, bool recursive) {
    m_MixingTransforms[transformInstanceID] = recursive;
  }
  void RemoveMixingTransform(int32_t transformInstanceID) { m_MixingTransforms.erase(transformInstanceID); }
  void SetupFinalSample();
  void CleanupFinalSample();

  void AllocateCurves(int32_t count);
  void ReleaseCurves();
  void ShareCurves(AnimationState& other);
  const void** GetCurves() const { return m_Curves; }
  void SetCurve(int32_t index, const void* curve) { m_Curves[index] = curve; }

  /// The clip notification: a changed clip re-reads ranges; null (clip going away) detaches all.
  static void OnClipChanged(AnimationClip* clip, AnimationStateListNode*& states);

  // Accessors.
  const char* GetName() const { return m_Name.c_str(); }
  void SetName(const char* name) { m_Name = name; }
  const char* GetParentName() const { return m_ParentName.c_str(); }
  void SetParentName(const char* name) { m_ParentName = name; }
  AnimationClip* GetClip() const { return m_Clip; }
  float GetWeight() const { return m_Weight; }
  void SetWeight(float weight) { m_Weight = weight; }
  float GetTargetWeight() const { return m_TargetWeight; }
  float GetWrappedTime() const { return m_WrappedTime; }
  double GetTime() const { return m_Time; }
  float GetSpeed() const { return m_Speed; }
  float GetSyncedSpeed() const { return m_SyncedSpeed; }
  void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
  int32_t GetLayer() const { return m_Layer; }
  void SetLayer(int32_t layer) { m_Layer = layer; }
  int32_t GetWrapMode() const { return m_WrapMode; }
  int32_t GetBlendMode() const { return m_BlendMode; }
  void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
  float GetStopTime() const { return m_StopTime; }
  float GetFadeOutLength() const { return m_FadeOutLength; }
  float GetFadeSpeed() const { return m_FadeSpeed; }
  float GetFinalWrappedTime() const { return m_FinalWrappedTime; }
  std::pair<float, float> GetRange() const { return m_ClipRange; }
  double GetLastGlobalTime() const { return m_LastGlobalTime; }
  uint16_t GetFlags() const { return m_Flags; }
  bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
  bool IsFading() const { return (m_Flags & kFading) != 0; }
  bool IsClone() const { return (m_Flags & kIsClone) != 0; }
  bool IsMarkedForRemoval() const { return (m_Flags & kMarkedForRemoval) != 0; }
  void SetFlag(uint16_t bit, bool on) { m_Flags = on ? uint16_t(m_Flags | bit) : uint16_t(m_Flags & ~bit); }
  uint16_t GetCursor() const { return uint16_t(m_Flags & kCursorMask); }
  int32_t GetEventIndex() const { return m_EventIndex; }
  int32_t GetDirtyMask() const { return m_DirtyMask; }
  void ClearDirtyMask() { m_DirtyMask = 0; }
  uint32_t& GetManagedHandle() { return m_ManagedHandle; }
  /// The managed state, made on first use and kept alive by the state's handle; null when the
  /// managed class is not loaded. The state's end leaves the managed object pointing nowhere.
  ScriptingObjectPtr GetScriptingObject();
  /// The native state behind a managed one; null for null or once the state is gone.
  static AnimationState* FromScriptingObject(ScriptingObjectPtr wrapper);

  /// What fires one event for the state (AnimationEvent::Fire unless replaced, as tests do).
  using EventFireFunction = bool (*)(AnimationEvent& event, Object* component, AnimationState* state);
  static void SetEventFireFunction(EventFireFunction function);

 private:
  bool FireEvents(Object* component, bool forward, float limit, float base, float offset, bool reverse);
  bool UpdateFading(float dt);
  bool UpdateFadeWeight(bool finishNow, float step);
  void SetCursor(uint16_t cursor) { m_Flags = uint16_t((m_Flags & ~kCursorMask) | cursor); }
  void ComputeStopTime();
  int32_t EventCount() const;
  void ReleaseScriptingObject();

  uint32_t m_ManagedHandle = 0;
  const void** m_Curves = nullptr;
  float m_Weight = 0.0f;
  float m_WrappedTime = 0.0f;
  double m_Time = 0.0;
  double m_LastGlobalTime = 0.0;
  int32_t m_Layer = 0;
  float m_Speed = 1.0f;
  float m_SyncedSpeed = 1.0f;
  float m_StopTime = 0.0f;
  float m_FadeOutLength = 0.0f;
  float m_TargetWeight = 0.0f;
  uint16_t m_Flags = 0;
  int32_t m_EventIndex = -1;
  int32_t m_DirtyMask = 0;
  int32_t m_WrapMode = 0;
  int32_t m_BlendMode = 0;
  float m_FadeSpeed = 0.0f;
  float m_FinalWrappedTime = 0.0f;
  float m_SavedWeight = 0.0f;
  std::pair<float, float> m_ClipRange{0.0f, 0.0f};
  AnimationClip* m_Clip = nullptr;
  AnimationStateListNode m_ClipNode;
  CoreString m_Name;
  CoreString m_ParentName;
  std::map<int32_t, bool> m_MixingTransforms;
};
