// Registrations and bodies of the core base-library classes.
//
// Sections: built-in classes; System.Object; System.Array; non-generic collection interfaces;
// System.DateTime; reflection; exceptions; delegates; domain and threads.
#include "Platform/ManagedRuntime/Corlib/System.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Platform/ManagedRuntime/Corlib/NumberFormatting.h"
#include "Platform/ManagedRuntime/Corlib/Reflection.h"
#include "Platform/ManagedRuntime/Corlib/Time.h"

// --- built-in classes ----------------------------------------------------------------------------
namespace {
// Gives the runtime its core managed types. Describers fill a ManagedClass with a type's names,
// sizes, flags, parent and members, and the bodies beside them supply behaviour for objects,
// arrays, dates, type objects, exceptions and delegates. Primitives go through this function, and
// the kind it stores later steers how ValueText prints a value and how GetHashCode hashes it.
// Calls through an interface, and the ObjectEquals family of helpers, go to VirtualCall, which
// selects the body by the object's class. DateTime functions share one packed word: ticks in the
// low 62 bits, the kind in the top two.
void DescribeBuiltin(ManagedClass* k, const char* name, ManagedTypeKind kind, uint32_t size, bool primitive) {
  k->m_Name = name;
  k->m_Namespace = "System";
  k->m_Image = ManagedClassRegistry::GetOrCreateImage("mscorlib.dll");
  k->m_IsValueType = true;
  k->m_IsPrimitive = primitive;
  // A builtin's payload is plain data with no managed pointer in it, which holds for IntPtr too:
  // it carries an address, not an object reference.
  k->m_HasReferences = false;
  k->m_ElementSize = size;
  // Two sizes are kept: the element size is the bare value, as it lies in an array, while the
  // instance size adds the object header for the boxed form. An Int32 is 4 bytes in an array and
  // the header plus 4 when boxed.
  k->m_InstanceSize = static_cast<uint32_t>(kManagedObjectHeaderSize + size);
  k->m_Flags = kTypeAttrPublic | kTypeAttrSealed | kTypeAttrSerializable | kTypeAttrBeforeFieldInit;
  k->m_ByValArg.m_Kind = kind;
}
}  // namespace

// Void takes no storage and is not primitive, so Object.ToString prints its class name rather than
// passing it to ValueText.
void ManagedClassDescriber<void>::Describe(ManagedClass* k) { DescribeBuiltin(k, "Void", kManagedTypeVoid, 0, false); }
void ManagedClassDescriber<bool>::Describe(ManagedClass* k) {
  DescribeBuiltin(k, "Boolean", kManagedTypeBoolean, 1, true);
}
void ManagedClassDescriber<char16_t>::Describe(ManagedClass* k) {
  DescribeBuiltin(k, "Char", kManagedTypeChar, 2, true);
}
void ManagedClassDescriber<int8_t>::Describe(ManagedClass* k) { DescribeBuiltin(k, "SByte", kManagedTypeI1, 1, true); }
void ManagedClassDescriber<uint8_t>::Describe(ManagedClass* k) { DescribeBuiltin(k, "Byte", kManagedTypeU1, 1, true); }
void ManagedClassDescriber<int16_t>::Describe(ManagedClass* k) { DescribeBuiltin(k, "Int16", kManagedTypeI2, 2, true); }
void ManagedClassDescriber<uint16_t>::Describe(ManagedClass* k) {
  DescribeBuiltin(k, "UInt16", kManagedTypeU2, 2, true);
}
void ManagedClassDescriber<int32_t>::Describe(ManagedClass* k) { DescribeBuiltin(k, "Int32", kManagedTypeI4, 4, true); }
void ManagedClassDescriber<uint32_t>::Describe(ManagedClass* k) {
  DescribeBuiltin(k, "UInt32", kManagedTypeU4, 4, true);
}
void ManagedClassDescriber<int64_t>::Describe(ManagedClass* k) { DescribeBuiltin(k, "Int64", kManagedTypeI8, 8, true); }
void ManagedClassDescriber<uint64_t>::Describe(ManagedClass* k) {
  DescribeBuiltin(k, "UInt64", kManagedTypeU8, 8, true);
}
void ManagedClassDescriber<float>::Describe(ManagedClass* k) { DescribeBuiltin(k, "Single", kManagedTypeR4, 4, true); }
void ManagedClassDescriber<double>::Describe(ManagedClass* k) { DescribeBuiltin(k, "Double", kManagedTypeR8, 8, true); }
// The size follows the platform's pointer width, 8 bytes on a 64-bit target. ValueText reads the
// same storage as intptr_t, so the two must stay equally wide.
void ManagedClassDescriber<void*>::Describe(ManagedClass* k) {
  DescribeBuiltin(k, "IntPtr", kManagedTypeI, sizeof(void*), true);
}

