#pragma once
// Lets a subtree of user-interface elements fade together: renderers multiply the alphas of the
// enabled groups between themselves and their canvas, canvases the groups above them. The
// interactable and blocks-raycasts flags are stored for the managed UI. Main thread only. Class
// 225; alpha is clamped to 0..1; GetCanvasGroupAlpha multiplies the enabled groups up to a stop
// transform or a group that ignores its parents (canvases reach the groups above them through their
// parent canvas).

#include "Runtime/Objects/Behaviour.h"

class Transform;

namespace UI {

class CanvasGroup : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour)

 public:
  CanvasGroup(MemoryLabel label, ObjectCreationMode mode);
  ~CanvasGroup() override;

  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void AddToManager() override { NotifyChanged(); }
  void RemoveFromManager() override { NotifyChanged(); }

  float GetAlpha() const { return m_Alpha; }
  /// A value that differs (before clamping) is stored clamped to 0..1 and announced.
  void SetAlpha(float alpha);
  bool GetInteractable() const { return m_Interactable; }
  void SetInteractable(bool value) { m_Interactable = value; }
  bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
  void SetBlocksRaycasts(bool value) { m_BlocksRaycasts = value; }
  bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
  void SetIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }
  /// Tells the components of the subtree ("OnCanvasGroupChanged") while the GameObject is active.
  void NotifyChanged();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

 private:
  float m_Alpha = 1.0f;
  bool m_Interactable = true;
  bool m_BlocksRaycasts = true;
  bool m_IgnoreParentGroups = false;
};

/// The product of the enabled groups' alphas from start upward, stopping before stop (or at
/// the top) or at a group that ignores its parents (then without the factor); times factor.
float GetCanvasGroupAlpha(const Transform& start, const Transform* stop, float factor);

void RegisterCanvasGroupClasses();

}  // namespace UI
