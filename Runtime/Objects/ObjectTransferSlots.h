#pragma once
// Wires a class's field walk (`template <class TransferFunction> void Transfer(...)`, base
// class fields first) into the six transfer slots of Object. In the class body:
//
//   VELTO_DECLARE_TRANSFER_SLOTS(MyClass)
//
// and in one source file, after including "Runtime/Serialization/Transfers.h":
//
//   VELTO_IMPLEMENT_TRANSFER_SLOTS(MyClass)
//
// The type-tree slot opens the root "Base" typed with the class name; the safe-read slot
// looks up "Base" accepting a stored root of any type name.

#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

template <class T>
void TransferObjectTypeTreeRoot(T& object, TypeTreeBuildTransfer& transfer) {
  transfer.BeginNode(CommonString::Base, T::GetClassStringStatic(), &object, 0);
  object.Transfer(transfer);
  transfer.EndNode();
}

template <class T>
void TransferObjectSafeReadRoot(T& object, SafeReadTransfer& transfer) {
  SafeReadConverter converter = nullptr;
  int result = transfer.BeginField(CommonString::Base, T::GetClassStringStatic(), &converter, true);
  if (result == SafeReadTransfer::kNotFound) return;
  if (result < 0) {
    if (converter) converter(&object, transfer);
  } else {
    object.Transfer(transfer);
  }
  transfer.EndField();
}

#define VELTO_DECLARE_TRANSFER_SLOTS(ClassName)                            \
 public:                                                                   \
  static const char* GetClassStringStatic() { return #ClassName; }         \
  void TransferWrite(BinaryWriteTransfer& transfer) override;              \
  void TransferRead(BinaryReadTransfer& transfer) override;                \
  void TransferRemapPPtrs(PPtrRemapTransfer& transfer) override;           \
  void TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer) override; \
  void TransferReadSwapped(SwappedBinaryReadTransfer& transfer) override;  \
  void TransferSafeRead(SafeReadTransfer& transfer) override;

#define VELTO_IMPLEMENT_TRANSFER_SLOTS(ClassName)                                                  \
  void ClassName::TransferWrite(BinaryWriteTransfer& transfer) { Transfer(transfer); }             \
  void ClassName::TransferRead(BinaryReadTransfer& transfer) { Transfer(transfer); }               \
  void ClassName::TransferRemapPPtrs(PPtrRemapTransfer& transfer) { Transfer(transfer); }          \
  void ClassName::TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer) {                      \
    TransferObjectTypeTreeRoot(*this, transfer);                                                   \
  }                                                                                                \
  void ClassName::TransferReadSwapped(SwappedBinaryReadTransfer& transfer) { Transfer(transfer); } \
  void ClassName::TransferSafeRead(SafeReadTransfer& transfer) { TransferObjectSafeReadRoot(*this, transfer); }

/// The six slots defined in the class body, for classes written wholly in a header (class
/// templates, test and benchmark classes).
#define VELTO_INLINE_TRANSFER_SLOTS                                                              \
  void TransferWrite(BinaryWriteTransfer& transfer) override { Transfer(transfer); }             \
  void TransferRead(BinaryReadTransfer& transfer) override { Transfer(transfer); }               \
  void TransferRemapPPtrs(PPtrRemapTransfer& transfer) override { Transfer(transfer); }          \
  void TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer) override {                      \
    TransferObjectTypeTreeRoot(*this, transfer);                                                 \
  }                                                                                              \
  void TransferReadSwapped(SwappedBinaryReadTransfer& transfer) override { Transfer(transfer); } \
  void TransferSafeRead(SafeReadTransfer& transfer) override { TransferObjectSafeReadRoot(*this, transfer); }