namespace {
// Built at start-up so that they can be found by name.
ManagedClassRegistrar<void> s_Void{0};
ManagedClassRegistrar<bool> s_Boolean{0};
ManagedClassRegistrar<char16_t> s_Char{0};
ManagedClassRegistrar<int8_t> s_SByte{0};
ManagedClassRegistrar<uint8_t> s_Byte{0};
ManagedClassRegistrar<int16_t> s_Int16{0};
ManagedClassRegistrar<uint16_t> s_UInt16{0};
ManagedClassRegistrar<int32_t> s_Int32{0};
ManagedClassRegistrar<uint32_t> s_UInt32{0};
ManagedClassRegistrar<int64_t> s_Int64{0};
ManagedClassRegistrar<uint64_t> s_UInt64{0};
ManagedClassRegistrar<float> s_Single{0};
ManagedClassRegistrar<double> s_Double{0};
ManagedClassRegistrar<void*> s_IntPtr{0};

// Turns the raw bytes of an unboxed value into UTF-8 text. The stored kind chooses the C++ type to
// read, so `value` must point at storage of exactly that type. A kind without a case falls back to
// the class name.
std::string ValueText(const ManagedClass* k, const void* value) {
  switch (k->m_ByValArg.m_Kind) {
    case kManagedTypeBoolean: return *static_cast<const bool*>(value) ? "True" : "False";
    case kManagedTypeChar: {
      // A char is one UTF-16 unit, so it goes through a one-unit managed string to be converted to
      // UTF-8: U+00E9 comes out as two bytes, not as a truncated one.
      const char16_t c = *static_cast<const char16_t*>(value);
      ManagedString* s = RuntimeApi::NewStringFromUTF16(&c, 1);
      return RuntimeApi::StringToUTF8(s);
    }
    case kManagedTypeI1: return NumberFormatting::FormatInteger(*static_cast<const int8_t*>(value));
    case kManagedTypeU1: return NumberFormatting::FormatInteger(*static_cast<const uint8_t*>(value));
    case kManagedTypeI2: return NumberFormatting::FormatInteger(*static_cast<const int16_t*>(value));
    case kManagedTypeU2: return NumberFormatting::FormatInteger(*static_cast<const uint16_t*>(value));
    case kManagedTypeI4: return NumberFormatting::FormatInteger(*static_cast<const int32_t*>(value));
    case kManagedTypeU4: return NumberFormatting::FormatInteger(*static_cast<const uint32_t*>(value));
    case kManagedTypeI8: return NumberFormatting::FormatInteger(*static_cast<const int64_t*>(value));
    case kManagedTypeU8: return NumberFormatting::FormatUnsigned(*static_cast<const uint64_t*>(value));
    case kManagedTypeR4: return NumberFormatting::FormatSingle(*static_cast<const float*>(value));
    case kManagedTypeR8: return NumberFormatting::FormatDouble(*static_cast<const double*>(value));
    case kManagedTypeI:
      return NumberFormatting::FormatInteger(static_cast<int64_t>(*static_cast<const intptr_t*>(value)));
    default: return RuntimeApi::GetClassFullName(k);
  }
}

// Widens an enum's storage to 64 bits, by its byte size, so that it can be compared with the
// literal values of its fields. The storage is read as signed, and a size other than 1, 2 or 8 is
// read as 32 bits.
int64_t EnumValue(const ManagedClass* k, const void* value) {
  switch (k->m_ElementSize) {
    case 1: return *static_cast<const int8_t*>(value);
    case 2: return *static_cast<const int16_t*>(value);
    case 8: return *static_cast<const int64_t*>(value);
    default: return *static_cast<const int32_t*>(value);
  }
}
}  // namespace

// --- System.Object -------------------------------------------------------------------------------
bool ManagedObject::Equals(ManagedObject* other) {
  // Reference types are equal by identity alone, so the later tests matter just for boxed values.
  // Those need the very same class, then identical bytes: a boxed Int32 1 differs from a boxed
  // Int64 1. A null `other` gives false, since `this` is an object.
  if (this == other) return true;
  if (!other || other->m_Class != m_Class || !m_Class->m_IsValueType) return false;
  return std::memcmp(UnboxedValue<char>(this), UnboxedValue<char>(other), m_Class->m_ElementSize) == 0;
}

void ManagedObject::Finalize() {}

int32_t ManagedObject::GetHashCode() {
  // Hashes a value type by its content and a reference type by its address. This has to match
  // Equals: two boxes with the same class and bytes must give the same hash, or hashed collections
  // would lose entries.
  if (m_Class->m_IsValueType) {
    const char* v = UnboxedValue<char>(this);
    switch (m_Class->m_ByValArg.m_Kind) {
      case kManagedTypeR4: return RuntimeApi::FloatHash(*reinterpret_cast<const float*>(v));
      case kManagedTypeR8: return RuntimeApi::DoubleHash(*reinterpret_cast<const double*>(v));
      default: {
        uint32_t h = 2166136261u;
        // Mixes the payload byte by byte, xor first and then multiply, with unsigned arithmetic so
        // that overflow wraps. The loop covers the whole element size, the same range that Equals
        // compares.
        for (uint32_t i = 0; i < m_Class->m_ElementSize; ++i) h = (h ^ static_cast<uint8_t>(v[i])) * 16777619u;
        if (m_Class->m_ElementSize <= 4) {
          // Values of up to four bytes are their own hash. The zeroed integer supplies the bytes a
          // narrower type lacks, so on a little-endian target an Int32 -5 hashes to -5 and a
          // Boolean true to 1.
          int32_t small = 0;
          std::memcpy(&small, v, m_Class->m_ElementSize);
          return small;
        }
        return static_cast<int32_t>(h);
      }
    }
  }
  // The hash of a reference object comes from its address, so it is stable just as long as the
  // object stays where it is. The shift drops low bits that alignment tends to make equal, and the
  // multiplication spreads the rest.
  const uint64_t address = reinterpret_cast<uintptr_t>(this);
  return static_cast<int32_t>((address >> 4) * 2654435761u);
}

ManagedString* ManagedObject::ToString() {
  // Enums are handled first because they print as a name, not a number. A type that is neither
  // enum nor primitive, such as a plain class or struct without its own ToString, prints its full
  // class name.
  if (m_Class->m_IsEnum) {
    const int64_t v = EnumValue(m_Class, UnboxedValue<char>(this));
    // The first literal field with the value wins, so of two names for one value the earlier field
    // is printed. A value without a name prints as a number: with literals 1 and 2 defined, a
    // combined 3 gives "3".
    for (const ManagedField& f : m_Class->m_Fields)
      if ((f.m_Flags & kFieldAttrLiteral) && f.m_LiteralValue == v) return RuntimeApi::NewString(f.m_Name);
    return MakeManagedString(NumberFormatting::FormatInteger(v));
  }
  if (m_Class->m_IsPrimitive) return MakeManagedString(ValueText(m_Class, UnboxedValue<char>(this)));
  return MakeManagedString(RuntimeApi::GetClassFullName(m_Class));
}

ManagedTypeObject* ManagedObject::GetType() { return RuntimeApi::GetTypeObject(m_Class); }

// Calls the Equals override of `a`'s class, where calling ManagedObject::Equals directly would run
// the base body. The receiver must not be null, which raises as in managed code; a null `b` is
// passed on for the override to judge.
bool ObjectEquals(ManagedObject* a, ManagedObject* b) {
  if (!a) RuntimeApi::RaiseNullReferenceException();
  return RuntimeApi::VirtualCall<&ManagedObject::Equals>(a, b);
}
int32_t ObjectGetHashCode(ManagedObject* object) {
  if (!object) RuntimeApi::RaiseNullReferenceException();
  return RuntimeApi::VirtualCall<&ManagedObject::GetHashCode>(object);
}
ManagedString* ObjectToString(ManagedObject* object) {
  if (!object) RuntimeApi::RaiseNullReferenceException();
  return RuntimeApi::VirtualCall<&ManagedObject::ToString>(object);
}
// The null-tolerant form, as in the static Object.Equals: two nulls are equal and one null is
// unequal to an object. Both checks come before ObjectEquals, which would raise on a null `a`.
bool ObjectStaticEquals(ManagedObject* a, ManagedObject* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return ObjectEquals(a, b);
}

