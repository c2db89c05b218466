// Images and class records: building from descriptions, layout of virtual tables and
// interface maps, member type resolution, array classes and generic instances.
//
// Sections: helpers and layout; pending resolution and generic instances; images and the registry;
// member types and descriptions.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"

// --- helpers and layout --------------------------------------------------------------------------

namespace {

// The mutex must be recursive, because a thread takes it again while holding it: GetOrCreateImage
// calls FindImage under the lock, and describing one class under Build can build others. It guards
// the image list, the build depth and the pending list below.
Mutex& RegistryMutex() {
  static Mutex* mutex = new Mutex();  // never destroyed: records outlive static destruction
  return *mutex;
}

RuntimeVector<ManagedImage*>& Images() {
  static auto* images = NewWithLabel<RuntimeVector<ManagedImage*>>(kMemScriptingNativeRuntime);
  return *images;
}

// An intrusive list in order of registration. The nodes are linked, not copied, so a registration
// has to stay alive and in place until it has been taken off the list.
ManagedClassRegistration* g_FirstRegistration = nullptr;
ManagedClassRegistration* g_LastRegistration = nullptr;
// Set when the first build of the registered classes starts. From then on Register builds a new
// registration at once instead of leaving it queued.
bool g_RegisteredBuilt = false;

// Builds the name from the inside out by inserting at the front: "Inner" becomes "/Inner", then
// "Outer/Inner", then "Game.Outer/Inner". A null class is allowed and gives an empty name. The
// process ends here, so callers need no path for a broken description.
[[noreturn]] void FatalDescription(const char* what, const ManagedClass* klass) {
  // A nested class is named after its declaring classes ("Game.Outer/Inner"); the declaring
  // type may still be unset while the class is being described.
  std::string name;
  for (const ManagedClass* k = klass; k; k = k->m_DeclaringType) {
    name.insert(0, k->m_Name ? k->m_Name : "");
    if (k->m_DeclaringType) {
      name.insert(0, "/");
    } else {
      name.insert(0, ".");
      name.insert(0, k->m_Namespace ? k->m_Namespace : "");
    }
  }
  std::fprintf(stderr, "Managed class description error: %s (%s)\n", what, name.c_str());
  std::abort();
}

char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(AllocateMemory(n, kMemScriptingNativeRuntime, 16, __FILE__, __LINE__));
  std::memcpy(copy, text, n);
  return copy;
}

// Compares names rather than records because LayOut asks this while Object itself is being built,
// when its finished record does not exist yet. The image check keeps a System.Object of another
// image from matching.
bool IsCorlibObject(const ManagedClass* k) {
  return std::strcmp(k->m_Name, "Object") == 0 && std::strcmp(k->m_Namespace, "System") == 0 && k->m_Image &&
         std::strcmp(k->m_Image->GetName(), "mscorlib.dll") == 0;
}

// The order of the tests matters: an inflated struct is reported as a generic instance, not as a
// value type, and Object and String are picked out before the general class case.
ManagedTypeKind KindForClass(const ManagedClass* k) {
  if (k->m_IsInflated) return kManagedTypeGenericInst;
  // The two classes with element-type codes of their own.
  if (IsCorlibObject(k)) return kManagedTypeObject;
  if (std::strcmp(k->m_Name, "String") == 0 && std::strcmp(k->m_Namespace, "System") == 0 && k->m_Image &&
      std::strcmp(k->m_Image->GetName(), "mscorlib.dll") == 0)
    return kManagedTypeString;
  if (k->m_IsValueType) return kManagedTypeValueType;
  return kManagedTypeClass;
}

/// Whether method m (of its class) has the signature of method `other` (of its class). One C++
/// signature is one managed signature, except where a generic instance is made from its
/// definition's shared form: its methods have the placeholders' C++ signatures, so for
/// instances the resolved types decide.
bool SameSignature(const ManagedMethod* m, const ManagedMethod* other) {
  // Equal ids settle the matter without resolving any type. When the ids differ and neither class
  // is an instance, the signatures differ as well, so the slower comparison below runs just for
  // instances.
  if (m->m_SignatureId == other->m_SignatureId) return true;
  const ManagedClass* mClass = m->m_Class;
  const ManagedClass* otherClass = other->m_Class;
  if (!mClass->m_IsInflated && !otherClass->m_IsInflated) return false;
  if (m->m_Parameters.size() != other->m_Parameters.size()) return false;
  // Each side is resolved in the context of its own class, so a placeholder in one can equal a
  // concrete type in the other. Comparing pointers works because a type has one class record;
  // by-ref is compared separately, since the record is the same with or without it.
  const auto same = [&](const ManagedTypeRef& a, const ManagedTypeRef& b) {
    return a.m_ByRef == b.m_ByRef && ResolveTypeRefClass(a, mClass) == ResolveTypeRefClass(b, otherClass);
  };
  if (!same(m->m_ReturnTypeRef, other->m_ReturnTypeRef)) return false;
  for (size_t i = 0; i < m->m_Parameters.size(); ++i)
    if (!same(m->m_Parameters[i].m_TypeRef, other->m_Parameters[i].m_TypeRef)) return false;
  return true;
}

/// The implementation of interface method `im` in class k: an explicit implementation
/// ("Namespace.Interface.Method") or a public virtual method of the same name and
/// signature, searched from k up.
const ManagedMethod* FindInterfaceImplementation(const ManagedClass* k, const ManagedClass* iface,
                                                 const ManagedMethod* im) {
  std::string explicitName = RuntimeApi::GetClassFullName(iface);
  explicitName += '.';
  explicitName += im->m_Name;
  // Shared generic code names a generic interface's method by its definition
  // ("System.Collections.Generic.IEnumerable`1.GetEnumerator"), whatever the arguments.
  std::string definitionName;
  if (iface->m_GenericDefinition) {
    definitionName = RuntimeApi::GetClassFullName(iface->m_GenericDefinition);
    definitionName += '.';
    definitionName += im->m_Name;
  }
  // A derived class wins over its bases, and within one class an explicit implementation wins over
  // a method that merely shares the name. That is why each class is scanned twice before moving to
  // the parent.
  for (const ManagedClass* c = k; c; c = c->m_Parent) {
    for (const ManagedMethod* m : c->m_Methods) {
      // Abstract methods have their direct call cleared by AddMethodRows, so this test skips them
      // along with static ones, and the search goes on to other candidates.
      if (m->IsStatic() || !m->m_DirectCall) continue;
      const bool named =
          std::strcmp(m->m_Name, explicitName.c_str()) == 0 || (!definitionName.empty() && definitionName == m->m_Name);
      if (named && SameSignature(m, im)) return m;
    }
    for (const ManagedMethod* m : c->m_Methods) {
      if (m->IsStatic() || !m->m_DirectCall) continue;
      // Implicit implementations need not be declared virtual (they are sealed virtuals).
      if (std::strcmp(m->m_Name, im->m_Name) == 0 && SameSignature(m, im)) return m;
    }
  }
  // With no implementation found, the interface's own method fills the entry. The table keeps its
  // shape, and LayOut recognises such an entry by its class being the interface.
  return im;
}

