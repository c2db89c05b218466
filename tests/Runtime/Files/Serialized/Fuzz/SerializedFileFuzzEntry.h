#pragma once
// One fuzz input: the bytes are taken as a serialized file (served from memory through the
// file-read service); it is opened and, when that succeeds, every object row (up to a budget)
// is read into a small object through the plain, swapped or safe read its type asks for.
// Whatever the bytes, this must end without a crash, a leak or a hang.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Streams/FileCacherRead.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfers.h"

/// Serves one in-memory file under any path.
class MemoryFileReadService : public FileCacherReadService {
 public:
  MemoryFileReadService(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  uint64_t GetFileLength(const char*) override { return m_Size; }
  void Request(FileCacherReadRequest& request) override {
    bool inside = request.offset <= m_Size && m_Size - request.offset >= request.size;
    if (inside && request.size) memcpy(request.buffer, m_Data + request.offset, size_t(request.size));
    request.state = inside ? FileCacherReadRequest::kDone : FileCacherReadRequest::kFailed;
  }
  void WaitForRequest(FileCacherReadRequest&) override {}
  void CloseCachedFile(const char*) override {}

 private:
  const uint8_t* m_Data;
  size_t m_Size;
};

/// The fields a fuzzed object is read into: numbers, a string, an array and a reference.
class FuzzObject : public EditorExtension {
 public:
  using Super = EditorExtension;
  using ThisClass = FuzzObject;
  static constexpr int32_t kClassID = 401;
  int32_t GetClassID() const override { return kClassID; }
  static const char* GetClassStringStatic() { return "FuzzObject"; }
  FuzzObject() : EditorExtension(kMemBaseObject, kCreateObjectFromNonMainThread) {}

  VELTO_INLINE_TRANSFER_SLOTS

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Numbers, "m_Numbers");
    transfer.Transfer(m_Reference, "m_Reference");
  }
  int32_t m_Value = 0;
  float m_Scale = 0;
  CoreString m_Name;
  std::vector<int16_t> m_Numbers;
  PPtr<Object> m_Reference;
};

inline void FuzzSerializedFile(const uint8_t* data, size_t size) {
  MemoryFileReadService service(data, size);
  SetFileCacherReadService(&service);
  SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
  if (file->Open("fuzz input", nullptr, kSerializedFileBlockSize, 0) == kSerializedFileOpenSuccess) {
    uint64_t budget = 4u << 20;  // object bytes read per input at most, so that inputs stay quick
    for (const ObjectTableEntry& row : file->GetObjects()) {
      if (row.byteSize > budget) break;
      budget -= row.byteSize;
      FuzzObject* object = NewWithLabel<FuzzObject>(kMemBaseObject);
      file->ReadObject(row.pathID, false, *object);
      DeleteObjectWithLabel(object);
    }
  }
  file->Release();
  SetFileCacherReadService(nullptr);
}