// Virtual members registered here are the ones derived classes replace with VELTO_OVERRIDE, as
// Type, Delegate and Exception do further down. GetType is a plain method, so its result cannot be
// changed by a derived class that way.
VELTO_REGISTER_CLASS(ManagedObject, "mscorlib.dll", "System", "Object") {
  builder.Serializable();
  VELTO_CONSTRUCTOR(Ctor);
  VELTO_VIRTUAL(Equals);
  VELTO_VIRTUAL(Finalize).Protected();
  VELTO_VIRTUAL(GetHashCode);
  VELTO_VIRTUAL(ToString);
  VELTO_METHOD(GetType);
}

VELTO_REGISTER_CLASS(System::ValueType, "mscorlib.dll", "System", "ValueType") { builder.Abstract().Serializable(); }
VELTO_REGISTER_CLASS(System::Enum, "mscorlib.dll", "System", "Enum") {
  builder.Parent<System::ValueType>().Abstract().Serializable();
}
VELTO_REGISTER_CLASS(System::Attribute, "mscorlib.dll", "System", "Attribute") {
  builder.Abstract().Serializable();
  VELTO_CONSTRUCTOR(Ctor);
}
VELTO_REGISTER_CLASS(System::EventArgs, "mscorlib.dll", "System", "EventArgs") {
  builder.Serializable();
  VELTO_CONSTRUCTOR(Ctor);
}

// The C++ body of an interface method holds no behaviour: it forwards to the implementation that
// the object's class has registered. A caller can therefore hold any implementing object as an
// IDisposable pointer and call Dispose on it. The other interfaces here follow the same pattern.
void System::IDisposable::Dispose() { RuntimeApi::VirtualCall<&IDisposable::Dispose>(this); }
VELTO_REGISTER_CLASS(System::IDisposable, "mscorlib.dll", "System", "IDisposable") {
  builder.Interface();
  VELTO_ABSTRACT(Dispose);
}

