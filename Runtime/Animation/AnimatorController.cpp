/*
 * Keeps a stored state machine blob and a clip list, and turns them into what animators read: a
 * checked, aligned controller constant and an animation set over the looked-up clips. Loading runs
 * Transfer, which adopts the blob, and OnLoadComplete looks the clips up afterwards;
 * SetControllerBlob and SetClips do the same work on demand. Adopting a blob empties the animation
 * set, so ResolveClips has to follow before the set is used. The set borrows its clip and
 * parameter arrays from this object, so they must not change while it is read.
 */
#include "Runtime/Animation/AnimatorController.h"

#include <cstring>
#include <string>

#include "Runtime/Animation/Kinevra/BlobCheck.h"
#include "Runtime/Animation/StoredBlob.h"
#include "Runtime/Animation/Kinevra/ControllerRecords.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

AnimatorController::AnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode) {}

AnimatorController::~AnimatorController() { FreeConstant(); }

template <class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_ControllerBlob, "m_ControllerBlob");
  transfer.Align();
  transfer.Transfer(m_AnimationClips, "m_AnimationClips");
  if constexpr (TransferFunction::IsReading()) {
    // An empty blob that was not adopted raises no error; the constant is simply left null.
    if (!AdoptStoredBlob() && !m_ControllerBlob.empty())
      ErrorStringObject("The animator controller '" + std::string(GetName()) +
                            "' holds damaged state machine data; its animators play nothing",
                        GetInstanceID());
  }
}

VELTO_INSTANTIATE_TRANSFER(AnimatorController)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AnimatorController)

void AnimatorController::FreeConstant() {
  if (m_Aligned) FreeMemory(m_Aligned, kMemAnimation);
  m_Aligned = nullptr;
  m_Constant = nullptr;
  m_ParameterMap.clear();
  // The set points into m_ParameterMap, so it is reset together with the map.
  m_Set = ControllerAnimationSet{};
}

bool AnimatorController::AdoptStoredBlob() {
  FreeConstant();
  void* aligned = CopySoundAnimationBlob(m_ControllerBlob, &kinevra::IsControllerConstantBlobSound);
  if (!aligned) return false;
  m_Aligned = aligned;
  m_Constant = static_cast<const kinevra::ControllerConstant*>(aligned);
  const kinevra::ValueArrayConstant* layout = m_Constant->m_ValueLayout.Get();
  // One entry per value of the layout: 12 values give 12 entries of -1, and no layout gives an
  // empty map.
  m_ParameterMap.resize_initialized(layout ? layout->m_Count : 0, -1);
  return true;
}

bool AnimatorController::SetControllerBlob(const uint8_t* bytes, size_t size) {
  m_ControllerBlob.assign(bytes, bytes + size);
  const bool sound = AdoptStoredBlob();
  ResolveClips();
  return sound;
}

void AnimatorController::SetClips(const dynamic_array<PPtr<AnimationClip>>& clips) {
  m_AnimationClips = clips;
  ResolveClips();
}

void AnimatorController::OnLoadComplete(int32_t mode) {
  RuntimeAnimatorController::OnLoadComplete(mode);
  // Looked up once everything is read: the clips may come after the controller.
  ResolveClips();
}

void AnimatorController::ResolveClips() {
  m_ResolvedClips.clear();
  for (const PPtr<AnimationClip>& clip : m_AnimationClips) m_ResolvedClips.push_back(clip.Dereference());
  // Taken after the loop, since push_back may move the array and leave an earlier pointer
  // dangling.
  m_Set.clips = m_ResolvedClips.data();
  m_Set.clipCount = uint32_t(m_ResolvedClips.size());
  m_Set.parameterMap = m_ParameterMap.data();
  m_Set.parameterCount = uint32_t(m_ParameterMap.size());
}

void AnimatorController::GetClipReferences(dynamic_array<int32_t>& out) {
  for (const PPtr<AnimationClip>& clip : m_AnimationClips) out.push_back(clip.GetInstanceID());
}

void RegisterAnimatorControllerClass() {
  AddClassImplementation(MakeClassImplementation<AnimatorController>(nullptr, nullptr, nullptr));
}
