#pragma once
// Runs one value's field walk (its `Transfer` member template) through a transfer kind over
// memory: written in either byte order, read back, described as a type tree, or read through
// a stored tree. For fixtures and tests of classes' transfer functions.

#include <cstdint>
#include <vector>

#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/TestSupport/Serialization/SwappedBinaryWriteTransfer.h"

namespace TransferTest {

inline SerializedByteBuffer ToBuffer(const std::vector<uint8_t>& bytes) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(bytes.begin(), bytes.end());
  return buffer;
}
inline std::vector<uint8_t> ToVector(const SerializedByteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

/// The type name of the value's class node: its type string, or an object class's name.
template <class T>
const char* TypeNameOf() {
  if constexpr (requires { T::GetTypeString(); })
    return T::GetTypeString();
  else
    return T::GetClassStringStatic();
}

/// The value's fields in the device's byte order only, for classes that instantiate their
/// transfers for the engine's transfers and not the test-only swapped writer.
template <class T>
std::vector<uint8_t> WriteNative(T& value, TransferOptions options = 0) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(options);
  transfer.GetCache().Init(&writer);
  value.Transfer(transfer);
  transfer.GetCache().End();
  return ToVector(buffer);
}

/// The value's fields in the device's byte order (or the other one when `swapped`).
template <class T>
std::vector<uint8_t> Write(T& value, bool swapped = false, TransferOptions options = 0) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  if (swapped) {
    SwappedBinaryWriteTransfer transfer(options);
    transfer.GetCache().Init(&writer);
    value.Transfer(transfer);
    transfer.GetCache().End();
  } else {
    BinaryWriteTransfer transfer(options);
    transfer.GetCache().Init(&writer);
    value.Transfer(transfer);
    transfer.GetCache().End();
  }
  return ToVector(buffer);
}

/// Reads the fields back; answers the final position (bytes consumed).
template <class T>
uint64_t Read(T& value, const std::vector<uint8_t>& bytes, bool swapped = false, TransferOptions options = 0) {
  SerializedByteBuffer buffer = ToBuffer(bytes);
  MemoryCacheReader reader(buffer);
  if (swapped) {
    SwappedBinaryReadTransfer transfer(options);
    transfer.GetCache().Init(&reader, 0, buffer.size());
    value.Transfer(transfer);
    return transfer.GetCache().End();
  }
  BinaryReadTransfer transfer(options);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  value.Transfer(transfer);
  return transfer.GetCache().End();
}

/// The value's type tree: root "Base" typed with its type string.
template <class T>
TypeTree BuildTree(T& value, TransferOptions options = 0) {
  TypeTree tree;
  TypeTreeBuildTransfer transfer(options, tree, &value, int32_t(sizeof(T)));
  transfer.BeginNode(CommonString::Base, TypeNameOf<T>(), &value, 0);
  value.Transfer(transfer);
  transfer.EndNode();
  return tree;
}

/// Reads the value through a stored tree the way an object's safe-read slot does.
template <class T>
uint64_t SafeRead(T& value, const TypeTree& stored, const std::vector<uint8_t>& bytes, TransferOptions options = 0) {
  SerializedByteBuffer buffer = ToBuffer(bytes);
  MemoryCacheReader reader(buffer);
  SafeReadTransfer transfer;
  transfer.SetupReading(stored, &reader, 0, buffer.size(), options);
  SafeReadConverter converter = nullptr;
  int result = transfer.BeginField(CommonString::Base, TypeNameOf<T>(), &converter, true);
  if (result > 0) value.Transfer(transfer);
  if (result != 0) transfer.EndField();
  return transfer.FinishReading();
}

}  // namespace TransferTest