// --- System.Array --------------------------------------------------------------------------------
namespace {
// Reads one element as an object, for callers that don't know the element type. A reference
// element is returned as stored, null included, while a value element is boxed.
ManagedObject* ArrayElementBoxed(ManagedArray* array, size_t index) {
  if (index >= array->GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
  const ManagedClass* e = array->m_Class->m_ElementClass;
  // The byte offset is index times the array's element size, so element 3 of an Int32 array starts
  // 12 bytes into the data. The bounds check above must come first, as nothing below tests the
  // address.
  char* at = static_cast<char*>(array->GetData()) + index * array->m_Class->m_ElementSize;
  if (!e->m_IsValueType) return *reinterpret_cast<ManagedObject**>(at);
  return RuntimeApi::Box(const_cast<ManagedClass*>(e), at);
}

// Holds the bodies of System.Array's managed members. It derives from ManagedArray purely to reach
// its members: the objects these methods run on are created as arrays, never as this type, so it
// must gain no fields or C++ virtual functions of its own.
struct ArrayMethods : ManagedArray {
  int32_t get_Length() { return static_cast<int32_t>(m_MaxLength); }
  int32_t get_Rank() { return 1; }
  int32_t get_Count() { return static_cast<int32_t>(m_MaxLength); }
  System::Collections::IEnumerator* GetEnumerator() {
    auto* e = RuntimeApi::New<System::ArrayEnumerator>();
    e->m_Array = this;
    // The enumerator starts in front of the first element, so MoveNext has to be called before
    // Current can be read.
    e->m_Index = -1;
    // The cast is a change of pointer type, not of object. It works because interface calls are
    // dispatched through the managed class, which registers ArrayEnumerator as implementing
    // IEnumerator.
    return reinterpret_cast<System::Collections::IEnumerator*>(e);
  }
  ManagedObject* GetValue(int32_t index) {
    if (index < 0) RuntimeApi::RaiseIndexOutOfRangeException();
    return ArrayElementBoxed(this, static_cast<size_t>(index));
  }
  ManagedObject* ListGetItem(int32_t index) { return GetValue(index); }
  // Stores an object into an element after checking index and type. For a String array, null is
  // accepted and an object that is not a String raises InvalidCastException. For an Int32 array,
  // null raises NullReferenceException and a boxed Int16 raises InvalidCastException, because
  // value types must match exactly and are not widened.
  void ListSetItem(int32_t index, ManagedObject* value) {
    if (index < 0 || static_cast<size_t>(index) >= GetLength()) RuntimeApi::RaiseIndexOutOfRangeException();
    const ManagedClass* e = m_Class->m_ElementClass;
    char* at = static_cast<char*>(GetData()) + static_cast<size_t>(index) * m_Class->m_ElementSize;
    if (!e->m_IsValueType) {
      if (value && !RuntimeApi::IsInstance(value, e)) RuntimeApi::RaiseInvalidCastException();
      *reinterpret_cast<ManagedObject**>(at) = value;
    } else {
      if (!value) RuntimeApi::RaiseNullReferenceException();
      if (value->m_Class != e) RuntimeApi::RaiseInvalidCastException();
      // Copies the payload out of the box, without its object header, so the array doesn't keep a
      // link to the box and later changes to one don't show in the other.
      std::memcpy(at, UnboxedValue<char>(value), e->m_ElementSize);
    }
  }
  // An array cannot grow, so the IList member exists just to refuse. No value is returned because
  // the raise doesn't come back.
  int32_t ListAdd(ManagedObject*) { RuntimeApi::RaiseNotSupportedException("Collection was of a fixed size."); }
};
}  // namespace

VELTO_REGISTER_CLASS(ManagedArray, "mscorlib.dll", "System", "Array") {
  builder.Abstract().Serializable().OpaqueLayout();  // bounds and length, then the elements
  builder.Implements<System::Collections::IEnumerable>();
  builder.Implements<System::Collections::ICollection>();
  builder.Implements<System::Collections::IList>();
  builder.Method<&ArrayMethods::get_Length>("get_Length");
  builder.Method<&ArrayMethods::get_Rank>("get_Rank");
  builder.Method<&ArrayMethods::GetValue>("GetValue");
  builder.Method<&ArrayMethods::GetEnumerator>("GetEnumerator");
  // Members that serve an interface are registered under the interface's full name and as private,
  // the way C# names explicit implementations. Type lookups for public members thus see Length and
  // GetValue, while a call through ICollection or IList still finds its target.
  builder.Method<&ArrayMethods::get_Count>("System.Collections.ICollection.get_Count").Private();
  builder.Method<&ArrayMethods::ListGetItem>("System.Collections.IList.get_Item").Private();
  builder.Method<&ArrayMethods::ListSetItem>("System.Collections.IList.set_Item").Private();
  builder.Method<&ArrayMethods::ListAdd>("System.Collections.IList.Add").Private();
}

bool System::ArrayEnumerator::MoveNext() {
  // The index stops at the length instead of growing with each call, so calls after the end keep
  // returning false. For two elements it runs -1, 0, 1, 2 and then stays at 2; for an empty array
  // the first call moves to 0 and returns false.
  if (m_Index < static_cast<int32_t>(m_Array->GetLength())) ++m_Index;
  return m_Index < static_cast<int32_t>(m_Array->GetLength());
}
ManagedObject* System::ArrayEnumerator::get_Current() {
  // Both ends are invalid positions: -1 before the first MoveNext and the length after the last.
  // Testing here turns them into InvalidOperationException, where ArrayElementBoxed would report
  // an index error.
  if (m_Index < 0 || m_Index >= static_cast<int32_t>(m_Array->GetLength()))
    RuntimeApi::RaiseInvalidOperationException("Enumeration has either not started or has already finished.");
  return ArrayElementBoxed(m_Array, static_cast<size_t>(m_Index));
}
VELTO_REGISTER_CLASS(System::ArrayEnumerator, "mscorlib.dll", "System", "ArrayEnumerator") {
  // Described as a private type nested in System.Array, so managed code meets it through the
  // IEnumerator interface and not by its own name.
  builder.DeclaringType<ManagedArray>().Flags(kTypeAttrNestedPrivate | kTypeAttrSealed);
  builder.Implements<System::Collections::IEnumerator>();
  VELTO_FIELD(m_Array).Private();
  VELTO_FIELD(m_Index).Private();
  VELTO_METHOD(MoveNext);
  VELTO_METHOD(get_Current);
  VELTO_METHOD(Reset);
}

// --- non-generic collection interfaces -----------------------------------------------------------
namespace System::Collections {
// These bodies make the collection interfaces callable from C++. The member named in the template
// argument identifies the slot, and `this` may be an object of any class that implements the
// interface, such as an array or its enumerator.
bool IEnumerator::MoveNext() { return RuntimeApi::VirtualCall<&IEnumerator::MoveNext>(this); }
ManagedObject* IEnumerator::get_Current() { return RuntimeApi::VirtualCall<&IEnumerator::get_Current>(this); }
void IEnumerator::Reset() { RuntimeApi::VirtualCall<&IEnumerator::Reset>(this); }
IEnumerator* IEnumerable::GetEnumerator() { return RuntimeApi::VirtualCall<&IEnumerable::GetEnumerator>(this); }
int32_t ICollection::get_Count() { return RuntimeApi::VirtualCall<&ICollection::get_Count>(this); }
ManagedObject* IList::get_Item(int32_t index) { return RuntimeApi::VirtualCall<&IList::get_Item>(this, index); }
void IList::set_Item(int32_t index, ManagedObject* value) {
  RuntimeApi::VirtualCall<&IList::set_Item>(this, index, value);
}
int32_t IList::Add(ManagedObject* value) { return RuntimeApi::VirtualCall<&IList::Add>(this, value); }
ManagedObject* IDictionary::get_Item(ManagedObject* key) {
  return RuntimeApi::VirtualCall<&IDictionary::get_Item>(this, key);
}
void IDictionary::set_Item(ManagedObject* key, ManagedObject* value) {
  RuntimeApi::VirtualCall<&IDictionary::set_Item>(this, key, value);
}
bool IDictionary::Contains(ManagedObject* key) { return RuntimeApi::VirtualCall<&IDictionary::Contains>(this, key); }
}  // namespace System::Collections

VELTO_REGISTER_CLASS(System::Collections::IEnumerator, "mscorlib.dll", "System.Collections", "IEnumerator") {
  builder.Interface();
  VELTO_ABSTRACT(MoveNext);
  VELTO_ABSTRACT(get_Current);
  VELTO_ABSTRACT(Reset);
  // The property adds no code of its own: it makes the registered getter reachable as "Current"
  // for property lookups.
  builder.Property<&ThisManagedClass::get_Current>("Current");
}
VELTO_REGISTER_CLASS(System::Collections::IEnumerable, "mscorlib.dll", "System.Collections", "IEnumerable") {
  builder.Interface();
  VELTO_ABSTRACT(GetEnumerator);
}
VELTO_REGISTER_CLASS(System::Collections::ICollection, "mscorlib.dll", "System.Collections", "ICollection") {
  builder.Interface().Implements<System::Collections::IEnumerable>();
  VELTO_ABSTRACT(get_Count);
}
VELTO_REGISTER_CLASS(System::Collections::IList, "mscorlib.dll", "System.Collections", "IList") {
  // The interfaces form a chain, IList to ICollection to IEnumerable, so the Array class above has
  // to supply the members of the three together.
  builder.Interface().Implements<System::Collections::ICollection>();
  VELTO_ABSTRACT(get_Item);
  VELTO_ABSTRACT(set_Item);
  VELTO_ABSTRACT(Add);
}
VELTO_REGISTER_CLASS(System::Collections::IDictionary, "mscorlib.dll", "System.Collections", "IDictionary") {
  builder.Interface().Implements<System::Collections::ICollection>();
  VELTO_ABSTRACT(get_Item);
  VELTO_ABSTRACT(set_Item);
  VELTO_ABSTRACT(Contains);
}

// --- System.DateTime -----------------------------------------------------------------------------
namespace {
// Ticks between 0001-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
// The present moment in ticks of 100 nanoseconds counted from year 1. The system clock counts from
// 1970, so the epoch offset is added: one second is 1000000000 nanoseconds, or 10000000 ticks. The
// division drops what is left below one tick.
int64_t NowUtcTicks() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}
}  // namespace

