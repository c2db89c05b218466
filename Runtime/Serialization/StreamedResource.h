#pragma once
// A serialized reference to a byte range inside another file (sample data kept outside the
// object data). The source path comes from a file and is untrusted: it resolves only inside
// the data folder, or inside a loaded bundle's archive.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

struct StreamedResource {
  CoreString m_Source;
  uint64_t m_Offset = 0;
  uint64_t m_Size = 0;

  bool operator==(const StreamedResource& o) const {
    return m_Source == o.m_Source && m_Offset == o.m_Offset && m_Size == o.m_Size;
  }
  bool operator!=(const StreamedResource& o) const { return !(*this == o); }

  static const char* GetTypeString() { return "StreamedResource"; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
  void GenerateTypeTree(TypeTreeBuildTransfer& transfer);
  void TransferSafeRead(SafeReadTransfer& transfer);

  /// The file to open for the source path: a path relative to the data folder (no absolute
  /// path, no "." or ".." component, no other scheme), or a path under "archive:/" kept as
  /// it is. False, with a logged error, for any other path.
  bool ResolveSourcePath(const char* dataFolder, CoreString& resolved) const;
};

/// True for a non-empty relative path whose components are neither "", "." nor "..", with no
/// backslash or colon.
bool IsContainedRelativePath(const char* path);

template <class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer) {
  if constexpr (TransferFunction::IsTypeTreeBuild()) {
    GenerateTypeTree(transfer);
  } else if constexpr (TransferFunction::IsSafeRead()) {
    TransferSafeRead(transfer);
  } else if constexpr (TransferFunction::IsRemapTransfer()) {
    // holds no object references
  } else {
    transfer.TransferCoreString(m_Source);
    transfer.Align();
    transfer.TransferBasicData(m_Offset);
    transfer.TransferBasicData(m_Size);
  }
}
