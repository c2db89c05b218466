#pragma once
// How one field type is transferred, shared by every transfer kind. A class or struct is
// transferred by its member template `Transfer(TransferFunction&)` and named by its static
// `GetTypeString()`; basic values, strings and arrays are described here. Each kind offers
// the same generic entry, `transfer.Transfer(field, "m_Name", metaFlags)`, so one field walk
// per class serves writing, reading, byte-swapped reading, type trees, reference remapping
// and safe reading alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Serialization/TransferFlags.h"

template <class T, class Enable = void>
struct SerializeTraits {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = true;
  /// Least number of stream bytes one value takes (bounds counts read from a stream).
  static constexpr uint64_t kMinSerializedSize = 0;
  static const char* GetTypeString() { return T::GetTypeString(); }
  template <class TransferFunction>
  static void Transfer(T& data, TransferFunction& transfer) {
    data.Transfer(transfer);
  }
};

#define VELTO_BASIC_SERIALIZE_TRAITS(Type, TypeName)               \
  template <>                                                      \
  struct SerializeTraits<Type> {                                   \
    static constexpr bool kIsBasicType = true;                     \
    static constexpr bool kIsContainer = false;                    \
    static constexpr bool kMightContainReference = false;          \
    static constexpr uint64_t kMinSerializedSize = sizeof(Type);   \
    static const char* GetTypeString() { return TypeName; }        \
    template <class TransferFunction>                              \
    static void Transfer(Type& data, TransferFunction& transfer) { \
      transfer.TransferBasicData(data);                            \
    }                                                              \
  };

VELTO_BASIC_SERIALIZE_TRAITS(bool, CommonString::bool_)
VELTO_BASIC_SERIALIZE_TRAITS(char, CommonString::char_)
VELTO_BASIC_SERIALIZE_TRAITS(int8_t, CommonString::SInt8)
VELTO_BASIC_SERIALIZE_TRAITS(uint8_t, CommonString::UInt8)
VELTO_BASIC_SERIALIZE_TRAITS(int16_t, CommonString::SInt16)
VELTO_BASIC_SERIALIZE_TRAITS(uint16_t, CommonString::UInt16)
VELTO_BASIC_SERIALIZE_TRAITS(int32_t, CommonString::int_)
VELTO_BASIC_SERIALIZE_TRAITS(uint32_t, CommonString::unsigned_int)
VELTO_BASIC_SERIALIZE_TRAITS(int64_t, CommonString::SInt64)
VELTO_BASIC_SERIALIZE_TRAITS(uint64_t, CommonString::UInt64)
VELTO_BASIC_SERIALIZE_TRAITS(float, CommonString::float_)
VELTO_BASIC_SERIALIZE_TRAITS(double, CommonString::double_)
#undef VELTO_BASIC_SERIALIZE_TRAITS

// Arrays and strings: an "Array" node with "size" and "data" children; on the binary kinds a
// signed 32-bit count followed by the elements.
template <class Container, class Element>
struct ContainerSerializeTraitsBase {
  using value_type = Element;
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = true;
  static constexpr bool kIsString = false;
  static constexpr bool kMightContainReference = SerializeTraits<Element>::kMightContainReference;
  static constexpr uint64_t kMinSerializedSize = 4;
  static const char* GetTypeString() { return CommonString::vector; }
  template <class TransferFunction>
  static void Transfer(Container& data, TransferFunction& transfer) {
    transfer.TransferSTLStyleArray(data, kMetaNone);
  }
};

template <class T, size_t A>
struct SerializeTraits<dynamic_array<T, A>> : ContainerSerializeTraitsBase<dynamic_array<T, A>, T> {};
template <class T, class Alloc>
struct SerializeTraits<std::vector<T, Alloc>> : ContainerSerializeTraitsBase<std::vector<T, Alloc>, T> {};

template <class String>
struct StringSerializeTraitsBase : ContainerSerializeTraitsBase<String, char> {
  static constexpr bool kIsString = true;
  static const char* GetTypeString() { return CommonString::string; }
  // The "Array" of a string carries meta flag 1, as stored trees have it.
  template <class TransferFunction>
  static void Transfer(String& data, TransferFunction& transfer) {
    transfer.TransferSTLStyleArray(data, kMetaReferenceField);
  }
};

template <class Traits, class Alloc>
struct SerializeTraits<std::basic_string<char, Traits, Alloc>>
    : StringSerializeTraitsBase<std::basic_string<char, Traits, Alloc>> {};
template <class Storage>
struct SerializeTraits<BasicCoreString<Storage>> : StringSerializeTraitsBase<BasicCoreString<Storage>> {};

// Sizing a container to a count read from a stream.
template <class T, size_t A>
inline void ResizeSerializedContainer(dynamic_array<T, A>& c, size_t n) {
  c.resize_initialized(n);
}
template <class C>
inline void ResizeSerializedContainer(C& c, size_t n) {
  c.resize(n);
}

/// Least stream bytes per element, never 0 (so a count never exceeds the bytes that remain).
template <class T>
constexpr uint64_t MinSerializedElementSize() {
  return SerializeTraits<T>::kMinSerializedSize ? SerializeTraits<T>::kMinSerializedSize : 1;
}

/// Elements that can be copied as one block on the binary kinds.
template <class T>
constexpr bool IsBlockCopyable() {
  return SerializeTraits<T>::kIsBasicType && !std::is_same_v<T, bool>;
}

/// Whether a writing transfer puts scalars in the other byte order (only such writers declare
/// `IsSwappedWrite`). Byte blobs that a swapped read swaps after reading them (vertex bytes,
/// 16-bit indices) must then be swapped before they are written.
template <class TransferFunction>
constexpr bool IsSwappedWriteTransfer() {
  if constexpr (requires { TransferFunction::IsSwappedWrite(); })
    return TransferFunction::IsSwappedWrite();
  else
    return false;
}
