/*
 * Resolves animated properties in two stages: CreateGenericBinding turns names into hashes, and
 * BindGeneric turns those into something the BoundCurve accessors can read and write. A binding
 * goes to a registered custom handler, a script field, the active flag of a game object or a
 * member of a native component. For script fields and native members, the first bind of a class
 * walks its type tree and keeps a table sorted by hash; later binds search that table and add the
 * offset found to the target's base address. Custom handlers must be registered before
 * CreateGenericBinding runs, because that call picks the custom type.
 */
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialization/TypeTree.h"

// One allocation: the header followed by the entries sorted by hash.
struct AnimationPropertyTable {
  int32_t classID;
  // Null for a native class, whose offsets count from the object itself; set for a script class,
  // whose offsets count from the managed instance block.
  ScriptingClassPtr managedClass;
  uint32_t count;
  // Declared with one element but allocated with room for count of them, so a table is handled by
  // pointer or reference; a copy by value would carry a single entry.
  AnimationPropertyEntry entries[1];
};

namespace {

GenericAnimationBindingCache* g_Cache = nullptr;

// Top bit of a type tree byte offset: 0x80000010 is byte 0x10 of the managed block, plain 0x10 is
// byte 0x10 of the native object. It must be masked off before the offset is added to a base.
constexpr uint32_t kOffsetInSecondaryBlock = 0x80000000u;
constexpr uint32_t kMetaIntegerAsBool = 0x100u;
constexpr uint32_t kMetaNotAnimatable = 0x800000u;

AnimationPropertyTable* AllocateTable(int32_t classID, ScriptingClassPtr klass, const AnimationPropertyEntry* entries,
                                      uint32_t count) {
  // Three entries take the header plus 48 bytes. An empty table still gets room for one, so the
  // block covers the declared array.
  const size_t bytes = offsetof(AnimationPropertyTable, entries) + sizeof(AnimationPropertyEntry) * (count ? count : 1);
  auto* table = static_cast<AnimationPropertyTable*>(VELTO_MALLOC(kMemAnimation, bytes));
  table->classID = classID;
  table->managedClass = klass;
  table->count = count;
  if (count) std::memcpy(table->entries, entries, sizeof(AnimationPropertyEntry) * count);
  return table;
}

// The animatable kind of a node: 5 float, 6 bool, 0 none.
int32_t AnimatableKind(const TypeTreeIterator& node) {
  const uint32_t meta = node.Node().m_MetaFlag;
  // Tested first, so the flag rules out floats and bools too. It concerns this node alone: Walk
  // still descends and judges the children by their own flags.
  if (meta & kMetaNotAnimatable) return 0;
  const char* type = node.GetTypeName();
  if (std::strcmp(type, "float") == 0) return kBindFloat;
  if (std::strcmp(type, "bool") == 0) return kBindBool;
  if (std::strcmp(type, "UInt8") == 0 && (meta & kMetaIntegerAsBool)) return kBindBool;
  return 0;
}

// The type kind of a class-typed field (ECMA-335 CLASS).
constexpr int kScriptingTypeClassKind = 18;

// A direct field of the script class typed as an engine class other than scripts: the entry of
// an object-reference curve writing the managed field.
bool ScriptObjectReferenceEntry(ScriptingClassPtr klass, const char* name, uint32_t hash, AnimationPropertyEntry& out) {
  ScriptingFieldPtr field = klass ? ScriptingClass::FindField(klass, name) : nullptr;
  if (!field) return false;
  ScriptingTypePtr type = ScriptingField::GetType(field);
  if (!type || ScriptingType::GetKind(type) != kScriptingTypeClassKind) return false;
  const int32_t classID = ClassIDForScriptingClass(ScriptingType::GetClass(type));
  // Types without an engine class are dropped here, as are references to other scripts. The class
  // id kept below is what Lookup later returns as the bind result.
  if (classID == -1 || classID == 0 || classID == kGameBehaviourClassID) return false;
  out = {hash, uint32_t(ScriptingField::GetOffset(field)), kBindScriptObjectReference, classID};
  return true;
}

// Collects entries in temporary memory, doubling from 32 (the 33rd entry grows it to 64). The
// buffer dies with the builder, so the finished table has to be a copy.
struct TableBuilder {
  bool script = false;
  ScriptingClassPtr klass = nullptr;
  AnimationPropertyEntry* entries = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  ~TableBuilder() {
    if (entries) VELTO_FREE(kMemTempAlloc, entries);
  }
  void Add(const AnimationPropertyEntry& entry) {
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 32;
      entries = static_cast<AnimationPropertyEntry*>(
          VELTO_REALLOC_ALIGNED(kMemTempAlloc, entries, sizeof(AnimationPropertyEntry) * capacity, 16));
    }
    entries[count++] = entry;
  }
  // Depth-first: each node continues its parent's running CRC with "." and its name.
  void Walk(const TypeTreeIterator& parent, uint32_t parentCrc, bool rootChildren) {
    for (TypeTreeIterator child = parent.FirstChild(); child; child = child.NextSibling()) {
      const char* name = child.GetName();
      // A top-level name starts a fresh CRC without a leading dot. A child "x" under "m_Pos"
      // therefore ends with the hash of "m_Pos.x", the same value AnimationPathHash gives for that
      // text.
      uint32_t crc = rootChildren ? CRC32Begin() : CRC32Update(parentCrc, ".", 1);
      crc = CRC32Update(crc, name, std::strlen(name));
      const uint32_t offset = uint32_t(child.GetByteOffset());
      const int32_t kind = AnimatableKind(child);
      // An offset of -1 means no address. It has to be excluded explicitly, since as an unsigned
      // number it also has the top bit set and would pass for a managed field.
      if (kind && child.GetByteOffset() != -1) {
        const bool secondary = (offset & kOffsetInSecondaryBlock) != 0;
        // A script table takes just the managed fields and a native table just the others, because
        // Lookup adds one base address to whatever it finds.
        if (secondary == script) Add({CRC32End(crc), offset & ~kOffsetInSecondaryBlock, kind, -1});
      } else if (script && rootChildren && child.GetByteOffset() != -1 && (offset & kOffsetInSecondaryBlock)) {
        AnimationPropertyEntry entry;
        if (ScriptObjectReferenceEntry(klass, name, CRC32End(crc), entry)) Add(entry);
      }
      // The unfinished CRC is passed down, not the CRC32End result, so that the children can go on
      // extending it.
      Walk(child, crc, false);
    }
  }
};

