/*
 * Holds a stored avatar blob and hands out a constant that points into a checked, aligned copy of
 * it. Loading through Transfer and SetAvatarBlob both end in AdoptStoredBlob, which drops the
 * previous copy before it tries the new bytes. The stored bytes are kept even when they are
 * refused, while the constant is then null. A pointer taken from GetConstant ends with the next
 * adoption or with the object.
 */
#include "Runtime/Animation/AvatarAsset.h"

#include <cstring>
#include <string>

#include "Runtime/Animation/Kinevra/BlobCheck.h"
#include "Runtime/Animation/StoredBlob.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

AvatarAsset::AvatarAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

AvatarAsset::~AvatarAsset() { FreeConstant(); }

template <class TransferFunction>
void AvatarAsset::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_AvatarBlob, "m_AvatarBlob");
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) {
    if (!AdoptStoredBlob() && !m_AvatarBlob.empty())
      ErrorStringObject("The avatar '" + std::string(GetName()) +
                            "' holds damaged skeleton data; its animators play generic curves only",
                        GetInstanceID());
  }
}

VELTO_INSTANTIATE_TRANSFER(AvatarAsset)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AvatarAsset)

void AvatarAsset::FreeConstant() {
  if (m_Aligned) FreeMemory(m_Aligned, kMemAnimation);
  m_Aligned = nullptr;
  m_Constant = nullptr;
}

bool AvatarAsset::AdoptStoredBlob() {
  FreeConstant();
  void* aligned = CopySoundAnimationBlob(m_AvatarBlob, &kinevra::IsAvatarConstantBlobSound);
  if (!aligned) return false;
  // This pointer owns the memory; m_Constant is a typed view of the same address and is not freed
  // on its own.
  m_Aligned = aligned;
  m_Constant = static_cast<const kinevra::AvatarConstant*>(aligned);
  return true;
}

bool AvatarAsset::SetAvatarBlob(const uint8_t* bytes, size_t size) {
  m_AvatarBlob.assign(bytes, bytes + size);
  return AdoptStoredBlob();
}

void RegisterAvatarAssetClass() {
  AddClassImplementation(MakeClassImplementation<AvatarAsset>(nullptr, nullptr, nullptr));
}