// Gives an interface a consecutive block of entries in the class's table. An interface's table
// lists its own methods but not those of its base interfaces, so the bases get blocks first, by
// recursion. With 5 entries in the table and an interface of 2 methods, the block starts at offset
// 5 and fills entries 5 and 6; the next new interface starts at 7.
void AddInterface(ManagedClass* k, ManagedClass* iface) {
  for (ManagedClass* parentIface : iface->m_Interfaces) AddInterface(k, parentIface);
  // An interface can already be present through the parent class or through two paths of interface
  // inheritance. Its block then keeps its offset, so an offset recorded for the parent stays valid
  // in the derived class.
  for (auto& entry : k->m_InterfaceOffsets) {
    if (entry.first != iface) continue;
    // Re-implemented by this class: bind its entries again.
    for (size_t i = 0; i < iface->m_VTable.size(); ++i)
      k->m_VTable[entry.second + i] = FindInterfaceImplementation(k, iface, iface->m_VTable[i]);
    return;
  }
  const int32_t offset = static_cast<int32_t>(k->m_VTable.size());
  k->m_InterfaceOffsets.push_back({iface, offset});
  for (const ManagedMethod* im : iface->m_VTable) k->m_VTable.push_back(FindInterfaceImplementation(k, iface, im));
}

/// Records the class's chain of bases (its parent's, then itself).
void SetAncestors(ManagedClass* k) {
  // A root class ends with a chain of itself and depth 0; its direct child has two entries and
  // depth 1. The depth is thus the index of the class in its own chain. The parent's chain must be
  // final before it is copied.
  k->m_Ancestors.clear();
  if (k->m_Parent) k->m_Ancestors = k->m_Parent->m_Ancestors;
  k->m_Ancestors.push_back(k);
  k->m_Depth = static_cast<uint32_t>(k->m_Ancestors.size() - 1);
}

// Fixes the parent, the type kind, the virtual table and the interface blocks, in that order,
// since each step reads the ones before. Field and parameter types are left for ResolveMembers,
// because resolving them here could ask for classes that are still unfinished further up the
// stack.
void LayOut(ManagedClass* k) {
  // Parent.
  ManagedClass* objectClass = nullptr;
  if (k->m_ParentGetter) {
    // An explicitly described parent takes precedence over the defaults below.
    k->m_Parent = k->m_ParentGetter(k);
  } else if (k->IsInterface() || IsCorlibObject(k)) {
    k->m_Parent = nullptr;
  } else if (k->m_IsEnum) {
    // Tested before the value-type case because an enum can carry both flags and would otherwise
    // get ValueType as its parent.
    k->m_Parent = ClassOf<System::Enum>();
  } else if (k->m_IsValueType) {
    k->m_Parent = ClassOf<System::ValueType>();
  } else if (k->m_IsDelegate) {
    k->m_Parent = ClassOf<ManagedMulticastDelegate>();
  } else {
    objectClass = ClassOf<ManagedObject>();
    k->m_Parent = objectClass;
  }
  // Build hands out an unfinished record when a class is asked for again during its own
  // construction. Deriving from such a record would copy a table, interface offsets and ancestors
  // that are not complete, so the build stops here.
  if (k->m_Parent && k->m_Parent->m_State.load() < kClassLaidOut)
    FatalDescription("the class derives from a class that is still being built", k);
  SetAncestors(k);
  // The declaring type has to be known before Complete calls AddToImage, which uses it to tell
  // nested classes of the same name apart.
  if (k->m_DeclaringTypeGetter) k->m_DeclaringType = k->m_DeclaringTypeGetter(k);
  if (k->m_ElementClassGetter) k->m_ElementClass = k->m_ElementClassGetter(k);
  // The size of an enum is that of its underlying type: with a 1-byte underlying class the element
  // size becomes 1.
  if (k->m_IsEnum && k->m_ElementClass) k->m_ElementSize = k->m_ElementClass->m_ElementSize;
  if (k->m_Parent && k->m_Parent->m_IsDelegate) k->m_IsDelegate = true;
  // A class without a finalizer of its own runs its base class's.
  if (!k->m_Finalizer && k->m_Parent) k->m_Finalizer = k->m_Parent->m_Finalizer;

  // A kind set earlier by the description is kept; kManagedTypeEnd marks one that was not set.
  if (k->m_ByValArg.m_Kind == kManagedTypeEnd) k->m_ByValArg.m_Kind = KindForClass(k);
  k->m_ByValArg.m_Class = k;
  // The by-ref form differs from the by-value form in its flag alone. ResolveTypeRef hands out the
  // addresses of these two members, so both must be filled in here and the record must not move.
  k->m_ThisArg = k->m_ByValArg;
  k->m_ThisArg.m_ByRef = true;
  for (ManagedMethod* m : k->m_Methods) m->m_ThisIsValue = k->m_IsValueType && !m->IsStatic();

  // Virtual table: the parent's slots, overrides in place, new slots appended.
  if (k->IsInterface()) {
    // Interface methods are numbered from 0 within their own interface. Those numbers are relative
    // to a block: a class finds the entry by adding the offset stored in m_InterfaceOffsets.
    for (ManagedMethod* m : k->m_Methods) {
      if (m->IsStatic()) continue;
      m->m_Flags |= kMethodAttrVirtual | kMethodAttrAbstract;
      m->m_Slot = static_cast<int32_t>(k->m_VTable.size());
      k->m_VTable.push_back(m);
    }
  } else {
    if (k->m_Parent) {
      // Copying the whole table, interface blocks included, keeps every inherited slot number and
      // offset the same in the derived class. New slots and new blocks go behind it.
      k->m_VTable = k->m_Parent->m_VTable;
      k->m_InterfaceOffsets = k->m_Parent->m_InterfaceOffsets;
    }
    for (ManagedMethod* m : k->m_Methods) {
      if (!m->IsVirtual() || m->IsStatic()) continue;
      int32_t slot = -1;
      // A method marked as a new slot hides an inherited one of the same name instead of
      // overriding it, so the parent's table is not searched for it.
      if (!(m->m_Flags & kMethodAttrNewSlot) && k->m_Parent) {
        const auto& parentTable = k->m_Parent->m_VTable;
        for (size_t i = 0; i < parentTable.size(); ++i) {
          const ManagedMethod* pm = parentTable[i];
          // Requiring the method's own slot to equal the index skips interface entries, which
          // repeat a method whose real slot lies elsewhere. A method of slot 2 that also fills
          // interface entry 6 matches at 2, so the override replaces the class slot and not the
          // interface entry.
          if (pm->m_Slot == static_cast<int32_t>(i) && std::strcmp(pm->m_Name, m->m_Name) == 0 &&
              SameSignature(m, pm)) {
            slot = static_cast<int32_t>(i);
            break;
          }
        }
      }
      // No match means the method opens a slot: with 7 entries in the table it gets slot 7 and is
      // its own root. The flag is set as well, so that the metadata agrees with the layout even if
      // the description left it out.
      if (slot < 0) {
        m->m_Flags |= kMethodAttrNewSlot;
        slot = static_cast<int32_t>(k->m_VTable.size());
        k->m_VTable.push_back(m);
        m->m_SlotRoot = m;
      } else {
        // The root is read before the entry is overwritten, while the slot still holds the
        // overridden method. Every override in a chain therefore points to the method that first
        // opened the slot.
        m->m_SlotRoot = k->m_VTable[slot]->m_SlotRoot;
        k->m_VTable[slot] = m;
      }
      m->m_Slot = slot;
    }
    // Inherited interface entries that named an overridden class method follow the override.
    for (auto& entry : k->m_InterfaceOffsets) {
      const ManagedClass* iface = entry.first;
      for (size_t i = 0; i < iface->m_VTable.size(); ++i) {
        const ManagedMethod*& e = k->m_VTable[entry.second + i];
        if (e->m_Class != iface && e->m_Slot >= 0 && e->m_Class->m_VTable.size() > static_cast<size_t>(e->m_Slot) &&
            e->m_Class->m_VTable[e->m_Slot] == e)
          e = k->m_VTable[e->m_Slot];
      }
    }
  }
  // For an interface this list names its base interfaces, which AddInterface walks later. For a
  // class it holds the interfaces the class itself lists; those that come from the parent appear
  // in m_InterfaceOffsets instead.
  for (auto getter : k->m_InterfaceGetters) {
    ManagedClass* iface = getter(k);
    if (!iface) FatalDescription("an implemented interface cannot be made", k);
    if (!iface->IsInterface()) FatalDescription("Implements names a class that is not an interface", k);
    k->m_Interfaces.push_back(iface);
  }
  // Binding comes after the class's own slots are settled, so the blocks of newly added interfaces
  // lie behind them in the table.
  if (!k->IsInterface()) {
    for (ManagedClass* iface : k->m_Interfaces) AddInterface(k, iface);
  }
  (void)objectClass;
  // From here the class can serve as a parent. It is not ready yet: its member types are
  // unresolved until ResolvePending runs.
  k->m_State.store(kClassLaidOut, std::memory_order_release);
}

