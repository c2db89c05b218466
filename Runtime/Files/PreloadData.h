#pragma once
// The serialized list of assets that must be loaded before the objects of a scene (object 1
// of its shared-assets file) or of the global managers, and the asset bundles they come from.

#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class PreloadData : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(PreloadData, NamedObject)

 public:
  PreloadData(MemoryLabel label, ObjectCreationMode mode);
  ~PreloadData() override;

  /// Holds no references the unused-asset scan must follow.
  bool SkipInUnusedAssetScan() const override { return true; }

  /// Sets the array's length to the number of assets and copies their instance ids.
  void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  dynamic_array<PPtr<Object>> m_Assets;
  std::vector<CoreString> m_Dependencies;
};

/// Records the implementations of this library's engine classes; call before the class
/// registry registers the class list.
void RegisterLoadingClasses();