System::DateTime System::DateTime::get_UtcNow() {
  // The kind sits in the top two bits, where 1 means UTC and 2 means local time. The or operation
  // relies on those bits being clear in the tick count, which holds for dates in the supported
  // range.
  return DateTime{static_cast<uint64_t>(NowUtcTicks()) | (1ull << 62)};
}
System::DateTime System::DateTime::get_Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is the zone's distance east of UTC in seconds, daylight saving included. An offset
  // of 7200 becomes 72000000000 ticks, and adding it to the UTC ticks gives the wall clock time.
  // localtime_r fills the caller's own buffer, so threads don't overwrite each other's result.
  const int64_t offsetTicks = static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
  return DateTime{static_cast<uint64_t>(NowUtcTicks() + offsetTicks) | (2ull << 62)};
}
// Converts a Unix timestamp to local wall clock time. The offset is looked up for that very
// moment, not for now, so a summer timestamp gets summer time even when converted in winter. With
// an offset of 3600, second 0 becomes 01:00 on 1970-01-01.
System::DateTime System::DateTime::FromUnixSecondsLocal(int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  const int64_t ticks = kUnixEpochTicks + (seconds + int64_t(local.tm_gmtoff)) * 10000000LL;
  return DateTime{static_cast<uint64_t>(ticks) | (2ull << 62)};
}
System::DateTime System::DateTime::get_Date() const {
  const int64_t ticks = get_Ticks();
  // Cuts the time of day by removing the remainder of a day, which is 864000000000 ticks. For
  // 900000000000 ticks, one day and one hour, the remainder is 36000000000 and the result
  // 864000000000. The kind bits are copied over, so a local date stays local.
  return DateTime{static_cast<uint64_t>(ticks - ticks % (86400LL * 10000000LL)) | (dateData & ~0x3FFFFFFFFFFFFFFFull)};
}
System::DateTime System::DateTime::FromBinary(int64_t data) {
  const uint64_t bits = static_cast<uint64_t>(data);
  // The low 62 bits can hold more than the largest valid date, so the tick count is capped;
  // without this, stored data could produce a date beyond the calendar's end. The top two bits
  // pass through unchanged.
  const int64_t ticks = std::min<int64_t>(int64_t(bits & 0x3FFFFFFFFFFFFFFFull), kMaxDateTimeTicks);
  return DateTime{static_cast<uint64_t>(ticks) | (bits & ~0x3FFFFFFFFFFFFFFFull)};
}
// Writes the date in the form that TryParseFixedText reads. Fractions of a second and the kind are
// left out, so a round trip yields the same second with an unspecified kind. The 19 characters and
// the terminator fit the buffer.
ManagedString* System::DateTime::ToFixedText() const {
  const CivilDateTime c = CivilFromTicks(get_Ticks());
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return RuntimeApi::NewString(text);
}
// Accepts text in one exact shape and reports failure by returning false instead of raising.
// `result` is written just before success, so the caller's value survives a failed parse.
bool System::DateTime::TryParseFixedText(ManagedString* text, DateTime& result) {
  if (!text) return false;
  const std::string utf8 = RuntimeApi::StringToUTF8(text);
  // Exactly "yyyy-MM-dd HH:mm:ss": digits where the format has them, its separators between.
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  // The length test has to come before the loop, since it keeps the index inside kShape. A
  // single-digit month or a trailing blank already fails here.
  if (utf8.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < utf8.size(); ++i)
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(utf8[i])) : utf8[i] != kShape[i]) return false;
  // Reads decimal digits at a fixed position, so "2024" builds up as 2, 20, 202, 2024. It does no
  // checking itself and depends on the shape test having proved that digits stand there.
  auto number = [&utf8](size_t at, size_t digits) {
    int32_t value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + (utf8[i] - '0');
    return value;
  };
  const CivilDateTime civil{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2), 0};
  int64_t ticks = 0;
  // The shape alone would let month 13 through, so the conversion to ticks has the last word on
  // whether the fields form a date.
  if (!TicksFromCivil(civil, ticks)) return false;
  result = DateTime{static_cast<uint64_t>(ticks)};
  return true;
}
// A minute is 600000000 ticks, so 1.5 minutes gives 900000000. The conversion to an integer drops
// a fraction of a tick, rounding towards zero.
System::TimeSpan System::TimeSpan::FromMinutes(double minutes) { return TimeSpan{int64_t(minutes * 6e8)}; }
System::DateTime System::DateTime::ToUniversalTime() const {
  // The kind decides the conversion: UTC values are returned as they are, and local ones have the
  // zone offset subtracted.
  if (get_Kind() == 1) return *this;
  if (get_Kind() == 2) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const int64_t offsetTicks = static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
    return DateTime{static_cast<uint64_t>(get_Ticks() - offsetTicks) | (1ull << 62)};
  }
  // A value of unspecified kind keeps its ticks and is merely marked as UTC.
  return DateTime{static_cast<uint64_t>(get_Ticks()) | (1ull << 62)};
}
// The text helpers and FromUnixSecondsLocal are not in this list, so they serve C++ callers and
// are not offered to managed lookups.
VELTO_REGISTER_CLASS(System::DateTime, "mscorlib.dll", "System", "DateTime") {
  builder.Serializable();
  VELTO_FIELD(dateData).Private();
  VELTO_METHOD(get_Ticks);
  VELTO_METHOD(get_Kind);
  VELTO_METHOD(get_UtcNow);
  VELTO_METHOD(get_Now);
  VELTO_METHOD(ToUniversalTime);
  VELTO_METHOD(get_Date);
  VELTO_METHOD(ToBinary);
  VELTO_METHOD(FromBinary);
  VELTO_METHOD(Subtract);
  builder.Property<&ThisManagedClass::get_Ticks>("Ticks");
  builder.Property<&ThisManagedClass::get_Date>("Date");
}

VELTO_REGISTER_CLASS(System::TimeSpan, "mscorlib.dll", "System", "TimeSpan") {
  builder.Serializable();
  VELTO_FIELD(_ticks).Private();
  VELTO_METHOD(get_Ticks);
  VELTO_METHOD(get_TotalSeconds);
  VELTO_METHOD(get_TotalMinutes);
  VELTO_METHOD(FromMinutes);
  builder.Property<&ThisManagedClass::get_Ticks>("Ticks");
  builder.Property<&ThisManagedClass::get_TotalMinutes>("TotalMinutes");
}

