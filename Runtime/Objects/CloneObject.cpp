#include "Runtime/Objects/CloneObject.h"

#include <algorithm>

#include "Runtime/Core/Streams/MemoryCacherReadBlocks.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BlockMemoryCacheWriter.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

constexpr size_t kInitialTableReserve = 64;
/// Reading a copy: the in-memory copy option plus bit 28.
constexpr TransferOptions kCloneReadOptions = kTransferInMemoryCopy | 0x10000000;

void AddPair(CloneRemapTable& table, const Object& source, const Object& clone) {
  table.push_back({source.GetInstanceID(), clone.GetInstanceID()});
}

int32_t FindClone(const CloneRemapTable& table, int32_t sourceID) {
  auto it = std::lower_bound(table.begin(), table.end(), sourceID,
                             [](const std::pair<int32_t, int32_t>& pair, int32_t id) { return pair.first < id; });
  return it != table.end() && it->first == sourceID ? it->second : 0;
}

/// An empty object of the source's class, registered under the lock the caller holds.
Object* CloneSingleObject(const Object& source) {
  return CreateObjectFromClassID(source.GetClassID(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}

GameObject* CloneGameObjectTree(GameObject& gameObject, Transform* transform, CloneRemapTable& table) {
  auto* clone = static_cast<GameObject*>(CloneSingleObject(gameObject));
  if (!clone) return nullptr;
  AddPair(table, gameObject, *clone);
  gameObject.CopyStateForClone(*clone);

  // A component whose class cannot be created leaves no entry behind.
  clone->ResizeComponentList(gameObject.GetComponentCount());
  int32_t kept = 0;
  for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i) {
    Component& component = gameObject.GetComponentAtIndex(i);
    auto* componentClone = static_cast<Component*>(CloneSingleObject(component));
    if (!componentClone) continue;
    clone->SetComponentEntry(kept++, ComponentPair{gameObject.GetComponentClassIDAtIndex(i), componentClone});
    componentClone->SetGameObjectInternal(clone);
    AddPair(table, component, *componentClone);
  }
  clone->ResizeComponentList(kept);

  if (transform)
    if (Transform* cloneTransform = clone->GetTransform()) {
      cloneTransform->CopyLocalPose(*transform);
      dynamic_array<Transform*>& children = cloneTransform->GetMutableChildren();
      children.clear();
      for (Transform* child : transform->GetChildren()) {
        GameObject* childClone = child ? CloneGameObjectTree(child->GetGameObject(), child, table) : nullptr;
        Transform* childTransform = childClone ? childClone->GetTransform() : nullptr;
        if (!childTransform) continue;
        childTransform->SetFatherInternal(cloneTransform);
        children.push_back(childTransform);
      }
    }
  return clone;
}

void CopyClonedData(const CloneRemapTable& table) {
  BlockMemoryCacheWriter writer(kMemTempAlloc);
  RemapFunctorTempRemapTable remap(table);
  for (const auto& [sourceID, cloneID] : table) {
    Object* source = LookupObjectByInstanceID(sourceID);
    Object* clone = LookupObjectByInstanceID(cloneID);
    if (!source || !clone) continue;
    // Game objects and transforms got their state while the graph was built.
    if (source->GetClassID() == kGameObjectClassID || source->GetClassID() == kTransformClassID) continue;

    // A transform of a derived class (a rect transform) copies its own data but keeps the
    // father and children the graph gave it: read from the source, the copy of the root named
    // the source's father without being among its children, and a later parenting to that
    // father then changed nothing.
    const TransferOptions hierarchy = dynamic_object_cast<Transform>(source) ? kTransferSkipHierarchy : 0;
    BinaryWriteTransfer write(kTransferInMemoryCopy | hierarchy);
    write.GetCache().Init(&writer);
    source->TransferWrite(write);
    write.GetCache().End();

    MemoryCacherReadBlocks blocks(writer.GetBlocks(), writer.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer read(kCloneReadOptions | hierarchy, clone->GetMemoryLabel());
    read.GetCache().Init(&blocks, 0, writer.GetFileLength());
    clone->TransferRead(read);
    read.GetCache().End();
  }
  // Hierarchy references were copied as references to the sources; now they name copies. This
  // waits until every copy has read its data: a script behaviour's copy gets its managed
  // instance on that read, and a reference of a script's class to it stays null before.
  for (const auto& [sourceID, cloneID] : table) {
    Object* clone = LookupObjectByInstanceID(cloneID);
    if (!clone || clone->GetClassID() == kGameObjectClassID || clone->GetClassID() == kTransformClassID) continue;
    if (!LookupObjectByInstanceID(sourceID)) continue;
    PPtrRemapTransfer references(kTransferInMemoryCopy, true);
    references.SetGenerateIDFunctor(&remap);
    clone->TransferRemapPPtrs(references);
  }
}

Transform* TransformOfClone(Object& clone) {
  if (GameObject* gameObject = CastToGameObject(&clone)) return gameObject->GetTransform();
  if (Component* component = CastToComponent(&clone))
    return component->GetGameObjectPtr() ? component->GetGameObjectPtr()->GetTransform() : nullptr;
  return nullptr;
}

void RenameClone(Object& clone) {
  // A component's name is its game object's, so this renames the game object.
  std::string name = clone.GetName();
  name += "(Clone)";
  clone.SetName(name.c_str());
}

}  // namespace

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, TransferMetaFlags) {
  int32_t clone = FindClone(m_Table, instanceID);
  return clone ? clone : instanceID;
}