/// Whether values of a struct may hold references: when an instance field does, or when
/// bytes no field describes leave room for an aligned pointer (an undescribed reference must
/// not be missed by the collector, so such values are scanned).
bool ValueMayHoldReferences(const ManagedClass* k) {
  RuntimeVector<std::pair<uint32_t, uint32_t>> spans;  // (offset in the value, size)
  for (const ManagedField& f : k->m_Fields) {
    if (f.IsStatic()) continue;
    const ManagedClass* fc = f.m_Type->m_Class;
    if (!fc->m_IsValueType || fc->m_HasReferences) return true;
    // Field offsets count from the start of the object, header included, while the element size
    // counts the bare value. The header is taken off to bring both to the same base.
    const uint32_t offset = static_cast<uint32_t>(f.m_Offset) - static_cast<uint32_t>(kManagedObjectHeaderSize);
    spans.push_back({offset, fc->m_ElementSize});
  }
  // Sorted by offset, because the gap search below walks the value from front to back and the
  // fields may be described in another order.
  std::sort(spans.begin(), spans.end());
  constexpr uint32_t kWord = sizeof(void*);
  // The start is rounded up to a word before the size is tested. With 8-byte words, a gap from 4
  // to 16 has room for a pointer at 8, while one from 4 to 12 has none, as the aligned pointer
  // would end at 16.
  auto roomForPointer = [](uint32_t from, uint32_t to) { return (from + kWord - 1) / kWord * kWord + kWord <= to; };
  uint32_t end = 0;
  for (const auto& span : spans) {
    if (span.first > end && roomForPointer(end, span.first)) return true;
    // Taking the maximum lets fields overlap: a short field inside a longer one does not move the
    // end back and open a false gap.
    end = std::max(end, span.first + span.second);
  }
  // Covers the bytes behind the last field, and also a struct with no described instance fields,
  // which is treated as one gap from 0 to its size.
  return roomForPointer(end, k->m_ElementSize);
}

// Turns the type references of a class into types. The fields come first because
// ValueMayHoldReferences, at the end, reads their resolved classes.
void ResolveMembers(ManagedClass* k) {
  for (ManagedField& f : k->m_Fields) f.m_Type = ResolveTypeRef(f.m_TypeRef, k);
  for (ManagedMethod* m : k->m_Methods) {
    m->m_ReturnType = ResolveTypeRef(m->m_ReturnTypeRef, k);
    const ManagedClass* rc = m->m_ReturnType->m_Class;
    // By-ref is tested first, because the class behind a by-ref result describes the value
    // referred to and not the result itself.
    if (m->m_ReturnType->m_ByRef) {
      m->m_ResultKind = kManagedResultUnknown;
    } else if (m->m_ReturnType->m_Kind == kManagedTypeVoid) {
      m->m_ResultKind = kManagedResultNothing;
    } else if (!rc->m_IsValueType) {
      m->m_ResultKind = kManagedResultReference;
    } else {
      m->m_ResultKind = kManagedResultValue;
      m->m_ResultSize = rc->m_ElementSize;
    }
    int index = 0;
    for (ManagedParameter& p : m->m_Parameters) {
      p.m_Type = ResolveTypeRef(p.m_TypeRef, k);
      // Parameters the description left unnamed get a name by position, so the third one becomes
      // "arg2". From the thirteenth on they share the name "arg". The names are static text, so
      // nothing has to be freed.
      if (!p.m_Name) {
        static const char* const kNames[] = {"arg0", "arg1", "arg2", "arg3", "arg4",  "arg5",
                                             "arg6", "arg7", "arg8", "arg9", "arg10", "arg11"};
        p.m_Name = index < 12 ? kNames[index] : "arg";
      }
      ++index;
    }
  }
  if (k->m_IsValueType && !k->m_IsPrimitive && !k->m_IsEnum) {
    k->m_HasReferences = ValueMayHoldReferences(k);
    // An array class made while the element was still being built took the cautious default.
    if (ManagedClass* array = k->m_ArrayClass.load(std::memory_order_acquire))
      array->m_HasReferences = k->m_HasReferences;
  }
}