// --- reflection ----------------------------------------------------------------------------------
ManagedString* ManagedTypeObject::get_Name() { return RuntimeApi::NewString(m_Klass->m_Name); }
ManagedString* ManagedTypeObject::get_FullName() { return MakeManagedString(RuntimeApi::GetClassFullName(m_Klass)); }
ManagedString* ManagedTypeObject::get_Namespace() { return RuntimeApi::NewString(m_Klass->m_Namespace); }
ManagedTypeObject* ManagedTypeObject::get_BaseType() { return RuntimeApi::GetTypeObject(m_Klass->m_Parent); }
bool ManagedTypeObject::get_IsValueType() { return m_Klass->m_IsValueType; }
bool ManagedTypeObject::get_IsPrimitive() { return m_Klass->m_IsPrimitive; }
bool ManagedTypeObject::get_IsEnum() { return m_Klass->m_IsEnum; }
// The receiver is the target type: the answer is true when a value of type `other` can be held in
// a variable of this type. A null type gives false rather than raising.
bool ManagedTypeObject::IsAssignableFrom(ManagedTypeObject* other) {
  return other && RuntimeApi::IsAssignableFrom(m_Klass, other->m_Klass);
}
bool ManagedTypeObject::IsInstanceOfType(ManagedObject* object) {
  // IsInstance returns the object itself or null, so comparing with null turns the cast's outcome
  // into a yes or no.
  return RuntimeApi::IsInstance(object, m_Klass) != nullptr;
}
bool ManagedTypeObject::IsSubclassOf(ManagedTypeObject* other) {
  // A type doesn't count as its own subclass, so equal classes are ruled out before the hierarchy
  // is searched.
  return other && other->m_Klass != m_Klass && RuntimeApi::IsSubclassOf(m_Klass, other->m_Klass, false);
}
ManagedString* ManagedTypeObject::ToString() { return get_FullName(); }

VELTO_REGISTER_CLASS(ManagedTypeObject, "mscorlib.dll", "System", "Type") {
  builder.Serializable();
  VELTO_FIELD(m_Klass).Private();
  VELTO_METHOD(get_Name);
  VELTO_METHOD(get_FullName);
  VELTO_METHOD(get_Namespace);
  VELTO_METHOD(get_BaseType);
  VELTO_METHOD(get_IsValueType);
  VELTO_METHOD(get_IsPrimitive);
  VELTO_METHOD(get_IsEnum);
  VELTO_METHOD(IsAssignableFrom);
  VELTO_METHOD(IsInstanceOfType);
  VELTO_METHOD(IsSubclassOf);
  VELTO_OVERRIDE(ToString);
  VELTO_METHOD(GetField);
  VELTO_METHOD(GetFields);
  VELTO_METHOD(GetProperty);
  VELTO_METHOD(GetProperties);
}

ManagedString* ManagedMethodInfo::get_Name() { return RuntimeApi::NewString(m_Method->m_Name); }
ManagedTypeObject* ManagedMethodInfo::get_DeclaringType() { return RuntimeApi::GetTypeObject(m_Method->m_Class); }
bool ManagedMethodInfo::get_IsStatic() { return m_Method->IsStatic(); }
// Calls a method with boxed arguments. The boxes are checked and reduced to an array of raw
// pointers, the form RuntimeInvoke takes, and the result or the exception is handed back to the
// caller.
ManagedObject* ManagedMethodInfo::Invoke(ManagedObject* target, ManagedArrayOf<ManagedObject*>* arguments) {
  const size_t count = m_Method->m_Parameters.size();
  // A null array counts as no arguments. This also protects the loop below: with a null array,
  // either the method has no parameters and the loop never runs, or the counts differ and this
  // raises.
  if ((arguments ? arguments->GetLength() : 0) != count)
    RuntimeApi::RaiseArgumentException(nullptr, "Parameter count mismatch.");
  // The pointer array on the stack has 16 places, so this limit and the array size must be changed
  // together.
  if (count > 16) RuntimeApi::RaiseNotSupportedException("Too many parameters for a reflection call.");
  void* pointers[16];
  for (size_t i = 0; i < count; ++i) {
    ManagedObject* a = arguments->Data()[i];
    const ManagedType* t = m_Method->m_Parameters[i].m_Type;
    // A parameter passed by value needs a box of exactly its own type. A boxed Int16 for an Int32
    // parameter raises ArgumentException, and so does null.
    if (t->m_Class->m_IsValueType && !t->m_ByRef) {
      if (!a || a->m_Class != t->m_Class)
        RuntimeApi::RaiseArgumentException(nullptr, "Object type cannot be converted to target type.");
      // This points into the box rather than copying the value, so the boxes must stay alive until
      // the call has returned.
      pointers[i] = RuntimeApi::Unbox(a);
    } else {
      pointers[i] = a;
    }
  }
  // The called method's exception is collected here and raised again once RuntimeInvoke has
  // returned. It is passed on as it was, without a wrapping exception, so callers catch the
  // original type.
  ManagedObject* exception = nullptr;
  ManagedObject* result = RuntimeInvoke(m_Method, target, pointers, &exception);
  if (exception) RuntimeApi::RaiseException(exception);
  return result;
}
ManagedString* ManagedMethodInfo::ToString() { return MakeManagedString(RuntimeApi::GetMethodFullName(m_Method)); }

VELTO_REGISTER_CLASS(ManagedMethodInfo, "mscorlib.dll", "System.Reflection", "MethodInfo") {
  builder.Serializable();
  VELTO_FIELD(m_Method).Private();
  VELTO_METHOD(get_Name);
  VELTO_METHOD(get_DeclaringType);
  VELTO_METHOD(get_IsStatic);
  VELTO_METHOD(Invoke);
  VELTO_OVERRIDE(ToString);
  VELTO_METHOD(GetParameters);
}