Component* CastToComponent(Object* object) { return dynamic_object_cast<Component>(object); }
GameObject* CastToGameObject(Object* object) { return dynamic_object_cast<GameObject>(object); }

Object* CloneObjectImpl(Object& source, CloneRemapTable& table) {
  table.reserve(kInitialTableReserve);
  GameObject* root = CastToGameObject(&source);
  if (!root)
    if (Component* component = CastToComponent(&source)) root = component->GetGameObjectPtr();
  {
    ObjectRegistryLock lock;
    if (root) {
      CloneGameObjectTree(*root, root->GetTransform(), table);
    } else if (Object* clone = CloneSingleObject(source)) {
      AddPair(table, source, *clone);
    }
  }
  std::sort(table.begin(), table.end(), [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
    return a.first < b.first;
  });
  CopyClonedData(table);
  int32_t cloneID = FindClone(table, source.GetInstanceID());
  return cloneID ? InstanceIDToObjectIfLive(cloneID) : nullptr;
}

Object* CloneObject(Object& source) {
  CloneRemapTable table(kMemTempAlloc);
  Object* clone = CloneObjectImpl(source, table);
  if (clone) RenameClone(*clone);
  FinishClonedObjects(table);
  return clone;
}

Object* CloneObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation, CloneRemapTable& table) {
  Object* clone = CloneObjectImpl(source, table);
  if (!clone) return nullptr;
  RenameClone(*clone);
  if (Transform* transform = TransformOfClone(*clone)) {
    if (transform->GetClassID() == kRectTransformClassID) transform->OnLoadComplete(kLoadCompleteAfterCreation);
    transform->SetPosition(position);
    transform->SetRotationSafe(rotation);
  }
  return clone;
}

Object* CloneObjectAtAndFinish(Object& source, const Vector3f& position, const Quaternionf& rotation) {
  CloneRemapTable table(kMemTempAlloc);
  Object* clone = CloneObjectAt(source, position, rotation, table);
  FinishClonedObjects(table);
  return clone;
}

void FinishClonedObjects(const CloneRemapTable& table) {
  AwakeFromLoadQueue queue(kMemTempAlloc);
  queue.Reserve(table.size());
  for (const auto& pair : table)
    if (Object* clone = InstanceIDToObjectIfLive(pair.second)) {
      clone->SetHideFlags(0);
      queue.Add(*clone);
    }
  queue.AwakeAll(kLoadCompleteAfterCopy, false);
  queue.Free();
}
