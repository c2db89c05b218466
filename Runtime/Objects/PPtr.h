#pragma once
// A reference from one object to another by instance id (0 is null). Stored as "PPtr<Class>"
// with "m_FileID" and "m_PathID"; each transfer kind decides what the two slots hold.
//
// A reference survives its object being unloaded: dereferencing looks the id up in the
// instance-id map and, for a persistent id that is not live, has the persistent manager load
// it again. The dereference is for the main thread (other threads take the object lock).
// A typed reference checks the class of what it finds: an object of another class answers
// null and logs the mismatch.

#include <cstdint>
#include <string>
#include <type_traits>

#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializeTraits.h"

/// Logs a reference whose object is not of the reference's class.
void ReportPPtrClassMismatch(const Object& object, const char* expectedClassName);
bool IsObjectOfClass(const Object& object, int32_t classID);

namespace pptr_detail {
/// Whether T declares its own class id (through the class declaration macros), so the
/// dereference can check it.
template <class T>
constexpr bool HasOwnClassID() {
  if constexpr (requires { typename T::ThisClass; })
    return std::is_same_v<typename T::ThisClass, T> && !std::is_same_v<T, Object>;
  else
    return false;
}
}  // namespace pptr_detail

template <class T>
class PPtr {
 public:
  PPtr() = default;
  explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
  explicit PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}
  PPtr& operator=(const T* object) {
    m_InstanceID = object ? object->GetInstanceID() : 0;
    return *this;
  }

  int32_t GetInstanceID() const { return m_InstanceID; }
  void SetInstanceID(int32_t id) { m_InstanceID = id; }
  bool IsNull() const { return m_InstanceID == 0; }
  bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
  bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }

  /// The referenced object, or null (id 0, no live or loadable object, or one of another class).
  T* Dereference() const {
    if (m_InstanceID == 0) return nullptr;
    Object* object = LookupObjectByInstanceID(m_InstanceID);
    if constexpr (pptr_detail::HasOwnClassID<T>()) {
      if (object && !IsObjectOfClass(*object, T::kClassID)) {
        ReportPPtrClassMismatch(*object, T::GetClassStringStatic());
        return nullptr;
      }
    }
    return static_cast<T*>(object);
  }
  T* operator->() const { return Dereference(); }
  operator T*() const { return Dereference(); }

  static const char* GetTypeString() {
    static const std::string name = std::string("PPtr<") + T::GetClassStringStatic() + ">";
    return name.c_str();
  }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.TransferPPtr(m_InstanceID);
  }

 private:
  int32_t m_InstanceID = 0;
};

template <class T>
struct SerializeTraits<PPtr<T>> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = true;
  static constexpr uint64_t kMinSerializedSize = 12;
  static const char* GetTypeString() { return PPtr<T>::GetTypeString(); }
  template <class TransferFunction>
  static void Transfer(PPtr<T>& data, TransferFunction& transfer) {
    data.Transfer(transfer);
  }
};
