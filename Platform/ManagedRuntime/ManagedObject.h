#pragma once
// Memory layouts of managed objects. Managed classes are C++ structs over these layouts and
// live in the collector's heap:
//
//   object  : 16-byte header (class record, monitor word), then the fields; field offsets
//             count the header.
//   string  : header, int32 length at 16, UTF-16 code units at 20 (NUL after the last).
//   array   : header, bounds pointer at 16 (null: one-dimensional), element count at 24,
//             elements at 32.
//   boxed   : header, then the value at 16.
//   List<T> : header, its items array, then the int32 size.
//
// Engine wrappers derive from VeltoEngine::Object: instance id at 16, native pointer at 24.
// A managed struct (VeltoEngine::Vector2, VeltoEngine::Color, System::DateTime, ...) is a plain
// C++ struct with VELTO_MANAGED_CLASS_BODY and no base: its record's parent is System.ValueType,
// its fields lie as declared (the layout the engine reads by reference) and their recorded
// offsets count the header, as in the boxed form; its Equals, GetHashCode and ToString overrides
// run on the boxed value.
//
// Managed structs have no C++ constructors, destructors or virtual functions: the runtime
// zeroes new objects and never runs C++ destructors. Managed references held outside the
// collector's heap, the stacks and static data must go through GC handles.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class ManagedClass;
struct ManagedMonitor;

constexpr size_t kManagedObjectHeaderSize = 16;
constexpr size_t kManagedArrayHeaderSize = 32;
constexpr size_t kManagedStringCharsOffset = 20;

template <class T>
struct ManagedClassSlot;
template <class T>
class ManagedClassBuilder;

/// Declares the class-record accessor and the description hook inside a managed struct.
/// The description itself is written once per class with VELTO_REGISTER_CLASS (or, for
/// class templates, as the inline member DescribeManagedClass).
#define VELTO_MANAGED_CLASS_BODY(Self)             \
  using ThisManagedClass = Self;                   \
  template <class ManagedSelf = Self>              \
  static ManagedClass* StaticClass() {             \
    return ::ManagedClassSlot<ManagedSelf>::Get(); \
  }                                                \
  static void DescribeManagedClass(::ManagedClassBuilder<Self>& builder)

/// The header of every managed object: System.Object.
struct ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedObject);

  ManagedClass* m_Class;
  ManagedMonitor* m_Monitor;

  ManagedClass* GetClass() const { return m_Class; }
  /// The parameterless constructor of System.Object (does nothing).
  void Ctor() {}

  // The four virtual operations of System.Object, in slot order. Calling them on a pointer
  // runs Object's own body; dispatch through RuntimeApi::VirtualCall or the helpers in
  // RuntimeApi.h (ObjectEquals, ObjectGetHashCode, ObjectToString).
  bool Equals(ManagedObject* other);
  void Finalize();
  int32_t GetHashCode();
  struct ManagedString* ToString();
  /// The run-time type object (System.Type).
  struct ManagedTypeObject* GetType();
};
static_assert(sizeof(ManagedObject) == kManagedObjectHeaderSize);

/// System.String: immutable UTF-16 text.
struct ManagedString : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedString);

  int32_t m_Length;

  int32_t GetLength() const { return m_Length; }
  char16_t* GetChars() {
    return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + kManagedStringCharsOffset);
  }
  const char16_t* GetChars() const {
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(this) + kManagedStringCharsOffset);
  }
};

/// System.Array: the base of every array; elements start 32 bytes past the reference.
struct ManagedArray : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ManagedArray);

  void* m_Bounds;
  uintptr_t m_MaxLength;

  size_t GetLength() const { return m_MaxLength; }
  void* GetData() { return reinterpret_cast<char*>(this) + kManagedArrayHeaderSize; }
  const void* GetData() const { return reinterpret_cast<const char*>(this) + kManagedArrayHeaderSize; }
  /// Element size recorded in the array's class.
  size_t GetElementSize() const;
};
static_assert(sizeof(ManagedArray) == kManagedArrayHeaderSize);

/// Raises System.IndexOutOfRangeException ("Index was outside the bounds of the array.").
[[noreturn]] void RaiseArrayIndexOutOfRange();

/// A one-dimensional array of T, where T is a field type: a primitive, a managed struct, or a
/// pointer to a managed object (T[]). Indexing is bounds-checked like managed code.
template <class T>
struct ManagedArrayOf : ManagedArray {
  using ElementType = T;

  T* Data() { return static_cast<T*>(GetData()); }
  const T* Data() const { return static_cast<const T*>(GetData()); }
  int32_t Length() const { return static_cast<int32_t>(m_MaxLength); }
  T& operator[](size_t index) {
    if (index >= m_MaxLength) RaiseArrayIndexOutOfRange();
    return Data()[index];
  }
  const T& operator[](size_t index) const {
    if (index >= m_MaxLength) RaiseArrayIndexOutOfRange();
    return Data()[index];
  }
  T* begin() { return Data(); }
  T* end() { return Data() + m_MaxLength; }

  /// A new zeroed array of the given length (System.OverflowException for a negative one).
  static ManagedArrayOf* New(int32_t length);
};

/// Placeholder for the i-th type argument of a class template: the instantiation over
/// GenericArg<i>* serves every reference-type argument, and reflection inflates it for
/// types that no C++ code names. Shared code asks the object's class for the real argument.
template <int Index>
struct GenericArg : ManagedObject {
  static constexpr int kIndex = Index;
};

/// The storage of a managed value of type T inside a boxed object.
template <class T>
inline T* UnboxedValue(ManagedObject* boxed) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(boxed) + kManagedObjectHeaderSize);
}

/// Byte offset of a data member (the Itanium C++ ABI represents member pointers as offsets).
template <class M, class C>
ptrdiff_t ManagedMemberOffset(M C::*member) {
  static_assert(sizeof(member) == sizeof(ptrdiff_t));
  ptrdiff_t offset;
  std::memcpy(&offset, &member, sizeof offset);
  return offset;
}

template <class T>
constexpr bool kIsManagedReference =
    std::is_pointer_v<T>&& std::is_base_of_v<ManagedObject, std::remove_cv_t<std::remove_pointer_t<T>>>;
