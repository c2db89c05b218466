/*
 * Ties a component to its game object through one back reference, m_GameObject. Name, activity,
 * transform and messages are answered by forwarding to that object, with a fallback while the
 * reference is null. CheckConsistency repairs the one-sided case, where the reference is set but
 * the game object's own list lacks the component. Storing a new reference, by setter or by a
 * reading Transfer, also advances the activity epoch, on which remembered IsActive answers depend.
 */
#include "Runtime/Objects/Component.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"

Component::Component(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
Component::~Component() = default;

void Component::OnLoadComplete(int32_t mode) { Super::OnLoadComplete(mode); }

void Component::CheckConsistency() {
  Super::CheckConsistency();
  // An unattached component has nothing to repair, and any index other than -1 means both sides
  // already agree.
  if (!m_GameObject || m_GameObject->GetComponentIndex(this) != -1) return;
  if (IsDerivedFrom(GetClassID(), kTransformClassID) && m_GameObject->GetTransform()) {
    // A second transform would leave the game object in two places of the hierarchy (and its
    // destruction reaching it twice): this one stays without a game object instead.
    ErrorStringObject(FormatString("CheckConsistency: GameObject already has a Transform; this %s is left without "
                                   "a GameObject.",
                                   GetClassName()),
                      GetInstanceID());
    // Goes through the setter rather than a plain assignment so that the activity epoch advances
    // too.
    SetGameObjectInternal(nullptr);
    return;
  }
  ErrorStringObject(
      FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName()),
      m_GameObject->GetInstanceID());
  m_GameObject->AttachComponent(*this);
  // A transform (its game object's entry of it was damaged) takes its place first again, where
  // every lookup of a game object's transform finds it.
  if (IsDerivedFrom(GetClassID(), kTransformClassID)) {
    const int32_t index = m_GameObject->GetComponentIndex(this);
    // Index 0 is already the right place, and -1 would mean there is no entry to move.
    if (index > 0) m_GameObject->MoveComponentEntry(index, 0);
  }
}

const char* Component::GetName() const { return m_GameObject ? m_GameObject->GetName() : GetClassName(); }

void Component::SetName(const char* name) {
  if (m_GameObject) m_GameObject->SetName(name);
}

// Interest 0 asks for no messages and the hooks below do nothing, so a derived class overrides
// just what it needs.
uint32_t Component::QueryMessageInterest() { return 0; }
void Component::OnMessageInterestChanged(uint32_t) {}
void Component::OnWillDestroy() {}
void Component::Deactivate(int32_t) {}

bool Component::IsActive() const { return m_GameObject && m_GameObject->IsActive(); }

Transform* Component::GetTransform() const { return m_GameObject ? m_GameObject->GetTransform() : nullptr; }

void Component::SendMessage(const MessageIdentifier& message, MessageData& data) {
  if (m_GameObject) m_GameObject->SendMessageToComponents(message, data);
}

void Component::SendMessage(const MessageIdentifier& message) {
  if (m_GameObject) m_GameObject->SendMessageToComponents(message);
}

template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // With this option a read leaves m_GameObject as it was, and a write omits it.
  if (transfer.GetOptions() & kTransferSkipHierarchy) return;
  TransferObjectPointer(transfer, m_GameObject, "m_GameObject", kMetaHierarchyReference);
  // A read stores into m_GameObject directly, past SetGameObjectInternal, so the epoch has to
  // advance here as well.
  if constexpr (TransferFunction::IsReading()) AdvanceGameObjectActivityEpoch();
}

VELTO_INSTANTIATE_TRANSFER(Component)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Component)
VELTO_IMPLEMENT_OBJECT_CLASS(Component, nullptr, nullptr, nullptr)