// A null klass selects the native fields of the target, a non-null one the managed fields.
AnimationPropertyTable* BuildAnimationPropertyTable(Object& target, ScriptingClassPtr klass) {
  TypeTree tree(kMemTempAlloc);
  BuildTypeTreeForObject(target, tree, TransferOptions(0));
  TableBuilder builder;
  builder.script = klass != nullptr;
  builder.klass = klass;
  builder.Walk(tree.Root(), CRC32Begin(), true);
  // Lookup bisects on the hash, so this order is required. Entries with equal hashes end up in no
  // particular order, and the first of them wins.
  std::sort(builder.entries, builder.entries + builder.count,
            [](const AnimationPropertyEntry& a, const AnimationPropertyEntry& b) { return a.hash < b.hash; });
  return AllocateTable(target.GetClassID(), klass, builder.entries, builder.count);
}

// Binds when both the hash and the curve's sort agree: a float curve may drive a float or a bool,
// an object-reference curve a script reference field. A float curve on a reference field falls
// through to the reset at the end and counts as not bound.
int32_t Lookup(const AnimationPropertyTable& table, const GenericBinding& binding, Object& target, uint8_t* base,
               BoundCurve& out) {
  const AnimationPropertyEntry* begin = table.entries;
  const AnimationPropertyEntry* end = table.entries + table.count;
  const AnimationPropertyEntry* hit = std::lower_bound(
      begin, end, binding.attribute, [](const AnimationPropertyEntry& e, uint32_t hash) { return e.hash < hash; });
  if (hit != end && hit->hash == binding.attribute) {
    out.targetObject = &target;
    out.targetPtr = base + hit->offset;
    out.bindType = hit->bindType;
    if (!binding.isPPtrCurve && hit->bindType == kBindBool) return kBoundBool;
    if (!binding.isPPtrCurve && hit->bindType == kBindFloat) return kBoundFloat;
    if (binding.isPPtrCurve && hit->bindType == kBindScriptObjectReference) return hit->referencedClassID;
  }
  // Also undoes the fields filled in above when the hash matched but the kind did not.
  out.targetPtr = nullptr;
  out.targetObject = nullptr;
  out.bindType = kUnbound;
  return kNotBound;
}

// The managed instance's memory, the block whose fields the type tree marks with the top bit.
bool ManagedInstanceBlock(GameBehaviour& behaviour, uint8_t** base) {
  ManagedInstanceBlockQuery query = GetManagedInstanceBlockQuery();
  const void* block = nullptr;
  int32_t size = 0;
  if (!query || !query(behaviour, &block, &size) || !block) return false;
  *base = static_cast<uint8_t*>(const_cast<void*>(block));
  return true;
}