/// The alignment of a field of class `k` inside an object or struct.
uint32_t FieldAlignment(const ManagedClass* k) {
  // A reference is aligned like a pointer, a primitive or enum to its own size, and a struct to
  // its strictest instance field: a struct of a 1-byte and a 4-byte field gets 4. The result is at
  // least 1, which AlignUp needs because it divides by it. Member types must be resolved before
  // this is called.
  if (!k->m_IsValueType) return sizeof(void*);
  if (k->m_IsPrimitive || k->m_IsEnum) return k->m_ElementSize ? k->m_ElementSize : 1;
  uint32_t align = 1;
  for (const ManagedField& f : k->m_Fields)
    if (!f.IsStatic()) align = std::max(align, FieldAlignment(f.m_Type->m_Class));
  return align;
}

uint32_t FieldSize(const ManagedClass* k) { return k->m_IsValueType ? k->m_ElementSize : sizeof(void*); }

// Works for any nonzero alignment, not just powers of two: 13 aligned to 4 gives 16, and 16 stays
// 16.
uint32_t AlignUp(uint32_t value, uint32_t align) { return (value + align - 1) / align * align; }

/// The instance fields must tile the object from the parent's size to the class's size in
/// declaration order, with no gap beyond alignment padding: an omitted, reordered or
/// misplaced field (or a wrong parent) would otherwise shift what serialization reads.
void CheckFieldLayout(const ManagedClass* k) {
  // These kinds have no described field layout to compare, or have declared theirs opaque.
  if (k->IsInterface() || k->IsArray() || k->m_IsGenericDefinition || k->m_IsEnum || k->m_IsPrimitive ||
      k->m_HasOpaqueLayout)
    return;
  // A struct's fields are described as if the value were boxed, so they start behind the object
  // header. A class's fields start where the parent's instance ends.
  uint32_t cursor = k->m_IsValueType ? static_cast<uint32_t>(kManagedObjectHeaderSize)
                                     : (k->m_Parent ? k->m_Parent->m_InstanceSize : kManagedObjectHeaderSize);
  const char* previous = k->m_IsValueType ? "the header" : "the parent's fields";
  uint32_t structAlign = 1;
  char text[512];
  for (const ManagedField& f : k->m_Fields) {
    if (f.IsStatic()) continue;
    const uint32_t align = FieldAlignment(f.m_Type->m_Class);
    structAlign = std::max(structAlign, align);
    // Say the parent ends at 16. A 4-byte field must lie at 16 and moves the cursor to 20; a
    // reference after it is then expected at 24 with 8-byte pointers. If it is described at 32,
    // something of 8 bytes is missing between them and the build stops.
    const uint32_t expected = AlignUp(cursor, align);
    if (f.m_Offset < 0 || static_cast<uint32_t>(f.m_Offset) != expected) {
      std::snprintf(text, sizeof text,
                    "field %s lies at offset %d but follows %s ending at %u (expected %u): a field is missing "
                    "or out of order, or the parent is wrong",
                    f.m_Name, f.m_Offset, previous, cursor, expected);
      FatalDescription(text, k);
    }
    cursor = expected + FieldSize(f.m_Type->m_Class);
    previous = f.m_Name;
  }
  const uint32_t size =
      k->m_IsValueType ? k->m_ElementSize + static_cast<uint32_t>(kManagedObjectHeaderSize) : k->m_InstanceSize;
  // Both ends are rounded up before they are compared, so padding at the tail is accepted. With
  // 8-byte pointers, fields ending at 20 fit an object of 24 bytes but not one of 32. A struct is
  // rounded to its own alignment, since it need not be a multiple of a pointer.
  const uint32_t tail = k->m_IsValueType ? structAlign : static_cast<uint32_t>(sizeof(void*));
  if (AlignUp(cursor, tail) != AlignUp(size, tail)) {
    std::snprintf(text, sizeof text,
                  "the fields end at %u but the object is %u bytes: a field after %s is not described", cursor, size,
                  previous);
    FatalDescription(text, k);
  }
}

// Makes the method records visible through the slots of their C++ methods. The exchange succeeds
// just for an empty slot, so one that already names a method keeps it. The expected value is set
// anew for each entry because a failed exchange overwrites it.
void PublishSlots(ManagedClass* k) {
  for (auto& entry : k->m_PendingSlots) {
    const ManagedMethod* expected = nullptr;
    entry.first->compare_exchange_strong(expected, entry.second, std::memory_order_acq_rel);
  }
  k->m_PendingSlots.clear();
  k->m_PendingSlots.shrink_to_fit();
}

// --- pending resolution and generic instances ----------------------------------------------------

// Classes laid out by the current outermost build whose member types are still to be
// resolved. Member types may name classes that derive from classes still being laid out
// further up the stack, so they are resolved only when the outermost build unwinds.
struct PendingResolution {
  // The ready pointer may be null, for instances made by MakeGenericClass. One class may also be
  // listed more than once, when Build finds an unfinished record for a second C++ type and adds it
  // with that type's own pointer.
  ManagedClass* m_Class;
  std::atomic<ManagedClass*>* m_Ready;
};
RuntimeVector<PendingResolution>& Pending() {
  static auto* pending = NewWithLabel<RuntimeVector<PendingResolution>>(kMemScriptingNativeRuntime);
  return *pending;
}
// A plain counter is enough because it changes while the registry mutex is held.
int g_BuildDepth = 0;

// Layout comes first, since it sets the declaring type that AddToImage compares. Generic instances
// are not entered in the image; they are reached through the instance list of their definition.
void Complete(ManagedClass* k, std::atomic<ManagedClass*>* ready) {
  LayOut(k);
  if (!k->m_IsInflated && k->m_Image) ManagedClassRegistry::AddToImage(k);
  Pending().push_back({k, ready});
}