// --- exceptions ----------------------------------------------------------------------------------
ManagedString* System::Exception::get_Message() {
  // Without a message the text is built from the object's actual class, so a derived exception
  // names itself and not Exception. The built text is not stored, and each call makes it anew.
  if (_message) return _message;
  return MakeManagedString("Exception of type '" + RuntimeApi::GetClassFullName(m_Class) + "' was thrown.");
}
ManagedString* System::Exception::get_StackTrace() { return _stackTraceString; }
// Builds "Type: message ---> inner", with the stack trace on a new line, leaving out the parts
// that are empty. The inner exception is printed through its own ToString, so a chain of causes
// unrolls by recursion.
ManagedString* System::Exception::ToString() {
  std::string text = RuntimeApi::GetClassFullName(m_Class);
  // Going through GetExceptionMessage picks the most derived message, so an ArgumentException
  // shows its parameter name here too.
  const std::string message = RuntimeApi::StringToUTF8(GetExceptionMessage(this));
  if (!message.empty()) text += ": " + message;
  if (_innerException) text += " ---> " + RuntimeApi::StringToUTF8(ObjectToString(_innerException));
  if (_stackTraceString && _stackTraceString->m_Length) text += "\n" + RuntimeApi::StringToUTF8(_stackTraceString);
  return MakeManagedString(text);
}
ManagedString* System::ArgumentException::get_Message() {
  // The qualified call runs the base body directly; a virtual call would come back to this method
  // without end. With message "Bad value." and parameter "count" the text becomes "Bad value.", a
  // line break and "Parameter name: count".
  ManagedString* base = Exception::get_Message();
  if (!_paramName || _paramName->m_Length == 0) return base;
  return MakeManagedString(RuntimeApi::StringToUTF8(base) +
                           "\nParameter name: " + RuntimeApi::StringToUTF8(_paramName));
}
// Takes any object, since a caught object may be known just as a ManagedObject. Null, or an object
// that isn't an Exception, gives null. The class check must come before the virtual call, because
// get_Message exists just for exceptions.
ManagedString* System::GetExceptionMessage(ManagedObject* exception) {
  if (!exception) return nullptr;
  if (!RuntimeApi::IsSubclassOf(exception->m_Class, ClassOf<Exception>(), false)) return nullptr;
  return RuntimeApi::VirtualCall<&Exception::get_Message>(exception);
}

VELTO_REGISTER_CLASS(System::Exception, "mscorlib.dll", "System", "Exception") {
  builder.Serializable();
  VELTO_FIELD(_message).Private();
  VELTO_FIELD(_innerException).Private();
  VELTO_FIELD(_stackTraceString).Private();
  VELTO_FIELD(_source).Private();
  VELTO_FIELD(_HResult).Private();
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void());
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(ManagedString*));
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(ManagedString*, System::Exception*));
  VELTO_VIRTUAL(get_Message);
  VELTO_VIRTUAL(get_StackTrace);
  VELTO_METHOD(get_InnerException);
  VELTO_OVERRIDE(ToString);
  builder.Property<&ThisManagedClass::get_Message>("Message");
  builder.Property<&ThisManagedClass::get_StackTrace>("StackTrace");
}

// Registers an exception that adds nothing to its base but its type: a parent, a constructor
// without arguments and one taking a message. A class with fields or overrides of its own, such as
// ArgumentException, needs a full registration block instead.
#define VELTO_REGISTER_SIMPLE_EXCEPTION(Type, Namespace, Name, Base)           \
  VELTO_REGISTER_CLASS(Type, "mscorlib.dll", Namespace, Name) {                \
    builder.Parent<Base>().Serializable();                                     \
    builder.Constructor<ManagedOverload<void()>(&Type::Ctor)>();               \
    builder.Constructor<ManagedOverload<void(ManagedString*)>(&Type::Ctor)>(); \
  }

// The last argument builds the managed hierarchy that catch clauses are matched against.
// OverflowException, for example, leads through ArithmeticException and SystemException to
// Exception, so a handler for any of these types receives it. Changing a base here changes which
// handlers apply.
VELTO_REGISTER_SIMPLE_EXCEPTION(System::SystemException, "System", "SystemException", System::Exception)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::NullReferenceException, "System", "NullReferenceException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::IndexOutOfRangeException, "System", "IndexOutOfRangeException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::InvalidCastException, "System", "InvalidCastException", System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::InvalidOperationException, "System", "InvalidOperationException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::ObjectDisposedException, "System", "ObjectDisposedException",
                                System::InvalidOperationException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::NotSupportedException, "System", "NotSupportedException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::NotImplementedException, "System", "NotImplementedException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::ArithmeticException, "System", "ArithmeticException", System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::OverflowException, "System", "OverflowException", System::ArithmeticException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::DivideByZeroException, "System", "DivideByZeroException",
                                System::ArithmeticException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::FormatException, "System", "FormatException", System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::UriFormatException, "System", "UriFormatException", System::FormatException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::MemberAccessException, "System", "MemberAccessException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::MissingMemberException, "System", "MissingMemberException",
                                System::MemberAccessException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::MissingMethodException, "System", "MissingMethodException",
                                System::MissingMemberException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::ExecutionEngineException, "System", "ExecutionEngineException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::TypeInitializationException, "System", "TypeInitializationException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::OutOfMemoryException, "System", "OutOfMemoryException", System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::ArrayTypeMismatchException, "System", "ArrayTypeMismatchException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::Collections::Generic::KeyNotFoundException, "System.Collections.Generic",
                                "KeyNotFoundException", System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::Security::SecurityException, "System.Security", "SecurityException",
                                System::SystemException)
VELTO_REGISTER_SIMPLE_EXCEPTION(System::Runtime::Serialization::SerializationException, "System.Runtime.Serialization",
                                "SerializationException", System::SystemException)

VELTO_REGISTER_CLASS(System::ArgumentException, "mscorlib.dll", "System", "ArgumentException") {
  builder.Parent<System::SystemException>().Serializable();
  VELTO_FIELD(_paramName).Private();
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void());
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(ManagedString*));
  // The signature tells the overloads apart: this one takes two strings, the others one or none.
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(ManagedString*, ManagedString*));
  VELTO_METHOD(get_ParamName);
  VELTO_OVERRIDE(get_Message);
}
VELTO_REGISTER_CLASS(System::ArgumentNullException, "mscorlib.dll", "System", "ArgumentNullException") {
  builder.Parent<System::ArgumentException>().Serializable();
  // Just the constructor without arguments is registered for this class and for
  // ArgumentOutOfRangeException, although their base also offers a message and a parameter name.
  builder.Constructor<ManagedOverload<void()>(&System::ArgumentNullException::Ctor)>();
}
VELTO_REGISTER_CLASS(System::ArgumentOutOfRangeException, "mscorlib.dll", "System", "ArgumentOutOfRangeException") {
  builder.Parent<System::ArgumentException>().Serializable();
  builder.Constructor<ManagedOverload<void()>(&System::ArgumentOutOfRangeException::Ctor)>();
}

