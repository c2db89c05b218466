/*
 * Keeps a component's manager registration in step with its enabled switch and its GameObject's
 * activity. Loading and SetEnabled both funnel into UpdateEnabledState, which compares the wanted
 * state with m_AddedToManager and calls the concrete class's hooks only on a change. Deactivate
 * unregisters directly, whatever the switch says.
 */
#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"

Behaviour::Behaviour(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
Behaviour::~Behaviour() = default;

void Behaviour::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // A missing GameObject counts as inactive, so such a behaviour stays unregistered.
  UpdateEnabledState(m_GameObject && m_GameObject->IsActive());
}

void Behaviour::Deactivate(int32_t mode) {
  Super::Deactivate(mode);
  if (!m_AddedToManager) return;
  // Cleared before the virtual call, so a nested Deactivate returns early instead of removing
  // twice.
  m_AddedToManager = 0;
  RemoveFromManager();
}

void Behaviour::Update() {}
void Behaviour::FixedUpdate() {}
void Behaviour::LateUpdate() {}

void Behaviour::SetEnabled(bool enabled) {
  if (enabled == (m_Enabled != 0)) return;
  m_Enabled = enabled ? 1 : 0;
  UpdateEnabledState(m_GameObject && m_GameObject->IsActive());
}

void Behaviour::UpdateEnabledState(bool active) {
  if (!active) {
    if (!m_AddedToManager) return;
    m_AddedToManager = 0;
    RemoveFromManager();
    return;
  }
  // Compared as flags: a stored enabled byte other than 0 or 1 must not register twice.
  if ((m_AddedToManager != 0) == (m_Enabled != 0)) return;
  if (m_Enabled) {
    m_AddedToManager = 1;
    AddToManager();
  } else {
    m_AddedToManager = 0;
    RemoveFromManager();
  }
}

void Behaviour::InitializeClass() { CreateBehaviourManagers(); }
void Behaviour::CleanupClass() { DestroyBehaviourManagers(); }

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // Only the switch is transferred; reading it leaves registration untouched until OnLoadComplete
  // reconciles the two.
  transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
  transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER(Behaviour)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Behaviour)
VELTO_IMPLEMENT_OBJECT_CLASS(Behaviour, &Behaviour::InitializeClass, nullptr, &Behaviour::CleanupClass)