// Runs in three passes over the whole list. The first uses an index because resolving can append
// to the vector and move its storage, which would break an iterator.
void ResolvePending() {
  // Resolving may build further classes, which join the list.
  for (size_t i = 0; i < Pending().size(); ++i) ResolveMembers(Pending()[i].m_Class);
  // Starts after all classes are resolved, since the alignment of a struct field depends on the
  // resolved fields of that struct, which may come later in the list.
  for (const PendingResolution& p : Pending()) CheckFieldLayout(p.m_Class);
  // Nothing is published before every class of the batch has passed the check. The ready pointer
  // is stored last, with release order, so a thread that sees it through an acquire load also sees
  // the finished record.
  for (const PendingResolution& p : Pending()) {
    PublishSlots(p.m_Class);
    p.m_Class->m_State.store(kClassReady, std::memory_order_release);
    if (p.m_Ready) p.m_Ready->store(p.m_Class, std::memory_order_release);
  }
  Pending().clear();
}

// Counts nested builds. Inner scopes just step the counter back; the outermost one resolves
// everything that was laid out while it was open.
struct BuildScope {
  BuildScope() { ++g_BuildDepth; }
  ~BuildScope() {
    if (--g_BuildDepth == 0) {
      // The depth is raised again while resolving, so that a class built on the way joins the
      // current list. At depth 0 its own scope would start a second ResolvePending and clear the
      // list under the running loop.
      ++g_BuildDepth;
      ResolvePending();
      --g_BuildDepth;
    }
  }
};

// For a record that lost to an existing one. The methods are allocated one by one and must be
// freed separately, before the record that lists them.
void DestroyScratch(ManagedClass* scratch) {
  for (ManagedMethod* m : scratch->m_Methods) DeleteWithLabel(m, kMemScriptingNativeRuntime);
  DeleteWithLabel(scratch, kMemScriptingNativeRuntime);
}

bool SameArguments(const RuntimeVector<ManagedClass*>& a, const RuntimeVector<ManagedClass*>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The caller must hold the registry mutex. The result may still be under construction, as
// instances are listed before they are laid out.
ManagedClass* FindInstanceLocked(ManagedClass* definition, const RuntimeVector<ManagedClass*>& arguments) {
  for (ManagedClass* instance : definition->m_GenericInstances)
    if (SameArguments(instance->m_GenericArguments, arguments)) return instance;
  return nullptr;
}

// Enters the instance in its definition's list before it is described. A type whose members
// mention the type itself then finds this record instead of starting another one without end. The
// name and namespace pointers are shared with the definition, not copied.
void NameInstance(ManagedClass* record, ManagedClass* definition, const RuntimeVector<ManagedClass*>& arguments) {
  record->m_GenericDefinition = definition;
  record->m_GenericArguments = arguments;
  record->m_IsInflated = true;
  record->m_Name = definition->m_Name;
  record->m_Namespace = definition->m_Namespace;
  record->m_Image = definition->m_Image;
  definition->m_GenericInstances.push_back(record);
}

}  // namespace

// --- images and the registry ---------------------------------------------------------------------

ManagedImage::ManagedImage(const char* fileName) : m_FileName(CopyText(fileName)) {
  // "Game.dll" gives the assembly name "Game". A name without that ending is kept whole, and so is
  // ".dll" alone, which would otherwise become empty.
  std::string assembly(fileName);
  if (assembly.size() > 4 && assembly.compare(assembly.size() - 4, 4, ".dll") == 0)
    assembly.resize(assembly.size() - 4);
  m_AssemblyName = CopyText(assembly.c_str());
}

ManagedImage* ManagedClassRegistry::FindImage(const char* fileName) {
  if (!fileName) return nullptr;
  MutexLock lock(RegistryMutex());
  for (ManagedImage* image : Images())
    if (std::strcmp(image->GetName(), fileName) == 0) return image;
  return nullptr;
}

ManagedImage* ManagedClassRegistry::GetOrCreateImage(const char* fileName) {
  // A missing image name means the class was never tied to an image, so it is reported as an error
  // in the description instead of creating an unnamed image.
  if (!fileName) FatalDescription("a managed class was described without VELTO_REGISTER_CLASS", nullptr);
  // The lock covers both the search and the insertion, so two threads asking for the same name
  // cannot each create an image.
  MutexLock lock(RegistryMutex());
  if (ManagedImage* image = FindImage(fileName)) return image;
  ManagedImage* image = NewWithLabel<ManagedImage>(kMemScriptingNativeRuntime, fileName);
  Images().push_back(image);
  return image;
}

// Returns a copy, so the caller can walk the list without the lock while other images are added.
RuntimeVector<ManagedImage*> ManagedClassRegistry::GetImages() {
  MutexLock lock(RegistryMutex());
  return Images();
}

void ManagedClassRegistry::Register(ManagedClassRegistration* registration) {
  registration->m_Next = nullptr;
  if (g_LastRegistration) {
    g_LastRegistration->m_Next = registration;
  } else {
    g_FirstRegistration = registration;
  }
  g_LastRegistration = registration;
  if (g_RegisteredBuilt) BuildRegisteredClasses();
}

void ManagedClassRegistry::BuildRegisteredClasses() {
  MutexLock lock(RegistryMutex());
  // Set before any class is built, so that a registration arriving during the loop below is
  // handled too.
  g_RegisteredBuilt = true;
  // Generic definitions first, so that instances built below find their shared builders.
  for (ManagedClassRegistration* r = g_FirstRegistration; r; r = r->m_Next) {
    if (!r->m_SharedDescribe) continue;
    // This pass leaves the list intact and attaches the shared builders. The parent getter runs
    // without a context, as a definition has no type arguments. The ancestors are computed again
    // because the record was created as a root of its own.
    ManagedClass* definition =
        GetOrCreateGenericDefinition(r->m_Image, r->m_Namespace, r->m_Name, r->m_GenericParameterCount);
    definition->m_SharedDescribe = r->m_SharedDescribe;
    if (r->m_DefinitionParentGetter && !definition->m_Parent) {
      definition->m_Parent = r->m_DefinitionParentGetter(nullptr);
      SetAncestors(definition);
    }
  }
  // Each entry is unlinked before its getter runs, because building can come back to this list:
  // MakeGenericClass walks it from the head and Register may append to it. When the list runs
  // empty the tail is cleared too, or Register would link the next entry behind one already taken
  // off.
  while (ManagedClassRegistration* r = g_FirstRegistration) {
    g_FirstRegistration = r->m_Next;
    if (!g_FirstRegistration) g_LastRegistration = nullptr;
    if (r->m_Get) r->m_Get();
  }
}