// --- delegates -----------------------------------------------------------------------------------
bool ManagedDelegate::Equals(ManagedObject* other) {
  // The class test comes first because the static_cast is valid just for a delegate. It also makes
  // delegates of different types unequal even when they share target and method.
  return other && other->m_Class == m_Class && RuntimeApi::DelegateEquals(this, static_cast<ManagedDelegate*>(other));
}
int32_t ManagedDelegate::GetHashCode() {
  // Combines the method's address with the target's own hash, and a delegate without a target uses
  // the method alone. The invocation list is left out, so delegates differing just there share a
  // hash, which is allowed. If the target's hash depends on its content, this hash changes with
  // it.
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_Method) >> 4) ^
         (m_Target ? ObjectGetHashCode(m_Target) : 0);
}
VELTO_REGISTER_CLASS(ManagedDelegate, "mscorlib.dll", "System", "Delegate") {
  builder.Abstract().Serializable();
  VELTO_FIELD(m_MethodPointer).Private();
  VELTO_FIELD(m_Target).Private();
  VELTO_FIELD(m_Method).Private();
  VELTO_FIELD(m_InvocationList).Private();
  VELTO_METHOD(get_Target);
  VELTO_METHOD(get_Method);
  VELTO_METHOD(DynamicInvoke);
  VELTO_OVERRIDE(Equals);
  VELTO_OVERRIDE(GetHashCode);
  VELTO_METHOD(Combine);
  VELTO_METHOD(Remove);
  VELTO_METHOD(GetInvocationList);
}
VELTO_REGISTER_CLASS(ManagedMulticastDelegate, "mscorlib.dll", "System", "MulticastDelegate") {
  builder.Parent<ManagedDelegate>().Abstract().Serializable();
}

ManagedObject* System::IAsyncResult::get_AsyncState() {
  return RuntimeApi::VirtualCall<&IAsyncResult::get_AsyncState>(this);
}
bool System::IAsyncResult::get_IsCompleted() { return RuntimeApi::VirtualCall<&IAsyncResult::get_IsCompleted>(this); }
bool System::IAsyncResult::get_CompletedSynchronously() {
  return RuntimeApi::VirtualCall<&IAsyncResult::get_CompletedSynchronously>(this);
}
VELTO_REGISTER_CLASS(System::IAsyncResult, "mscorlib.dll", "System", "IAsyncResult") {
  builder.Interface();
  VELTO_ABSTRACT(get_AsyncState);
  VELTO_ABSTRACT(get_IsCompleted);
  VELTO_ABSTRACT(get_CompletedSynchronously);
}
VELTO_REGISTER_CLASS(System::AsyncCallback, "mscorlib.dll", "System", "AsyncCallback") { VELTO_DELEGATE_METHODS(); }
// The managed namespace differs from the C++ one: a lookup by name must ask for
// System.Runtime.Remoting.Messaging, while C++ code uses System::AsyncResult.
VELTO_REGISTER_CLASS(System::AsyncResult, "mscorlib.dll", "System.Runtime.Remoting.Messaging", "AsyncResult") {
  builder.Implements<System::IAsyncResult>();
  VELTO_FIELD(m_AsyncState).Private();
  VELTO_FIELD(m_Delegate).Private();
  VELTO_FIELD(m_Arguments).Private();
  VELTO_FIELD(m_Callback).Private();
  VELTO_FIELD(m_Result).Private();
  VELTO_FIELD(m_Exception).Private();
  VELTO_FIELD(m_Completed).Private();
  VELTO_FIELD(m_EndInvokeCalled).Private();
  VELTO_METHOD(get_AsyncState);
  VELTO_METHOD(get_IsCompleted);
  VELTO_METHOD(get_CompletedSynchronously);
}

VELTO_REGISTER_CLASS(System::UnhandledExceptionEventArgs, "mscorlib.dll", "System", "UnhandledExceptionEventArgs") {
  builder.Parent<System::EventArgs>().Serializable();
  VELTO_FIELD(m_Exception).Private();
  VELTO_FIELD(m_IsTerminating).Private();
  VELTO_CONSTRUCTOR(Ctor);
  VELTO_METHOD(get_ExceptionObject);
  VELTO_METHOD(get_IsTerminating);
}
VELTO_REGISTER_CLASS(System::UnhandledExceptionEventHandler, "mscorlib.dll", "System",
                     "UnhandledExceptionEventHandler") {
  VELTO_DELEGATE_METHODS();
}

// --- domain and threads --------------------------------------------------------------------------
void ManagedDomain::add_UnhandledException(System::UnhandledExceptionEventHandler* handler) {
  // Delegates are combined into a result rather than changed in place, so the result has to be
  // stored back, or the new handler would be lost. Removal below works the same way.
  m_UnhandledException = RuntimeApi::DelegateCombine(m_UnhandledException, handler);
}
void ManagedDomain::remove_UnhandledException(System::UnhandledExceptionEventHandler* handler) {
  m_UnhandledException = RuntimeApi::DelegateRemove(m_UnhandledException, handler);
}
// Managed code knows this class as System.AppDomain. The two event accessors are registered as
// ordinary methods, under the add_ and remove_ names that C# gives an event.
VELTO_REGISTER_CLASS(ManagedDomain, "mscorlib.dll", "System", "AppDomain") {
  builder.Sealed();
  VELTO_FIELD(m_FriendlyName).Private();
  VELTO_FIELD(m_UnhandledException).Private();
  VELTO_METHOD(get_CurrentDomain);
  VELTO_METHOD(get_FriendlyName);
  VELTO_METHOD(add_UnhandledException);
  VELTO_METHOD(remove_UnhandledException);
}
VELTO_REGISTER_CLASS(ManagedThread, "mscorlib.dll", "System.Threading", "Thread") {
  builder.Sealed();
  VELTO_FIELD(m_ManagedThreadId).Private();
  VELTO_FIELD(m_Name).Private();
  VELTO_FIELD(m_IsMainThread).Private();
  VELTO_METHOD(get_CurrentThread);
  VELTO_METHOD(get_ManagedThreadId);
  VELTO_METHOD(get_Name);
  VELTO_METHOD(set_Name);
}

// The one compile of each describer registered here (the headers declare them extern).
#define VELTO_CORLIB_DESCRIBER(Type) template struct ManagedClassDescriber<Type>;
// These instantiations stand at the end because an explicit instantiation covers just the members
// defined up to that point. A describer that a header declares extern but that is missing here
// would leave its users without a definition at link time.
VELTO_CORLIB_DESCRIBER(ManagedObject)
VELTO_CORLIB_DESCRIBER(ManagedArray)
VELTO_CORLIB_SYSTEM_CLASSES(VELTO_CORLIB_DESCRIBER)
#undef VELTO_CORLIB_DESCRIBER
