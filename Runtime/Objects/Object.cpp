#include "Runtime/Objects/Object.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/TypeInfo.h"

Object::Object(MemoryLabel label) : m_PackedWord(uint32_t(label) & 0xFFFu) {}
Object::~Object() = default;

void Object::OnLoadComplete(int32_t) {}
bool Object::NeedsTypeTreeComparison(const Object&) const { return false; }
void Object::TransferWrite(BinaryWriteTransfer&) {}
void Object::TransferRead(BinaryReadTransfer&) {}
void Object::TransferRemapPPtrs(PPtrRemapTransfer&) {}
void Object::TransferGenerateTypeTree(TypeTreeBuildTransfer&) {}
void Object::TransferReadSwapped(SwappedBinaryReadTransfer&) {}
void Object::TransferSafeRead(SafeReadTransfer&) {}

const char* Object::GetClassName() const {
  const TypeInfo* info = FindTypeInfo(GetClassID());
  return info ? info->className : "";
}

static ObjectLookupFunction g_ObjectLookup = nullptr;
void SetObjectLookupFunction(ObjectLookupFunction function) { g_ObjectLookup = function; }
Object* LookupObjectByInstanceID(int32_t instanceID) {
  return instanceID != 0 && g_ObjectLookup ? g_ObjectLookup(instanceID) : nullptr;
}

static dynamic_array<TypeInfo>& TypeInfos() {
  static dynamic_array<TypeInfo> infos(kMemBaseObject);
  return infos;
}

void RegisterTypeInfo(const TypeInfo& info) {
  for (TypeInfo& existing : TypeInfos())
    if (existing.classID == info.classID) {
      existing = info;
      return;
    }
  TypeInfos().push_back(info);
}

const TypeInfo* FindTypeInfo(int32_t classID) {
  for (const TypeInfo& info : TypeInfos())
    if (info.classID == classID) return &info;
  return nullptr;
}