ManagedClass* ManagedClassRegistry::Build(ManagedClass*& record, std::atomic<ManagedClass*>& ready,
                                          DescribeFunction describe) {
  MutexLock lock(RegistryMutex());
  // Checked again under the lock, since another thread may have finished this class while this one
  // waited.
  if (ManagedClass* k = ready.load(std::memory_order_acquire)) return k;
  if (record) return record;  // being built further up this thread's stack
  // Declared after the lock and so destroyed before it is released: the pending classes are
  // resolved while the mutex is still held.
  BuildScope scope;
  ManagedClass* k = NewWithLabel<ManagedClass>(kMemScriptingNativeRuntime);
  // Stored before the description runs, so that a class that refers to itself gets this record
  // back from a nested call.
  record = k;
  describe(k);
  // Two C++ types can stand for one managed instance. The second one gives up its own record here
  // and shares the first.
  if (ManagedClass* existing = k->m_ReplacedBy) {
    // Point this C++ type's method slots at the existing record's methods, which come
    // from the same description in the same order.
    for (auto& entry : k->m_PendingSlots) {
      // The position of the method in the discarded record is also its position in the existing
      // one: a slot paired with the third method here is pointed at the third method there.
      size_t index = 0;
      while (index < k->m_Methods.size() && k->m_Methods[index] != entry.second) ++index;
      if (index < existing->m_Methods.size()) {
        const ManagedMethod* expected = nullptr;
        entry.first->compare_exchange_strong(expected, existing->m_Methods[index]);
      }
    }
    // Must follow the loop above, because the pending slots and the methods they name belong to
    // this record.
    DestroyScratch(k);
    record = existing;
    // An unfinished record must not be announced as ready. It joins the pending list with this
    // type's pointer, which is set when the outermost build completes.
    if (existing->m_State.load() == kClassReady) {
      ready.store(existing, std::memory_order_release);
    } else {
      Pending().push_back({existing, &ready});
    }
    return existing;
  }
  Complete(k, &ready);
  return k;
}

void ManagedClassRegistry::AddToImage(ManagedClass* klass) {
  MutexLock lock(RegistryMutex());
  // Lookup by name would find only the first of two classes of one name.
  for (const ManagedClass* other : klass->m_Image->m_Classes)
    if (other->m_DeclaringType == klass->m_DeclaringType && std::strcmp(other->m_Name, klass->m_Name) == 0 &&
        std::strcmp(other->m_Namespace, klass->m_Namespace) == 0)
      FatalDescription("two classes of one image have this name", klass);
  klass->m_Image->m_Classes.push_back(klass);
}

RuntimeVector<ManagedClass*> ManagedClassRegistry::GetGenericInstances(const ManagedClass* definition) {
  MutexLock lock(RegistryMutex());
  return definition->m_GenericInstances;
}

ManagedClass* ManagedClassRegistry::FindGenericInstance(ManagedClass* definition,
                                                        const RuntimeVector<ManagedClass*>& arguments) {
  MutexLock lock(RegistryMutex());
  return FindInstanceLocked(definition, arguments);
}

// Finds or makes the instance of a definition for the given arguments. Reference arguments share
// one description, whereas a value-type argument needs an instance registered from C++. Null tells
// the caller that the definition or the number of arguments is unsuitable or that no builder is
// known.
ManagedClass* ManagedClassRegistry::MakeGenericClass(ManagedClass* definition,
                                                     const RuntimeVector<ManagedClass*>& arguments) {
  if (!definition || !definition->m_IsGenericDefinition) return nullptr;
  if (static_cast<int32_t>(arguments.size()) != definition->m_GenericParameterCount) return nullptr;
  MutexLock lock(RegistryMutex());
  if (ManagedClass* existing = FindInstanceLocked(definition, arguments)) {
    if (existing->m_State.load() == kClassReady || existing->m_State.load() == kClassLaidOut) return existing;
    return existing;
  }
  if (!definition->m_SharedDescribe) {
    // Asked for before the registered classes were built (a member type resolved early): the
    // definition's shared form is still among the pending registrations.
    for (ManagedClassRegistration* r = g_FirstRegistration; r; r = r->m_Next)
      if (r->m_SharedDescribe && r->m_GenericParameterCount == definition->m_GenericParameterCount &&
          std::strcmp(r->m_Name, definition->m_Name) == 0 &&
          std::strcmp(r->m_Namespace, definition->m_Namespace) == 0 &&
          std::strcmp(r->m_Image, definition->m_Image->GetName()) == 0)
        definition->m_SharedDescribe = r->m_SharedDescribe;
  }
  bool valueArgument = false;
  for (ManagedClass* a : arguments) {
    if (!a) return nullptr;
    valueArgument = valueArgument || a->m_IsValueType;
  }
  if (valueArgument) {
    // Value-type arguments need a C++ instantiation, registered by an instance line. Asked for
    // while the registered classes are being built (the member type of a generic instance,
    // resolved in its context), it may still be pending: the pending registrations are built
    // ahead of their turn until it appears (building one twice returns the first record).
    for (ManagedClassRegistration* r = g_FirstRegistration; r; r = r->m_Next) {
      // Entries that carry a shared description set up definitions and cannot yield the instance,
      // so they are passed over. The entries stay on the list here; BuildRegisteredClasses takes
      // them off later.
      if (r->m_SharedDescribe || !r->m_Get) continue;
      r->m_Get();
      if (ManagedClass* built = FindInstanceLocked(definition, arguments)) return built;
    }
    return nullptr;
  }
  if (!definition->m_SharedDescribe) return nullptr;
  BuildScope scope;
  ManagedClass* k = NewWithLabel<ManagedClass>(kMemScriptingNativeRuntime);
  // The arguments must be in place before the description runs, since its placeholders are looked
  // up in this record by GenericArgumentInContext.
  NameInstance(k, definition, arguments);
  definition->m_SharedDescribe(k);
  // No ready pointer is passed, as no C++ type waits for this record.
  Complete(k, nullptr);
  return k;
}

// The name and namespace pointers are stored as given, so the text must live as long as the
// record. The lookup goes by namespace and name; the parameter count is used when the record is
// first created.
ManagedClass* ManagedClassRegistry::GetOrCreateGenericDefinition(const char* image, const char* nameSpace,
                                                                 const char* name, int32_t parameterCount) {
  MutexLock lock(RegistryMutex());
  ManagedImage* img = GetOrCreateImage(image);
  for (ManagedClass* k : img->m_Classes)
    if (k->m_IsGenericDefinition && std::strcmp(k->m_Name, name) == 0 && std::strcmp(k->m_Namespace, nameSpace) == 0)
      return k;
  ManagedClass* k = NewWithLabel<ManagedClass>(kMemScriptingNativeRuntime);
  k->m_Name = name;
  k->m_Namespace = nameSpace;
  k->m_Image = img;
  k->m_IsGenericDefinition = true;
  k->m_GenericParameterCount = parameterCount;
  k->m_ByValArg.m_Kind = kManagedTypeClass;
  k->m_ByValArg.m_Class = k;
  k->m_ThisArg = k->m_ByValArg;
  k->m_ThisArg.m_ByRef = true;
  SetAncestors(k);
  // A definition is ready at once: it gets no virtual table and has no members waiting to be
  // resolved, so it does not pass through LayOut or the pending list.
  k->m_State.store(kClassReady);
  img->m_Classes.push_back(k);
  return k;
}

