/*
 * Runs an object's transfer slots, building a fresh transfer for each job: type-tree description,
 * binary write, binary read or reference walk. CopySerializedObject chains them: it compares two
 * type trees where the class asks for it, writes the source to a temporary buffer, reads that into
 * the destination and then reports the load as complete. CollectDependencies works through
 * IDCollectorFunctor, which the remap transfer calls back with the references it meets. The only
 * shared state is the atomic managed-instance query.
 */
#include "Runtime/Objects/ObjectSerialization.h"

#include <atomic>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeInfo.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
std::atomic<ManagedInstanceBlockQuery> g_ManagedInstanceBlockQuery{nullptr};
}  // namespace

void SetManagedInstanceBlockQuery(ManagedInstanceBlockQuery query) { g_ManagedInstanceBlockQuery.store(query); }
ManagedInstanceBlockQuery GetManagedInstanceBlockQuery() { return g_ManagedInstanceBlockQuery.load(); }

void BuildTypeTreeForObject(Object& object, TypeTree& tree, TransferOptions options) {
  tree.Reset();
  const TypeInfo* info = FindTypeInfo(object.GetClassID());
  int32_t size = info ? int32_t(info->size) : 0;
  TypeTreeBuildTransfer transfer(options, tree, &object, size);
  if (object.GetClassID() == kGameBehaviourClassID) {
    const void* base = nullptr;
    int32_t instanceSize = 0;
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread replaces the query in between.
    ManagedInstanceBlockQuery query = g_ManagedInstanceBlockQuery.load();
    if (query && query(object, &base, &instanceSize)) transfer.SetSecondaryBlock(base, instanceSize);
  }
  object.TransferGenerateTypeTree(transfer);
}

bool WriteObjectToBuffer(Object& object, SerializedByteBuffer& buffer, TransferOptions options) {
  buffer.clear_dealloc();
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(options);
  transfer.GetCache().Init(&writer);
  object.TransferWrite(transfer);
  uint64_t position = transfer.GetCache().GetPosition();
  bool completed = transfer.GetCache().End();
  // The position is taken before End, then compared with what reached the buffer: the write fails
  // if the cache cannot finish or if the two counts differ.
  if (ErrorStringIf(!completed || position != buffer.size(), "Error while writing serialized data.")) return false;
  return true;
}

bool ReadObjectFromBuffer(Object& object, const SerializedByteBuffer& buffer, TransferOptions options) {
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer transfer(options, object.GetMemoryLabel());
  transfer.GetCache().Init(&reader, 0, buffer.size());
  object.TransferRead(transfer);
  uint64_t end = transfer.GetCache().End();
  // Only an end position past the buffer is an error; a read that stops short of the end is
  // accepted.
  if (ErrorStringIf(end > buffer.size(), "Error while reading serialized data.")) return false;
  return true;
}

bool CopySerializedObject(Object& source, Object& destination) {
  if (source.GetClassID() != destination.GetClassID()) {
    ErrorString("Source and Destination Types do not match");
    return false;
  }
  // Equal class ids do not prove equal layout for such classes, and the binary copy below would
  // read one layout's bytes as the other's fields.
  if (source.NeedsTypeTreeComparison(destination)) {
    TypeTree a(kMemTempAlloc);
    TypeTree b(kMemTempAlloc);
    BuildTypeTreeForObject(source, a, kTransferInMemoryCopy);
    BuildTypeTreeForObject(destination, b, kTransferInMemoryCopy);
    if (ErrorStringIf(!TypeTreesEqual(a.Root(), b.Root()), "Source and Destination Types do not match")) return false;
  }
  SerializedByteBuffer buffer(kMemTempAlloc);
  WriteObjectToBuffer(source, buffer, kTransferInMemoryCopy);
  ReadObjectFromBuffer(destination, buffer, kTransferInMemoryCopy);
  // Comes after the fields are replaced, so the destination can rebuild what it derives from them;
  // RectTransform recalculates its rectangle here.
  destination.OnLoadComplete(kLoadCompleteAfterCopy);
  return true;
}

// Objects are queued rather than entered recursively, so a long chain of references cannot
// exhaust the stack; the collected set is the same.
int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) {
  // The id is returned unchanged on every path, so this walk collects references without remapping
  // them.
  if (!(metaFlags & kMetaFollowDependency)) return instanceID;
  Object* object = LookupObjectByInstanceID(instanceID);
  // The set doubles as the visited mark, which ends cycles: with A -> B -> A, the second A fails
  // to insert and is not queued. Ids the caller had already put in the set are not walked either.
  if (!object || !m_IDs.insert(instanceID).second) return instanceID;
  m_Pending.push_back(object);
  // Calls made from inside the loop below stop here and only queue. If A refers to B and C,
  // walking A queues both, then the outermost call pops C, whose own references come before B.
  if (m_Draining) return instanceID;
  m_Draining = true;
  while (!m_Pending.empty()) {
    Object* next = m_Pending.back();
    m_Pending.pop_back();
    PPtrRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(this);
    next->TransferRemapPPtrs(transfer);
  }
  m_Draining = false;
  return instanceID;
}

void CollectDependencies(Object& object, std::set<int32_t>& ids) {
  IDCollectorFunctor collector(ids);
  // The flag is passed by hand so that the starting object passes the same test as a followed
  // reference and lands in the set itself.
  collector.GenerateInstanceID(object.GetInstanceID(), kMetaFollowDependency);
}
