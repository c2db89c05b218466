#pragma once
// A reference from one object to another by instance id (0 is null). Stored as "PPtr<Class>"
// with "m_FileID" and "m_PathID"; each transfer kind decides what the two slots hold.

#include <cstdint>
#include <string>

#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializeTraits.h"

template <class T>
class PPtr {
 public:
  PPtr() = default;
  explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
  explicit PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

  int32_t GetInstanceID() const { return m_InstanceID; }
  void SetInstanceID(int32_t id) { m_InstanceID = id; }
  bool IsNull() const { return m_InstanceID == 0; }
  bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
  bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }

  /// The referenced object, or null (id 0, or no object with that id).
  T* Dereference() const { return static_cast<T*>(LookupObjectByInstanceID(m_InstanceID)); }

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