void StartupCreateCache(void*) { CreateGenericAnimationBindingCache(); }
void ShutdownDestroyCache(void*) { DestroyGenericAnimationBindingCache(); }
StartupCallbackRegistration s_CacheRegistration(&StartupCreateCache, &ShutdownDestroyCache, 0);

}  // namespace

// Must give the same value as kinevra::StringToHash, since CreateGenericBinding looks up hashes
// made here among curve hashes made there.
uint32_t AnimationPathHash(const char* text) {
  if (!text || !*text) return 0;
  return CRC32End(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}

GenericAnimationBindingCache::GenericAnimationBindingCache() {
  m_ClassTables = static_cast<AnimationPropertyTable**>(
      VELTO_MALLOC(kMemAnimation, sizeof(AnimationPropertyTable*) * kClassIDCount));
  std::fill(m_ClassTables, m_ClassTables + kClassIDCount, nullptr);
  m_ActiveHash = AnimationPathHash("m_IsActive");
}

// Frees the tables and arrays but not the registered IAnimationBinding objects, which stay with
// whoever registered them.
GenericAnimationBindingCache::~GenericAnimationBindingCache() {
  ClearScriptTables();
  if (m_ScriptTables) VELTO_FREE(kMemAnimation, m_ScriptTables);
  for (int32_t i = 0; i < kClassIDCount; ++i)
    if (m_ClassTables[i]) VELTO_FREE(kMemAnimation, m_ClassTables[i]);
  VELTO_FREE(kMemAnimation, m_ClassTables);
  if (m_Registrations) VELTO_FREE(kMemAnimation, m_Registrations);
}

void GenericAnimationBindingCache::RegisterIAnimationBinding(int32_t classID, int32_t customType,
                                                             IAnimationBinding* binding) {
  // Type 0 is refused because a customType of 0 tells BindGeneric that no custom handler is
  // involved.
  if (customType <= 0 || customType >= kAnimationCustomBindingSlots) {
    ErrorString("Animation binding type out of range");
    return;
  }
  if (m_RegistrationCount == m_RegistrationCapacity) {
    m_RegistrationCapacity = m_RegistrationCapacity ? m_RegistrationCapacity * 2 : 8;
    m_Registrations = static_cast<Registration*>(
        VELTO_REALLOC_ALIGNED(kMemAnimation, m_Registrations, sizeof(Registration) * m_RegistrationCapacity, 16));
  }
  m_Registrations[m_RegistrationCount++] = {classID, customType};
  // Several classes may share one custom type, but they also share this slot: registering the type
  // again replaces the handler for its earlier registrations, and a null handler makes
  // CreateGenericBinding skip them.
  m_CustomBindings[customType] = binding;
}

IAnimationBinding* GenericAnimationBindingCache::GetCustomBinding(int32_t customType) const {
  return customType >= 0 && customType < kAnimationCustomBindingSlots ? m_CustomBindings[customType] : nullptr;
}

void GenericAnimationBindingCache::CreateGenericBinding(const char* path, int32_t classID, int32_t scriptInstanceID,
                                                        const char* attribute, bool isPPtrCurve,
                                                        GenericBinding& out) const {
  out = GenericBinding{};
  out.path = AnimationPathHash(path);
  out.attribute = AnimationPathHash(attribute);
  out.script = scriptInstanceID;
  out.classID = uint16_t(classID);
  out.isPPtrCurve = isPPtrCurve ? 1 : 0;
  // For a known animator curve the attribute becomes the curve's index instead of a hash:
  // "MotionT.x" gives attribute 0 with custom type 8. Unknown names go on to the registrations
  // below.
  if (classID == kAnimatorClassID && !isPPtrCurve) {
    const int32_t index = kinevra::GenericCurveIdForHash(out.attribute);
    if (index != -1) {
      out.attribute = uint32_t(index);
      out.customType = kAnimatorAttributeBindingType;
      return;
    }
  }
  // Registration order decides: the first handler that fits the class and accepts the attribute
  // wins. If none does, the binding keeps its name hashes for the property tables.
  for (int32_t i = 0; i < m_RegistrationCount; ++i) {
    const Registration& r = m_Registrations[i];
    IAnimationBinding* binding = m_CustomBindings[r.customType];
    if (!binding || !IsDerivedFrom(classID, r.classID)) continue;
    if (binding->GenerateBinding(attribute ? attribute : "", isPPtrCurve, out)) {
      out.customType = uint8_t(r.customType);
      return;
    }
  }
}

// The custom type is tested before the class, so a handler can take over attributes of scripts,
// animators and game objects as well.
int32_t GenericAnimationBindingCache::BindGeneric(const GenericBinding& binding, Transform& transform,
                                                  BoundCurve& out) {
  out = BoundCurve{};
  if (binding.customType != 0) return BindCustom(binding, transform, out);
  if (binding.classID == kGameBehaviourClassID) return BindScript(binding, transform, out);
  // An animator attribute without a custom type reports float although no target is set; out stays
  // as reset above.
  if (binding.classID == kAnimatorClassID) return kBoundFloat;
  if (binding.classID == kGameObjectClassID) {
    // The active flag is the one game object property handled here, and a path hash of 0, which an
    // empty path gives, is refused.
    if (binding.attribute != m_ActiveHash || binding.path == 0) return kNotBound;
    out.targetPtr = nullptr;
    out.bindType = kBindGameObjectActive;
    out.targetObject = transform.GetGameObjectPtr();
    return out.targetObject ? kBoundBool : kNotBound;
  }
  return BindNative(binding, transform, out);
}

// With two components of the same script, the one at the lower index is found. Behaviours without
// a script asset are skipped.
Object* FindScriptComponent(Object& gameObject, int32_t scriptInstanceID) {
  GameObject* go = dynamic_cast<GameObject*>(&gameObject);
  if (!go) return nullptr;
  for (int32_t i = 0; i < go->GetComponentCount(); ++i) {
    Component& c = go->GetComponentAtIndex(i);
    if (c.GetClassID() != kGameBehaviourClassID) continue;
    GameScript* script = static_cast<GameBehaviour&>(c).GetGameScript();
    if (script && script->GetInstanceID() == scriptInstanceID) return &c;
  }
  return nullptr;
}

namespace {
Object* FindTarget(const GenericBinding& binding, Transform& transform) {
  GameObject* go = transform.GetGameObjectPtr();
  if (!go) return nullptr;
  if (binding.classID == kGameBehaviourClassID) return FindScriptComponent(*go, binding.script);
  if (binding.classID == kGameObjectClassID) return go;
  return go->QueryComponentDerivedFrom(binding.classID);
}
}  // namespace

int32_t GenericAnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform,
                                                 BoundCurve& out) const {
  Object* target = FindTarget(binding, transform);
  IAnimationBinding* custom = GetCustomBinding(binding.customType);
  if (!target || !custom) return kNotBound;
  // Filled in a local copy, so a handler that refuses leaves out as it was.
  BoundCurve bound;
  bound.attribute = binding.attribute;
  // The accessors switch on bindType and turn to customBinding in the default case, so a custom
  // type must not equal a built-in kind such as kBindFloat (5).
  bound.bindType = binding.customType;
  bound.customBinding = custom;
  bound.targetObject = target;
  const int32_t result = custom->BindValue(*target, binding, bound);
  if (result == kNotBound) return kNotBound;
  out = bound;
  return result;
}

