#pragma once
// The root of every engine object, reduced to what serialization needs: instance id, the
// packed word (memory label in bits 0-11, class id in bits 21-31), the completion hook, the
// class id, the layout-comparison query and the six transfer slots. The full object model
// grows this class in place.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class SwappedBinaryReadTransfer;
class SafeReadTransfer;

/// Modes of OnLoadComplete.
enum : int32_t {
  kLoadCompleteAfterCreation = 0,
  kLoadCompleteAfterFileLoad = 3,
  kLoadCompleteAfterCopy = 4,
  kLoadCompleteAfterActivation = 8,
};

class Object {
 public:
  explicit Object(MemoryLabel label);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// Called on the main thread once the object's data is complete.
  virtual void OnLoadComplete(int32_t mode);
  virtual int32_t GetClassID() const { return 0; }
  /// Whether two objects of this class may have different serialized layouts, so copying
  /// data between them must compare their type trees first.
  virtual bool NeedsTypeTreeComparison(const Object& other) const;

  virtual void TransferWrite(BinaryWriteTransfer& transfer);
  virtual void TransferRead(BinaryReadTransfer& transfer);
  virtual void TransferRemapPPtrs(PPtrRemapTransfer& transfer);
  virtual void TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer);
  virtual void TransferReadSwapped(SwappedBinaryReadTransfer& transfer);
  virtual void TransferSafeRead(SafeReadTransfer& transfer);

  int32_t GetInstanceID() const { return m_InstanceID; }
  void SetInstanceID(int32_t id) { m_InstanceID = id; }
  MemoryLabel GetMemoryLabel() const { return MemoryLabel(m_PackedWord & 0xFFFu); }
  /// Writes the class id into bits 21-31 (done when the object is registered).
  void StoreClassIDBits() { m_PackedWord = (m_PackedWord & 0x1FFFFFu) | (uint32_t(GetClassID()) << 21); }
  int32_t GetClassIDBits() const { return int32_t(m_PackedWord >> 21); }
  /// The registered name of the object's class; "" when unknown.
  const char* GetClassName() const;

  /// Field walk of the base: no fields.
  template <class TransferFunction>
  void Transfer(TransferFunction&) {}
  static const char* GetClassStringStatic() { return "Object"; }

 protected:
  int32_t m_InstanceID = 0;
  uint32_t m_PackedWord;
};

/// Object lookup behind PPtr dereference; installed by the instance-id map. Without one, every
/// reference dereferences to null.
using ObjectLookupFunction = Object* (*)(int32_t instanceID);
void SetObjectLookupFunction(ObjectLookupFunction function);
Object* LookupObjectByInstanceID(int32_t instanceID);
