#pragma once
// Serialization helpers of the scene hierarchy classes: the math value types as fields
// ("Vector2f", "Vector3f", "Quaternionf"), object pointers stored as references, and the
// explicit instantiation of a class's field walk for every transfer kind (so that derived
// classes in other source files can call their base's walk).

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/ValueTransfers.h"

template <>
struct SerializeTraits<Vector2f> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  static constexpr uint64_t kMinSerializedSize = 8;
  static const char* GetTypeString() { return "Vector2f"; }
  template <class TransferFunction>
  static void Transfer(Vector2f& data, TransferFunction& transfer) {
    TransferVector2Fields(data, transfer);
  }
};

template <>
struct SerializeTraits<Vector3f> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  static constexpr uint64_t kMinSerializedSize = 12;
  static const char* GetTypeString() { return "Vector3f"; }
  template <class TransferFunction>
  static void Transfer(Vector3f& data, TransferFunction& transfer) {
    TransferVector3Fields(data, transfer);
  }
};

template <>
struct SerializeTraits<Quaternionf> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  static constexpr uint64_t kMinSerializedSize = 16;
  static const char* GetTypeString() { return "Quaternionf"; }
  template <class TransferFunction>
  static void Transfer(Quaternionf& data, TransferFunction& transfer) {
    TransferQuaternionFields(data, transfer);
  }
};

/// Meta flags of the hierarchy references: components, children and game object (followed as
/// dependencies), and the father.
inline constexpr TransferMetaFlags kMetaHierarchyReference = 0x10041;
inline constexpr TransferMetaFlags kMetaFatherReference = 0x10001;

/// The object of an instance id when it is of class T (or derived), else null. While a file is
/// read (kTransferLoadingThread) the object is found or produced unread through the persistent
/// manager instead: loading it there and then would be a recursive load.
template <class T>
T* DereferenceObjectAs(int32_t instanceID, TransferOptions options = 0) {
  Object* object = (options & kTransferLoadingThread) ? LookupObjectFromLoadingThread(instanceID, true)
                                                      : LookupObjectByInstanceID(instanceID);
  return object && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

/// Whether the transfer kind changes the references it visits.
template <class TransferFunction>
bool TransferUpdatesReferences(TransferFunction& transfer) {
  if constexpr (TransferFunction::IsReading())
    return true;
  else if constexpr (TransferFunction::IsRemapTransfer())
    return transfer.IsWriteBack();
  else
    return false;
}

/// A pointer field stored as a "PPtr<T>" reference.
template <class T, class TransferFunction>
void TransferObjectPointer(TransferFunction& transfer, T*& pointer, const char* name, TransferMetaFlags flags) {
  PPtr<T> reference(pointer);
  transfer.Transfer(reference, name, flags);
  if (TransferUpdatesReferences(transfer))
    pointer = DereferenceObjectAs<T>(reference.GetInstanceID(), transfer.GetOptions());
}

#define VELTO_INSTANTIATE_TRANSFER(ClassName)                                               \
  template void ClassName::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);             \
  template void ClassName::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);               \
  template void ClassName::Transfer<SwappedBinaryReadTransfer>(SwappedBinaryReadTransfer&); \
  template void ClassName::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);                 \
  template void ClassName::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);         \
  template void ClassName::Transfer<SafeReadTransfer>(SafeReadTransfer&);