AnimationPropertyTable* GenericAnimationBindingCache::SideTable(Object& target, ScriptingClassPtr klass) {
  const int32_t classID = target.GetClassID();
  // Both keys are compared: native classes kept here share a null klass and differ just by class
  // id.
  for (int32_t i = 0; i < m_ScriptTableCount; ++i)
    if (m_ScriptTables[i]->managedClass == klass && m_ScriptTables[i]->classID == classID) return m_ScriptTables[i];
  AnimationPropertyTable* table = BuildAnimationPropertyTable(target, klass);
  if (m_ScriptTableCount == m_ScriptTableCapacity) {
    m_ScriptTableCapacity = m_ScriptTableCapacity ? m_ScriptTableCapacity * 2 : 8;
    m_ScriptTables = static_cast<AnimationPropertyTable**>(VELTO_REALLOC_ALIGNED(
        kMemAnimation, m_ScriptTables, sizeof(AnimationPropertyTable*) * m_ScriptTableCapacity, 16));
  }
  // Growing the array moves the pointers, not the tables, so a table returned earlier stays valid
  // until ClearScriptTables.
  m_ScriptTables[m_ScriptTableCount++] = table;
  return table;
}

int32_t GenericAnimationBindingCache::BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& out) {
  Object* target = FindTarget(binding, transform);
  if (!target) return kNotBound;
  auto& behaviour = static_cast<GameBehaviour&>(*target);
  uint8_t* base = nullptr;
  ScriptingClassPtr klass = behaviour.GetManagedClass();
  // A null klass must not reach SideTable, which would take it as a request for a native table.
  // The block's address ends up in out.targetPtr, so the curve has to be bound again if the
  // instance is replaced.
  if (!klass || !ManagedInstanceBlock(behaviour, &base)) return kNotBound;
  return Lookup(*SideTable(behaviour, klass), binding, behaviour, base, out);
}

