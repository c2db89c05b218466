/*
 * Keeps the list of assets to preload together with dependency names, moves both through the
 * transfer functions, and hands the assets out as plain instance ids.
 */
#include "Runtime/Files/PreloadData.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray) {}
PreloadData::~PreloadData() = default;

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const {
  // The new slots hold garbage until the loop fills each one. Earlier contents of out are lost,
  // and an empty asset list leaves it with length zero.
  out.resize_uninitialized(m_Assets.size());
  for (size_t i = 0; i < m_Assets.size(); ++i) out[i] = m_Assets[i].GetInstanceID();
}

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Assets, "m_Assets");
  // The reference walk has nothing to find in the dependency names.
  if constexpr (!TransferFunction::IsRemapTransfer()) transfer.Transfer(m_Dependencies, "m_Dependencies");
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(PreloadData)

void RegisterLoadingClasses() {
  AddClassImplementation(MakeClassImplementation<PreloadData>(nullptr, nullptr, nullptr));
}