// Makes at most one array class per element class. The first load needs no lock; the second, under
// the lock, catches a class made by another thread in the meantime.
ManagedClass* ManagedClassRegistry::ArrayClassOf(ManagedClass* element) {
  if (!element) return nullptr;
  if (ManagedClass* k = element->m_ArrayClass.load(std::memory_order_acquire)) return k;
  MutexLock lock(RegistryMutex());
  if (ManagedClass* k = element->m_ArrayClass.load(std::memory_order_acquire)) return k;
  ManagedClass* arrayBase = ClassOf<ManagedArray>();
  ManagedClass* k = NewWithLabel<ManagedClass>(kMemScriptingNativeRuntime);
  // An element named "Int32" gives "Int32[]", and an array of that array gives "Int32[][]". The
  // text is copied because the record outlives this local string.
  std::string name = element->m_Name;
  name += "[]";
  k->m_Name = CopyText(name.c_str());
  k->m_Namespace = element->m_Namespace;
  k->m_Image = element->m_Image ? element->m_Image : RuntimeApi::GetCorlibImage();
  k->m_DeclaringType = element->m_DeclaringType;
  k->m_Parent = arrayBase;
  SetAncestors(k);
  k->m_Flags = kTypeAttrPublic | kTypeAttrSealed | kTypeAttrSerializable;
  k->m_Rank = 1;
  k->m_ElementClass = element;
  // The distance between elements: a struct of 12 bytes takes 12, while a class takes one pointer
  // whatever the size of its objects.
  k->m_ElementSize = element->m_IsValueType ? element->m_ElementSize : static_cast<uint32_t>(sizeof(void*));
  k->m_InstanceSize = kManagedArrayHeaderSize;
  k->m_HasReferences = !element->m_IsValueType || element->m_HasReferences;
  k->m_ByValArg.m_Kind = kManagedTypeSZArray;
  k->m_ByValArg.m_Class = k;
  k->m_ThisArg = k->m_ByValArg;
  k->m_ThisArg.m_ByRef = true;
  // Arrays add no methods of their own, so the tables of the common base are taken over as they
  // are and LayOut is not needed.
  k->m_VTable = arrayBase->m_VTable;
  k->m_InterfaceOffsets = arrayBase->m_InterfaceOffsets;
  k->m_State.store(kClassReady, std::memory_order_release);
  // Stored last, so that the unlocked load at the top finds either nothing or a complete class.
  element->m_ArrayClass.store(k, std::memory_order_release);
  return k;
}

// --- member types and descriptions ---------------------------------------------------------------

ManagedClass* ResolveTypeRefClass(const ManagedTypeRef& ref, const ManagedClass* context) {
  // A reference without a getter stands for void. The context supplies the type arguments when the
  // reference contains placeholders.
  ManagedClass* k = ref.m_Getter ? ref.m_Getter(context) : ClassOf<void>();
  if (!k) FatalDescription("a member type cannot be made", context);
  return k;
}

// Returns an address inside the class record, so nothing is allocated and equal references give
// equal pointers.
const ManagedType* ResolveTypeRef(const ManagedTypeRef& ref, const ManagedClass* context) {
  ManagedClass* k = ResolveTypeRefClass(ref, context);
  return ref.m_ByRef ? &k->m_ThisArg : &k->m_ByValArg;
}

