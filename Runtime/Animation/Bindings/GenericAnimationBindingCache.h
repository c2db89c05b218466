#pragma once
// The engine-wide binding cache: turns an animated property named by path, class, script and
// attribute into a compact GenericBinding of hashes, and a GenericBinding on a transform into a
// BoundCurve that the writers use every frame (a pointer into the target with a value kind, or a
// custom IAnimationBinding). Property tables per class (and per script class) are built once
// from type trees and searched by bisection. Main thread only.

#include <cstdint>

#include "Runtime/Objects/AnimationBinding.h"

class Object;
class Transform;
class ManagedClass;

/// Number of custom binding type slots (0..25).
constexpr int32_t kAnimationCustomBindingSlots = 26;
/// Custom type of the animator's own attributes.
constexpr uint8_t kAnimatorAttributeBindingType = 8;

/// CRC-32 of the text (0 for "" and null); paths and attribute names hash with it.
uint32_t AnimationPathHash(const char* text);

struct AnimationPropertyEntry {
  uint32_t hash;
  uint32_t offset;
  int32_t bindType;
  int32_t referencedClassID;
};
static_assert(sizeof(AnimationPropertyEntry) == 16, "entries are 16 bytes");

struct AnimationPropertyTable;

class GenericAnimationBindingCache {
 public:
  GenericAnimationBindingCache();
  ~GenericAnimationBindingCache();
  GenericAnimationBindingCache(const GenericAnimationBindingCache&) = delete;
  GenericAnimationBindingCache& operator=(const GenericAnimationBindingCache&) = delete;

  /// Appends the registration and stores the binding under its custom type (out-of-range types
  /// are refused with an error).
  void RegisterIAnimationBinding(int32_t classID, int32_t customType, IAnimationBinding* binding);
  IAnimationBinding* GetCustomBinding(int32_t customType) const;

  void CreateGenericBinding(const char* path, int32_t classID, int32_t scriptInstanceID, const char* attribute,
                            bool isPPtrCurve, GenericBinding& out) const;
  /// A result code: kNotBound, kBoundBool, kBoundFloat or a referenced class id.
  int32_t BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& out);

  /// Frees the script property tables (managed classes are going away) and the other side tables.
  void ClearScriptTables();
  uint32_t GetActiveHash() const { return m_ActiveHash; }

 private:
  int32_t BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& out) const;
  int32_t BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& out);
  int32_t BindNative(const GenericBinding& binding, Transform& transform, BoundCurve& out);
  /// The table of a script class, or of a native class outside the class list's range.
  AnimationPropertyTable* SideTable(Object& target, ManagedClass* klass);

  struct Registration {
    int32_t classID;
    int32_t customType;
  };
  Registration* m_Registrations = nullptr;
  int32_t m_RegistrationCount = 0;
  int32_t m_RegistrationCapacity = 0;
  IAnimationBinding* m_CustomBindings[kAnimationCustomBindingSlots] = {};
  AnimationPropertyTable** m_ClassTables = nullptr;  // one per class id, built on first use
  AnimationPropertyTable** m_ScriptTables = nullptr;
  int32_t m_ScriptTableCount = 0;
  int32_t m_ScriptTableCapacity = 0;
  uint32_t m_ActiveHash = 0;
};

/// The cache made by the start-up table (null before start-up and after shutdown).
GenericAnimationBindingCache* GetGenericAnimationBindingCache();
/// Makes and frees the cache; the start-up table calls them, tests may too.
void CreateGenericAnimationBindingCache();
void DestroyGenericAnimationBindingCache();

/// The script behaviour on the object whose script asset has this instance id, or null.
Object* FindScriptComponent(Object& gameObject, int32_t scriptInstanceID);
