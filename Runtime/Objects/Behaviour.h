#pragma once
// The base of components that can be switched on and off and that take part in the per-frame
// passes of the behaviour managers. A behaviour is registered with its managers exactly when
// it is enabled and its GameObject is active in the hierarchy; the concrete class decides
// which managers it joins (AddToManager / RemoveFromManager).

#include <cstdint>

#include "Runtime/Objects/Component.h"

class Behaviour : public Component {
  VELTO_DECLARE_OBJECT_CLASS(Behaviour, Component)

 public:
  Behaviour(MemoryLabel label, ObjectCreationMode mode);
  ~Behaviour() override;

  /// Registers or unregisters after the Component part (UpdateEnabledState).
  void OnLoadComplete(int32_t mode) override;
  /// Unregisters a registered behaviour at once.
  void Deactivate(int32_t mode) override;

  /// Called by the Update passes (BehaviourManager, UpdateManager).
  virtual void Update();
  /// Called by the FixedUpdate pass.
  virtual void FixedUpdate();
  /// Called by the LateUpdate pass.
  virtual void LateUpdate();
  /// Stores the switch and registers or unregisters accordingly; no effect when unchanged.
  virtual void SetEnabled(bool enabled);
  /// Registers the behaviour's hooks with the managers.
  virtual void AddToManager() = 0;
  /// Unregisters them.
  virtual void RemoveFromManager() = 0;

  bool GetEnabled() const { return m_Enabled != 0; }
  bool IsAddedToManager() const { return m_AddedToManager != 0; }
  /// Brings the registration in line with the switch, given whether the GameObject is active.
  void UpdateEnabledState(bool active);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Class initialiser and cleanup: the four behaviour managers.
  static void InitializeClass();
  static void CleanupClass();

 private:
  uint8_t m_Enabled = 1;
  uint8_t m_AddedToManager = 0;
};
