/*
 * Keeps the fade settings of a UI subtree and tells that subtree when they may have changed.
 * SetAlpha, loading, the manager hooks and the parent and children messages all end in
 * NotifyChanged, which broadcasts from the GameObject's transform. The message carries no value: a
 * CanvasRenderer that hears it marks its group alpha stale and later asks GetCanvasGroupAlpha for
 * the current product.
 */
#include "Runtime/Canvas/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

namespace UI {

namespace {
void HandleNotify(Object* receiver, int32_t, MessageData&) { static_cast<CanvasGroup*>(receiver)->NotifyChanged(); }
}  // namespace

CanvasGroup::CanvasGroup(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
CanvasGroup::~CanvasGroup() = default;

template <class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Alpha, "m_Alpha", kMetaManagedField);
  transfer.Transfer(m_Interactable, "m_Interactable", kMetaManagedField);
  transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", kMetaManagedField);
  transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", kMetaManagedField);
  transfer.Align();
}

void CanvasGroup::SetAlpha(float alpha) {
  // The test compares the unclamped value, so 2.0 set on a group at 1.0 stores 1.0 again and still
  // broadcasts.
  if (alpha == m_Alpha || std::isnan(alpha)) return;  // NaN has no place in 0..1: ignored
  m_Alpha = std::clamp(alpha, 0.0f, 1.0f);
  NotifyChanged();
}

void CanvasGroup::NotifyChanged() {
  GameObject* gameObject = GetGameObjectPtr();
  if (!gameObject || !gameObject->IsActive()) return;
  if (Transform* transform = gameObject->GetTransform()) transform->BroadcastMessage(kOnCanvasGroupChanged);
}

void CanvasGroup::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The broadcast is left out only when bits 1 and 4 are both set: mode 5 stays silent, while 1 or
  // 4 alone announces.
  if ((mode & (1 | 4)) != (1 | 4)) NotifyChanged();
}

void CanvasGroup::CheckConsistency() {
  Super::CheckConsistency();
  // A stored NaN would stay NaN through the clamp: it reads as the default, fully opaque.
  m_Alpha = std::isnan(m_Alpha) ? 1.0f : std::clamp(m_Alpha, 0.0f, 1.0f);
}

float GetCanvasGroupAlpha(const Transform& start, const Transform* stop, float factor) {
  float result = 1.0f;
  for (const Transform* transform = &start; transform && transform != stop; transform = transform->GetParent()) {
    const GameObject* gameObject = transform->GetGameObjectPtr();
    auto* group =
        gameObject ? static_cast<CanvasGroup*>(gameObject->QueryComponentExactClass(kCanvasGroupClassID)) : nullptr;
    // A disabled group is passed over before its ignore flag is read, so it neither fades the
    // result nor ends the walk.
    if (!group || !group->GetEnabled()) continue;
    result *= group->GetAlpha();
    // With alphas 0.5 and then 0.8 on the way up and a factor of 0.5, the result is 0.2. If the
    // first group ignores its parents, it is 0.5, with the factor left out.
    if (group->GetIgnoreParentGroups()) return result;
  }
  return result * factor;
}

void CanvasGroup::InitializeClass() {
  RegisterMessageCallback(kCanvasGroupClassID, kOnTransformParentChanged, &HandleNotify, kMessageParameterNone);
  RegisterMessageCallback(kCanvasGroupClassID, kOnTransformChildrenChanged, &HandleNotify, kMessageParameterNone);
}

void RegisterCanvasGroupClasses() {
  AddClassImplementation(MakeClassImplementation<CanvasGroup>(&CanvasGroup::InitializeClass, nullptr, nullptr));
}

}  // namespace UI

using UICanvasGroup = UI::CanvasGroup;
VELTO_INSTANTIATE_TRANSFER(UICanvasGroup)
VELTO_IMPLEMENT_TRANSFER_SLOTS(UICanvasGroup)
