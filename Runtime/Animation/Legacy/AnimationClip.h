#pragma once
// The animation clip as legacy animation reads it: name, wrap mode, events in time order, the
// rotation, Euler, position, scale, float and object-reference curves with their bindings, the
// sample rate, the cached time range and the list of legacy states that play it. Clips are made
// in code or stored (curves, sample rate, wrap mode and events; object-reference curves are made
// in code only); a change or the clip's end reaches its states through the installed clip
// notification. A stored clip that is not legacy compiles its transform curves and the
// animator's own float curves (muscles, limb goals, root and motion) for the animator once read
// (CompileForAnimator).

#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Curves/AnimationCurve.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class AnimationState;
namespace kinevra {
struct ClipConstant;
}

/// One event of a clip: at `time`, call `functionName` on the animated object's scripts.
struct AnimationEvent {
  float time = 0.0f;
  CoreString functionName;
  CoreString stringParameter;
  int32_t objectReferenceParameter = 0;  // instance id
  float floatParameter = 0.0f;
  int32_t intParameter = 0;
  int32_t messageOptions = 0;
  // Set only while the event is being fired.
  AnimationState* stateSender = nullptr;
  const void* animatorStateInfo = nullptr;
  const void* animatorClipInfo = nullptr;

  static const char* GetTypeString() { return "AnimationEvent"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(time, "time");
    transfer.Transfer(functionName, "functionName");
    transfer.Transfer(stringParameter, "data");
    TransferInstanceID(transfer, objectReferenceParameter, "objectReferenceParameter");
    transfer.Transfer(floatParameter, "floatParameter");
    transfer.Transfer(intParameter, "intParameter");
    transfer.Transfer(messageOptions, "messageOptions");
  }
};

/// An instance id field stored as a "PPtr<Object>" reference.
template <class TransferFunction>
void TransferInstanceID(TransferFunction& transfer, int32_t& instanceID, const char* name) {
  PPtr<Object> reference(instanceID);
  transfer.Transfer(reference, name);
  instanceID = reference.GetInstanceID();
}

/// The binding part of a clip curve: path below the animated root, component class, attribute,
/// script asset (script components) and the identifier hash cached by the legacy binder.
struct ClipCurveBinding {
  CoreString path;
  CoreString attribute;
  int32_t classID = 0;
  int32_t script = 0;
  uint32_t hash = 0;
};

// Stored as "curve" and "path"; a float curve also stores its attribute, class and script.
struct QuaternionCurve : ClipCurveBinding {
  AnimationCurveQuaternion curve{kMemAnimation};

  static const char* GetTypeString() { return "QuaternionCurve"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
  }
};
struct Vector3Curve : ClipCurveBinding {
  AnimationCurveVector3 curve{kMemAnimation};

  static const char* GetTypeString() { return "Vector3Curve"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
  }
};
struct FloatCurve : ClipCurveBinding {
  AnimationCurve curve{kMemAnimation};

  static const char* GetTypeString() { return "FloatCurve"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    TransferInstanceID(transfer, script, "script");
  }
};
struct PPtrKeyframe {
  float time;
  int32_t instanceID;
};
struct PPtrCurve : ClipCurveBinding {
  dynamic_array<PPtrKeyframe> keys{kMemAnimation};
};

/// Membership of a legacy state in its clip's list: next node, the previous node's next link and
/// the owning state (constant-time unlink).
struct AnimationStateListNode {
  AnimationStateListNode* next = nullptr;
  AnimationStateListNode** link = nullptr;
  AnimationState* owner = nullptr;

  bool IsInList() const { return link != nullptr; }
  void RemoveFromList();
};