int32_t GenericAnimationBindingCache::BindNative(const GenericBinding& binding, Transform& transform, BoundCurve& out) {
  Object* target = FindTarget(binding, transform);
  if (!target) return kNotBound;
  // The component found may be of a class derived from binding.classID, so the table is chosen by
  // its actual class, whose layout the offsets describe.
  const int32_t classID = target->GetClassID();
  AnimationPropertyTable* table = nullptr;
  if (classID >= 0 && classID < kClassIDCount) {
    AnimationPropertyTable*& slot = m_ClassTables[classID];
    if (!slot) slot = BuildAnimationPropertyTable(*target, nullptr);
    table = slot;
  } else {
    // Classes beyond the class list's range (added by code) keep their tables beside the scripts'.
    table = SideTable(*target, nullptr);
  }
  return Lookup(*table, binding, *target, reinterpret_cast<uint8_t*>(target), out);
}

// Tables are found by class pointer, so one left behind could match a new class at a reused
// address. The array keeps its capacity, and the next bind rebuilds what it needs. Curves already
// bound hold no pointer to a table.
void GenericAnimationBindingCache::ClearScriptTables() {
  for (int32_t i = 0; i < m_ScriptTableCount; ++i) VELTO_FREE(kMemAnimation, m_ScriptTables[i]);
  m_ScriptTableCount = 0;
}

GenericAnimationBindingCache* GetGenericAnimationBindingCache() { return g_Cache; }

void CreateGenericAnimationBindingCache() {
  if (!g_Cache) g_Cache = NewWithLabel<GenericAnimationBindingCache>(kMemAnimation);
}

void DestroyGenericAnimationBindingCache() {
  DeleteWithLabel(g_Cache, kMemAnimation);
  g_Cache = nullptr;
}

// --- reading and writing bound values ------------------------------------------------------------

float BoundCurve::GetFloatValue() const {
  // Bools are read as a byte, with non-zero giving 1. A curve with neither a built-in kind nor a
  // handler reads as 0.
  switch (bindType) {
    case kBindFloat: return *static_cast<const float*>(targetPtr);
    case kBindBool: return *static_cast<const uint8_t*>(targetPtr) ? 1.0f : 0.0f;
    case kBindGameObjectActive: return static_cast<GameObject*>(targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default: return customBinding ? customBinding->GetFloatValue(*this) : 0.0f;
  }
}

bool BoundCurve::SetFloatValue(float value) const {
  switch (bindType) {
    case kBindGameObjectActive:
      // Magnitudes up to 0.001 count as off: 0.0005 deactivates, -0.5 activates. The result is
      // false even if the state changed, as it reports just values written directly through
      // targetPtr.
      static_cast<GameObject*>(targetObject)->SetActive(std::fabs(value) > 0.001f);
      return false;
    case kBindBool: {
      auto* byte = static_cast<uint8_t*>(targetPtr);
      const uint8_t next = std::fabs(value) > 0.001f ? 1 : 0;
      // Compared as raw bytes: a stored 2 overwritten by 1 counts as a change.
      const bool changed = *byte != next;
      *byte = next;
      return changed;
    }
    case kBindFloat: {
      auto* f = static_cast<float*>(targetPtr);
      // NaN differs from itself, so writing NaN reports a change each time.
      const bool changed = *f != value;
      *f = value;
      return changed;
    }
    default:
      if (customBinding) customBinding->SetFloatValue(*this, value);
      return false;
  }
}

int32_t BoundCurve::GetPPtrValue() const {
  if (bindType == kBindScriptObjectReference)
    return ScriptingObject::GetInstanceID(*static_cast<ScriptingObjectPtr const*>(targetPtr));
  return customBinding ? customBinding->GetPPtrValue(*this) : 0;
}

bool BoundCurve::SetPPtrValue(int32_t instanceID) const {
  if (bindType == kBindScriptObjectReference) {
    auto* field = static_cast<ScriptingObjectPtr*>(targetPtr);
    // The field holds a managed reference, not an id, so the id is first turned into its wrapper
    // and the change test compares references.
    ScriptingObjectPtr next = ScriptingWrapperForInstanceID(instanceID);
    const bool changed = *field != next;
    *field = next;
    return changed;
  }
  if (customBinding) customBinding->SetPPtrValue(*this, instanceID);
  return false;
}
