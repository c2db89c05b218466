#pragma once
// Operations that run an object's transfer slots: describing it as a type tree, writing it to
// and reading it from memory, copying one object into another of its class, and collecting
// the objects it depends on.

#include <cstdint>
#include <set>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferFlags.h"

class Object;
class TypeTree;

/// Resets the tree and fills it from the object's type-tree slot (root "Base"). A script
/// behaviour's managed instance is the secondary block, so its fields get byte offsets too.
void BuildTypeTreeForObject(Object& object, TypeTree& tree, TransferOptions options);
/// Answers the managed instance (base and size) of a script behaviour, or false without one;
/// installed by the scripting host.
using ManagedInstanceBlockQuery = bool (*)(Object& object, const void** base, int32_t* size);
void SetManagedInstanceBlockQuery(ManagedInstanceBlockQuery query);
ManagedInstanceBlockQuery GetManagedInstanceBlockQuery();

/// Empties the buffer and writes the object's binary write slot into it.
bool WriteObjectToBuffer(Object& object, SerializedByteBuffer& buffer, TransferOptions options);
/// Reads the object's binary read slot from the buffer, under the object's memory label.
bool ReadObjectFromBuffer(Object& object, const SerializedByteBuffer& buffer, TransferOptions options);
/// Copies source into destination through serialized memory; refused (logged) when the classes
/// differ or, for classes whose layout varies per instance, when the type trees differ.
bool CopySerializedObject(Object& source, Object& destination);
inline bool CopySerializedData(Object& source, Object& destination) {
  return CopySerializedObject(source, destination);
}

/// Follows references whose meta flags hold kMetaFollowDependency and adds every object
/// reached to the set, each once.
class IDCollectorFunctor : public GenerateIDFunctor {
 public:
  explicit IDCollectorFunctor(std::set<int32_t>& ids) : m_IDs(ids) {}
  int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

 private:
  std::set<int32_t>& m_IDs;
  dynamic_array<Object*> m_Pending = dynamic_array<Object*>(kMemTempAlloc);
  bool m_Draining = false;
};

/// Adds the object and everything reachable from it through followed references.
void CollectDependencies(Object& object, std::set<int32_t>& ids);
