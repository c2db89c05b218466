// One fuzz input: a file version and flags, then metadata with a stored tree, then object data
// read through whatever tree was accepted. Shared by the libFuzzer target and the corpus replay.
#include "tests/Runtime/Serialization/Fuzz/TypeTreeBlobFuzzInput.h"

#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/StreamedResource.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/TypeTreeBlob.h"
#include "tests/Runtime/Serialization/SerializationTestTypes.h"

namespace {
// Sample's fields are walked inline instead of as a nested field, so they sit beside the resource,
// streaming info and blob under one root that calls itself Sample.
struct Probe {
  Sample sample;
  StreamedResource resource;
  StreamingInfo info;
  std::vector<uint8_t> blob;
  static const char* GetTypeString() { return "Sample"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    sample.Transfer(t);
    t.Transfer(resource, "m_Resource");
    t.TransferStreamingInfo("m_StreamData", info);
    uint32_t size = 0;
    t.TransferTypelessDataHeader(size, "m_Blob");
    blob.resize(size);
    t.TransferTypelessDataBody(size, blob.data());
  }
};
}  // namespace

void RunTypeTreeBlobFuzzInput(const uint8_t* data, size_t size) {
  // data[1] is read below before any bounds-checked reader runs, so two bytes are the minimum.
  if (size < 2) return;
  static const int32_t kVersions[] = {2, 3, 9, 10, 11, 13, 14, 17};
  // Masking with 7 keeps the index inside the eight versions. A first byte of 0x1A gives index 2,
  // version 9, with the swap and entry bits set.
  int32_t version = kVersions[data[0] & 7];
  bool swap = (data[0] & 8) != 0;
  bool entry = (data[0] & 16) != 0;
  TransferOptions options = 0;
  if (swap) options |= kTransferSwapEndianness;
  if (data[0] & 32) options |= kTransferPersistentFile;
  const uint8_t* cursor = data + 1;
  const uint8_t* end = data + size;

  TypeTree tree;
  if (entry) {
    SerializedTypeEntry typeEntry;
    // A peek: cursor still points at this byte, so it is also the first byte of the entry.
    int32_t classID = (data[1] & 1) ? -1 : 114;
    if (!ReadTypeEntry(typeEntry, version, true, classID, cursor, end, swap)) return;
    tree = *typeEntry.m_OldType;
  } else if (!ReadTypeTreeBlob(tree, cursor, end, version, swap)) {
    return;
  }
  // Walk the accepted tree and compare it with itself.
  for (TypeTreeIterator it = tree.Root().FirstChild(); it; it = it.NextSibling()) (void)it.GetName();
  (void)TypeTreesEqual(tree.Root(), tree.Root());
  (void)tree.Root().FindPath("m_Items.Array.data");

  SerializedByteBuffer buffer(kMemTempAlloc);
  // The tree reader moved cursor past the tree, so what is left, possibly nothing, is the object
  // data.
  buffer.assign(cursor, end);
  MemoryCacheReader reader(buffer);
  SafeReadTransfer transfer;
  transfer.SetupReading(tree, &reader, 0, buffer.size(), options);
  Probe probe;
  SafeReadConverter converter = nullptr;
  int result = transfer.BeginField(CommonString::Base, Probe::GetTypeString(), &converter, true);
  if (result > 0) probe.Transfer(transfer);
  // Zero means no field was opened. A negative result opened one that is not read here but must
  // still be closed.
  if (result != 0) transfer.EndField();
  transfer.FinishReading();
}