class AnimationClip : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(AnimationClip, NamedObject, 74)

 public:
  AnimationClip(MemoryLabel label, ObjectCreationMode mode);
  ~AnimationClip() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// 0 means the playing component's wrap mode.
  int32_t GetWrapMode() const { return m_WrapMode; }
  void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
  bool IsLegacy() const { return m_Legacy; }
  void SetLegacy(bool legacy) { m_Legacy = legacy; }
  float GetSampleRate() const { return m_SampleRate; }
  void SetSampleRate(float rate);

  const dynamic_array<AnimationEvent>& GetEvents() const { return m_Events; }
  /// Inserts at its place by time (after events of the same time) and tells the states.
  void AddEvent(const AnimationEvent& event);
  void ClearEvents();

  dynamic_array<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
  dynamic_array<Vector3Curve>& GetEulerCurves() { return m_EulerCurves; }
  dynamic_array<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
  dynamic_array<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
  dynamic_array<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
  dynamic_array<PPtrCurve>& GetPPtrCurves() { return m_PPtrCurves; }
  const dynamic_array<QuaternionCurve>& GetRotationCurves() const { return m_RotationCurves; }
  const dynamic_array<Vector3Curve>& GetEulerCurves() const { return m_EulerCurves; }
  const dynamic_array<Vector3Curve>& GetPositionCurves() const { return m_PositionCurves; }
  const dynamic_array<Vector3Curve>& GetScaleCurves() const { return m_ScaleCurves; }
  const dynamic_array<FloatCurve>& GetFloatCurves() const { return m_FloatCurves; }
  const dynamic_array<PPtrCurve>& GetPPtrCurves() const { return m_PPtrCurves; }

  /// (start, stop) over curves and events, cached; 0 to 1 when nothing contributes.
  std::pair<float, float> GetRange();
  /// Forgets the cached range and tells the clip's states (call after changing curves).
  void NotifyChanged();

  AnimationStateListNode*& GetStateListHead() { return m_States; }

  /// The compiled curves the animator's playables sample (null: the clip plays its defaults
  /// only, without motion), with the binding of each compiled curve in curve order and whether
  /// the curves carry root motion. Not owned: whoever compiles the clip keeps them alive.
  const kinevra::ClipConstant* GetCompiledClip() const { return m_ClipConstant; }
  const GenericBinding* GetCompiledBindings() const { return m_CompiledBindings; }
  uint32_t GetCompiledBindingCount() const { return m_CompiledBindingCount; }
  bool HasRootMotionCurves() const { return m_RootMotionCurves; }
  /// Samples the position, rotation and scale curves and the float curves of the animator's
  /// class named by a humanoid or root-motion curve name ("Right Arm Down-Up", "RootT.x", ...) at
  /// the clip's sample rate over its time range into compiled curves the clip owns, and sets
  /// them as the clip's compiled curves (looping with the loop wrap mode): one transform binding
  /// per transform curve at its path below the animated root, one animator binding per named
  /// float curve with its fixed curve id (the first curve of a name wins), each curve's start and
  /// stop values, and the start pose's body and feet and its pose relative to the stop pose.
  /// Motion or root curves make the clip one with root motion. False, leaving the compiled
  /// curves alone, when there are no such curves or sampling them would take more than
  /// kMaxCompiledSamples values.
  bool CompileForAnimator();
  static constexpr uint64_t kMaxCompiledSamples = uint64_t(1) << 22;
  void SetClipConstant(const kinevra::ClipConstant* constant, const GenericBinding* bindings = nullptr,
                       uint32_t bindingCount = 0, bool rootMotion = false) {
    m_ClipConstant = constant;
    m_CompiledBindings = bindings;
    m_CompiledBindingCount = bindingCount;
    m_RootMotionCurves = rootMotion;
  }
  /// Stop minus start time, in seconds (the compiled curves' when there are some).
  float GetLength();

  /// What a clip change (clip) or a clip's end (null) tells its list of states.
  using StateCallback = void (*)(AnimationClip* clip, AnimationStateListNode*& states);
  static void SetAnimationClipStateCallback(StateCallback callback);

 private:
  int32_t m_WrapMode = 0;
  bool m_Legacy = true;
  float m_SampleRate = 60.0f;
  std::pair<float, float> m_CachedRange;
  dynamic_array<AnimationEvent> m_Events{kMemAnimation};
  dynamic_array<QuaternionCurve> m_RotationCurves{kMemAnimation};
  dynamic_array<Vector3Curve> m_EulerCurves{kMemAnimation};
  dynamic_array<Vector3Curve> m_PositionCurves{kMemAnimation};
  dynamic_array<Vector3Curve> m_ScaleCurves{kMemAnimation};
  dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
  dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
  AnimationStateListNode* m_States = nullptr;
  void FreeCompiledCurves();

  const kinevra::ClipConstant* m_ClipConstant = nullptr;
  const GenericBinding* m_CompiledBindings = nullptr;
  /// What CompileForAnimator made: one 16-aligned block (the clip constant, its curve data and
  /// the samples) and the bindings.
  void* m_OwnedCompiled = nullptr;
  dynamic_array<GenericBinding> m_OwnedBindings{kMemAnimation};
  uint32_t m_CompiledBindingCount = 0;
  bool m_RootMotionCurves = false;
};