namespace managed_detail {

// Methods are allocated separately and listed by pointer. Their addresses stay the same as the
// list grows, which the pending slots rely on.
ManagedMethod* NewMethodRecord(ManagedClass* klass, const char* name, uint16_t flags, bool isStatic) {
  ManagedMethod* m = NewWithLabel<ManagedMethod>(kMemScriptingNativeRuntime);
  m->m_Name = name;
  m->m_Class = klass;
  m->m_Flags = static_cast<uint16_t>(flags | (isStatic ? kMethodAttrStatic : 0));
  klass->m_Methods.push_back(m);
  return m;
}

ManagedMethod* AddMethodRecord(ManagedClass* klass, const char* name, uint16_t flags, const MethodBody& body) {
  ManagedMethod* m = NewMethodRecord(klass, name, flags, body.m_IsStatic);
  m->m_ReturnTypeRef = body.m_ReturnTypeRef;
  m->m_Parameters.reserve(body.m_ParameterCount);
  for (size_t i = 0; i < body.m_ParameterCount; ++i)
    m->m_Parameters.push_back({nullptr, nullptr, body.m_ParameterRefs[i]});
  m->m_Invoker = body.m_Invoker;
  m->m_RawInvoker = body.m_RawInvoker;
  m->m_DirectCall = body.m_DirectCall;
  m->m_SignatureId = body.m_SignatureId;
  // The slot is remembered here and filled by PublishSlots, so callers cannot reach the method
  // through it before its class is finished. Until then the pair also lets AddDescribedProperty
  // find a method by its slot.
  klass->m_PendingSlots.push_back({body.m_Slot, m});
  return m;
}

// Returns the index of the first method added, from which the caller can work out the others, as
// rows are appended in order.
size_t AddMethodRows(ManagedClass* klass, const MethodRow* rows, size_t count) {
  const size_t first = klass->m_Methods.size();
  for (const MethodRow* row = rows; row != rows + count; ++row) {
    ManagedMethod* m = AddMethodRecord(klass, row->m_Name, row->m_Flags, *row->m_Body);
    // An abstract method has no body to call. The missing direct call is also what makes
    // FindInterfaceImplementation pass over it.
    if (m->IsAbstract()) {
      m->m_Invoker = nullptr;
      m->m_RawInvoker = nullptr;
      m->m_DirectCall = nullptr;
    }
    // The names lie one after another, each closed by a zero byte, and an empty name ends the
    // list. For "index" and "count" the pointer moves on by 6 bytes each time. Parameters beyond
    // the end stay unnamed here and get a default in ResolveMembers.
    const char* name = row->m_ParameterNames;
    for (size_t i = 0; i < m->m_Parameters.size(); ++i) {
      ManagedParameter& parameter = m->m_Parameters[i];
      if (name && *name) {
        parameter.m_Name = name;
        name += std::strlen(name) + 1;
      }
      // Bit i of the mask belongs to parameter i, so a mask of 5 marks the first and the third.
      if (row->m_OutParameters & (1u << i)) parameter.m_Flags |= kParamAttrOut;
      if (row->m_InParameters & (1u << i)) parameter.m_Flags |= kParamAttrIn;
    }
  }
  return first;
}

// The methods of the class must have been added first, because the accessors are found among its
// pending slots.
void AddPropertyRows(ManagedClass* klass, const PropertyRow* rows, size_t count) {
  for (const PropertyRow* row = rows; row != rows + count; ++row) {
    ManagedProperty p;
    p.m_Name = row->m_Name;
    p.m_Parent = klass;
    AddDescribedProperty(klass, p, row->m_Get, row->m_Set);
  }
}

// The class of the attribute is kept as a getter and not resolved here, so describing a class does
// not build its attribute classes. The arguments are copied into the record.
void AddAttributeRecord(RuntimeVector<ManagedAttribute>& to, ManagedClassGetter getter,
                        void (*initialize)(ManagedObject*), bool constructs, const ManagedAttributeArgument* arguments,
                        size_t count) {
  ManagedAttribute& a = to.emplace_back();
  a.m_ClassGetter = getter;
  a.m_Initialize = initialize;
  a.m_InitializeConstructs = constructs && initialize;
  a.m_Arguments.assign(arguments, arguments + count);
}

// Names are assigned by position. Surplus names are ignored, and parameters without one keep what
// they had.
void NameMethodParameters(ManagedMethod* method, std::initializer_list<const char*> names) {
  size_t i = 0;
  for (const char* n : names)
    if (i < method->m_Parameters.size()) method->m_Parameters[i++].m_Name = n;
}

// Replaces the flags of each parameter, unlike AddMethodRows, which adds to them.
void FlagMethodParameters(ManagedMethod* method, std::initializer_list<uint16_t> flags) {
  size_t i = 0;
  for (uint16_t f : flags)
    if (i < method->m_Parameters.size()) method->m_Parameters[i++].m_Flags = f;
}

// Fields are stored by value and move when the vector grows, so an index is returned instead of a
// pointer. The type stays a reference until ResolveMembers.
size_t AddFieldRecord(ManagedClass* klass, const char* name, ManagedTypeRef type, uint16_t flags, int32_t offset,
                      void* staticAddress, int64_t literalValue) {
  ManagedField f;
  f.m_Name = name;
  f.m_Parent = klass;
  f.m_TypeRef = type;
  f.m_Flags = flags;
  f.m_Offset = offset;
  f.m_StaticAddress = staticAddress;
  f.m_LiteralValue = literalValue;
  klass->m_Fields.push_back(f);
  return klass->m_Fields.size() - 1;
}

// The value size excludes the object header: a struct of 12 bytes has element size 12, and its
// boxed form takes the header plus 12. The underlying class of an enum is kept as a getter, which
// LayOut calls.
void FinishDescription(ManagedClass* klass, bool valueType, uint32_t valueSize, bool isEnum,
                       ManagedClassGetter enumUnderlying) {
  if (valueType) {
    klass->m_IsValueType = true;
    klass->m_ElementSize = valueSize;
    klass->m_InstanceSize = static_cast<uint32_t>(kManagedObjectHeaderSize + valueSize);
    klass->m_Flags |= kTypeAttrSealed;
  }
  if (isEnum) {
    klass->m_IsEnum = true;
    klass->m_HasReferences = false;
    klass->m_ElementClassGetter = enumUnderlying;
    klass->m_Flags |= kTypeAttrSerializable;
  }
}

void AddDescribedProperty(ManagedClass* klass, const ManagedProperty& property, std::atomic<const ManagedMethod*>* get,
                          std::atomic<const ManagedMethod*>* set) {
  ManagedProperty p = property;
  // Accessors are recognised by the address of their slot. This has to happen while the class is
  // being described, since PublishSlots empties the list. A null setter slot marks a property
  // without a setter.
  for (auto& entry : klass->m_PendingSlots) {
    if (entry.first == get) p.m_Get = entry.second;
    if (set && entry.first == set) p.m_Set = entry.second;
  }
  klass->m_Properties.push_back(p);
}

void AddDescribedProperties(ManagedClass* klass, const RuntimeVector<PendingProperty>& properties) {
  for (const PendingProperty& p : properties) AddDescribedProperty(klass, p.m_Property, p.m_Get, p.m_Set);
}

// Null tells the caller to go on describing this record; any other result is an existing instance
// with the same arguments, which is to be used in its place. The record is entered with its
// definition just in the first case, so a discarded one leaves no trace there.
ManagedClass* BeginGenericInstance(ManagedClass* record, const char* image, const char* nameSpace, const char* name,
                                   const ManagedTypeRef* arguments, size_t count) {
  ManagedClass* definition =
      ManagedClassRegistry::GetOrCreateGenericDefinition(image, nameSpace, name, static_cast<int32_t>(count));
  if (record->m_GenericDefinition == definition) return nullptr;  // made by reflection: named already
  RuntimeVector<ManagedClass*> resolved;
  for (size_t i = 0; i < count; ++i) resolved.push_back(ResolveTypeRefClass(arguments[i], nullptr));
  if (ManagedClass* existing = ManagedClassRegistry::FindGenericInstance(definition, resolved)) return existing;
  NameInstance(record, definition, resolved);
  return nullptr;
}

ManagedClass* GenericDefinitionOf(const char* image, const char* nameSpace, const char* name, int32_t count) {
  return ManagedClassRegistry::GetOrCreateGenericDefinition(image, nameSpace, name, count);
}

// In an instance over String and Int32, index 1 gives Int32. An ordinary class has no arguments,
// so a placeholder there ends in the error.
ManagedClass* GenericArgumentInContext(int index, const ManagedClass* context) {
  if (!context || index < 0 || static_cast<size_t>(index) >= context->m_GenericArguments.size())
    FatalDescription("a type-argument placeholder used outside a generic instance", context);
  return context->m_GenericArguments[static_cast<size_t>(index)];
}

// Resolves a member type that is itself generic. Inside an instance over String, a list of the
// placeholder first becomes the argument String, and the list instance over String is then found
// or made.
ManagedClass* InstanceInContext(ManagedClass* definition, const ManagedTypeRef* arguments, size_t count,
                                const ManagedClass* context) {
  RuntimeVector<ManagedClass*> resolved;
  for (size_t i = 0; i < count; ++i) resolved.push_back(ResolveTypeRefClass(arguments[i], context));
  ManagedClass* k = ManagedClassRegistry::MakeGenericClass(definition, resolved);
  if (!k) FatalDescription("a generic instance over value types needs VELTO_REGISTER_GENERIC_INSTANCE", definition);
  return k;
}

}  // namespace managed_detail
