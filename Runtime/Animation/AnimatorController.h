#pragma once
// The stored animation controller (class 322): its layers, state machines, states, transitions,
// blend trees and parameters as one controller constant blob, and the clips its states play by
// clip index. Stored data is untrusted: the blob is checked once read, and one that does not pass
// leaves the controller without a constant (its animators play nothing). No parameter of it is
// driven by a curve and it holds no state machine behaviours. Main thread.

#include <cstdint>

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;

class AnimatorController final : public RuntimeAnimatorController {
  VELTO_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)

 public:
  AnimatorController(MemoryLabel label, ObjectCreationMode mode);
  ~AnimatorController() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Takes a controller constant blob (relocatable, its root record first); false, leaving the
  /// controller without a constant, when the blob does not pass the check.
  bool SetControllerBlob(const uint8_t* bytes, size_t size);
  const dynamic_array<uint8_t>& GetControllerBlob() const { return m_ControllerBlob; }
  /// The clips, by clip index; they are looked up again at once.
  void SetClips(const dynamic_array<PPtr<AnimationClip>>& clips);
  const dynamic_array<PPtr<AnimationClip>>& GetClips() const { return m_AnimationClips; }

  void OnLoadComplete(int32_t mode) override;

  const kinevra::ControllerConstant* GetControllerConstant() override { return m_Constant; }
  /// The clips as they were last looked up (after loading, or when set), with a parameter map
  /// that drives no parameter from a curve. Read-only, so evaluation jobs may read it at once.
  const ControllerAnimationSet* GetAnimationSet() override { return m_Constant ? &m_Set : nullptr; }
  void GetClipReferences(dynamic_array<int32_t>& out) override;

 private:
  /// Checks m_ControllerBlob into the aligned copy the constant is read from.
  bool AdoptStoredBlob();
  void ResolveClips();
  void FreeConstant();

  dynamic_array<uint8_t> m_ControllerBlob = dynamic_array<uint8_t>(kMemAnimation);
  dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemAnimation};
  /// The blob's 16-aligned copy and its root, null while the stored blob did not pass.
  void* m_Aligned = nullptr;
  const kinevra::ControllerConstant* m_Constant = nullptr;
  dynamic_array<AnimationClip*> m_ResolvedClips{kMemAnimation};
  dynamic_array<int32_t> m_ParameterMap = dynamic_array<int32_t>(kMemAnimation);
  ControllerAnimationSet m_Set;
};

/// Records the controller class's implementation (before the class list registers).
void RegisterAnimatorControllerClass();
