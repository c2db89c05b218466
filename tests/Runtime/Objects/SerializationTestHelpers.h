#pragma once
// Writing an object's binary form and reading it back through a stored type tree.

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/Transfers.h"

/// Reads `into` from data written by `from`, through `from`'s own type tree (as a file whose
/// stored layout differs from the reading class).
inline uint64_t SafeReadFrom(Object& from, Object& into) {
  TypeTree stored;
  BuildTypeTreeForObject(from, stored, 0);
  SerializedByteBuffer buffer;
  WriteObjectToBuffer(from, buffer, 0);
  MemoryCacheReader reader(buffer);
  SafeReadTransfer transfer;
  transfer.SetupReading(stored, &reader, 0, buffer.size(), 0);
  into.TransferSafeRead(transfer);
  return transfer.FinishReading();
}
