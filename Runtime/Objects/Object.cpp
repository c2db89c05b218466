/*
 * Supplies the root object's default virtual behaviour, its link to the managed wrapper and the
 * entry point through which references become objects. Two process-wide pointers steer it: the
 * scripting hooks used when a wrapper is attached or detached, and an optional replacement for the
 * normal lookup. Both may be null, and each use handles that case.
 */
#include "Runtime/Objects/Object.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeInfo.h"

namespace {
const ScriptingObjectHooks* g_ScriptingHooks = nullptr;
ObjectLookupFunction g_ObjectLookup = nullptr;
}  // namespace

// Bits 12-20 start clear; the class-id bits start at 0 and are written at registration.
Object::Object(MemoryLabel label) : m_PackedWord(uint32_t(label) & kLabelMask) {}
Object::~Object() = default;

// The empty bodies and neutral results from here on are defaults, so a subclass overrides only the
// operations it needs.
void Object::OnBeforeDestroy() {}
void Object::OnLoadComplete(int32_t) {}
void Object::CompleteLoadedData() {}
void Object::CheckConsistency() {}
void Object::ResetToDefaults() {}
void Object::OnReset() {}
const char* Object::GetName() const { return ""; }
void Object::SetName(const char*) {}
bool Object::SkipInUnusedAssetScan() const { return false; }
void Object::SetHideFlags(uint32_t flags) {
  // The mask keeps neighbouring fields intact: flags 0x41 is cut to 0x01, which sets bit 14 and
  // clears bits 15-19.
  m_PackedWord = (m_PackedWord & ~(0x3Fu << kHideFlagsShift)) | ((flags & 0x3Fu) << kHideFlagsShift);
}
size_t Object::EstimateMemoryUsage() const { return 0; }
bool Object::NeedsTypeTreeComparison(const Object&) const { return false; }
void Object::TransferWrite(BinaryWriteTransfer&) {}
void Object::TransferRead(BinaryReadTransfer&) {}
void Object::TransferRemapPPtrs(PPtrRemapTransfer&) {}
void Object::TransferGenerateTypeTree(TypeTreeBuildTransfer&) {}
void Object::TransferReadSwapped(SwappedBinaryReadTransfer&) {}
void Object::TransferSafeRead(SafeReadTransfer&) {}
void Object::EmptyHook() {}

void Object::SetCachedScriptingObject(ScriptingObject* object) {
  const ScriptingObjectHooks* hooks = g_ScriptingHooks;
  if (object) {
    m_ScriptingHandle = hooks && hooks->createStrongHandle ? hooks->createStrongHandle(object) : 0;
    m_ScriptingObject = object;
    return;
  }
  if (!m_ScriptingObject) return;
  // The wrapper is told before its handle is freed, because the strong handle is what keeps it
  // alive for this call.
  if (hooks && hooks->setNativeObject) hooks->setNativeObject(m_ScriptingObject, nullptr);
  if (hooks && hooks->freeHandle && m_ScriptingHandle) hooks->freeHandle(m_ScriptingHandle);
  m_ScriptingHandle = 0;
  m_ScriptingObject = nullptr;
}

// Only the pointer is kept, so the table must outlive its use.
void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks) { g_ScriptingHooks = hooks; }

const char* Object::GetClassName() const {
  const TypeInfo* info = FindTypeInfo(GetClassID());
  return info ? info->className : "";
}

// Reads the class id recorded at registration, so an object not yet registered is tested as class
// 0.
bool IsObjectOfClass(const Object& object, int32_t classID) { return IsDerivedFrom(object.GetClassIDBits(), classID); }

void ReportPPtrClassMismatch(const Object& object, const char* expectedClassName) {
  ErrorStringObject(FormatString("A reference to %s found an object of class %s; it reads as null.", expectedClassName,
                                 object.GetClassName()),
                    object.GetInstanceID());
}

void SetObjectLookupFunction(ObjectLookupFunction function) { g_ObjectLookup = function; }

Object* LookupObjectByInstanceID(int32_t instanceID) {
  if (instanceID == 0) return nullptr;
  if (ObjectLookupFunction lookup = g_ObjectLookup) return lookup(instanceID);
  return PPtrDereference(instanceID);
}
