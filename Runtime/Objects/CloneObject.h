#pragma once
// Cloning: an independent copy of an object and, for a game object or a component of one, of
// the whole hierarchy below that game object, with every reference between copied objects
// pointing at the copies. The graph is first duplicated empty under the object lock, then each
// copy receives its source's data through a memory stream, then references are remapped from
// source ids to clone ids; the copies are awoken together at the end, in class order.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

class Component;
class GameObject;
class Object;
struct Quaternionf;
struct Vector3f;

/// (source instance id, clone instance id), sorted by source id after collection.
using CloneRemapTable = dynamic_array<std::pair<int32_t, int32_t>>;

/// The reference remapping of a clone: ids of copied objects become their copies' ids.
class RemapFunctorTempRemapTable : public GenerateIDFunctor {
 public:
  explicit RemapFunctorTempRemapTable(const CloneRemapTable& table) : m_Table(table) {}
  int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

 private:
  const CloneRemapTable& m_Table;
};

/// Clone, rename with "(Clone)" and awake; null when the source's class cannot be created.
Object* CloneObject(Object& source);
/// Clone, rename and place without awaking (FinishClonedObjects with the table does that).
Object* CloneObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation, CloneRemapTable& table);
Object* CloneObjectAtAndFinish(Object& source, const Vector3f& position, const Quaternionf& rotation);
/// Collection, data copy and remap; fills the table for FinishClonedObjects.
Object* CloneObjectImpl(Object& source, CloneRemapTable& table);
/// Clears the clones' hide flags and awakes them (mode 4) in class order.
void FinishClonedObjects(const CloneRemapTable& table);

Component* CastToComponent(Object* object);
GameObject* CastToGameObject(Object* object);
