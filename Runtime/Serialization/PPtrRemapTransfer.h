#pragma once
// Visits only object references: each referenced instance id goes to a functor together with
// the meta flags in force, and with write-back on the reference takes the functor's answer.
// Serves remapping after copies, finding referenced objects, and collecting dependencies.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"

class GenerateIDFunctor {
 public:
  virtual int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) = 0;
  virtual ~GenerateIDFunctor();
};

class PPtrRemapTransfer {
 public:
  PPtrRemapTransfer(TransferOptions options, bool writeBack);

  static constexpr bool IsReading() { return false; }
  static constexpr bool IsWriting() { return false; }
  static constexpr bool IsTypeTreeBuild() { return false; }
  static constexpr bool IsRemapTransfer() { return true; }
  static constexpr bool IsSafeRead() { return false; }
  static constexpr bool IsSwappedRead() { return false; }

  TransferOptions GetOptions() const { return m_Options; }
  void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
  GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
  bool IsWriteBack() const { return m_WriteBack; }

  /// Pushes (flags OR the current flags), so meta flags accumulate down the nesting.
  void PushMetaFlags(TransferMetaFlags flags);
  void PopMetaFlags();
  TransferMetaFlags GetMetaFlags() const { return m_CurrentMetaFlags; }

  template <class T>
  void Transfer(T& data, const char* /*name*/, TransferMetaFlags flags = 0) {
    if constexpr (SerializeTraits<T>::kMightContainReference) {
      if (flags) PushMetaFlags(flags);
      SerializeTraits<T>::Transfer(data, *this);
      if (flags) PopMetaFlags();
    }
  }
  template <class T>
  void TransferBasicData(T&) {}

  template <class Container>
  void TransferSTLStyleArray(Container& data, TransferMetaFlags flags = 0) {
    using Element = typename SerializeTraits<Container>::value_type;
    if constexpr (SerializeTraits<Element>::kMightContainReference)
      for (auto& element : data) Transfer(element, CommonString::data, flags);
  }
  template <class String>
  void TransferCoreString(String&) {}

  void Align() {}
  void SetVersion(int32_t) {}
  void TransferTypelessDataHeader(uint32_t, const char*, TransferMetaFlags = 0) {}
  void TransferTypelessDataBody(uint32_t, const void*) {}
  void TransferStreamingInfo(const char*, StreamingInfo&) {}

  /// Hands the reference to the functor; with write-back the reference takes the answer.
  void TransferPPtr(int32_t& instanceID) {
    int32_t result = m_Functor ? m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags) : instanceID;
    if (m_WriteBack) instanceID = result;
  }

 private:
  TransferOptions m_Options;
  GenerateIDFunctor* m_Functor = nullptr;
  dynamic_array<TransferMetaFlags> m_MetaFlags;
  TransferMetaFlags m_CurrentMetaFlags = 0;
  bool m_WriteBack;
};
