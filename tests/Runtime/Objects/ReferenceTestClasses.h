#pragma once
// Classes with object references for the cloning, unloading and loading tests: a named asset
// that may reference another object, and a component that references a target.

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfers.h"

/// A named asset with a value and one reference.
class RefAsset : public NamedObject {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(RefAsset, NamedObject, 1010)

 public:
  RefAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Ref, "m_Ref");
  }
  VELTO_INLINE_TRANSFER_SLOTS

  int32_t m_Value = 0;
  PPtr<Object> m_Ref;
};

/// A component that references a target object.
class RefHolder : public Component {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(RefHolder, Component, 1011)

 public:
  RefHolder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Target, "m_Target");
  }
  VELTO_INLINE_TRANSFER_SLOTS

  int32_t m_Value = 0;
  PPtr<Object> m_Target;
};

/// Records the two classes; call before the class registry is initialised.
inline void RegisterReferenceTestClasses() {
  RegisterClassCallbacks(
      RefAsset::kClassID, [] { RegisterClassTypeInfo<RefAsset>(); }, nullptr, nullptr, nullptr);
  RegisterClassCallbacks(
      RefHolder::kClassID, [] { RegisterClassTypeInfo<RefHolder>(); }, nullptr, nullptr, nullptr);
}
