#pragma once
// The resource manager (a global manager, slot 12): the paths of the project's resource assets
// with their objects, and for each such asset the objects it depends on, so that a load by
// path brings its dependencies in first, scripts before everything else. Main thread.

#include <utility>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class ResourceManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)

 public:
  /// One "m_Container" entry: a lower-case path and its object.
  struct ContainerEntry {
    CoreString first;
    PPtr<Object> second;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) {
      transfer.Transfer(first, "first");
      transfer.Transfer(second, "second");
    }
  };
  /// The container, stored as a "map" and kept sorted by path (byte order), equal paths in
  /// the order they were stored.
  struct Container : std::vector<ContainerEntry> {};
  struct Dependency {
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;
    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) {
      transfer.Transfer(m_Object, "m_Object");
      transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
  };
  using Range = std::pair<Container::const_iterator, Container::const_iterator>;

  ResourceManager(MemoryLabel label, ObjectCreationMode mode);
  ~ResourceManager() override;
  bool SkipInUnusedAssetScan() const override { return true; }

  /// The entries whose path equals the given one lower-cased (ASCII letters only).
  Range GetPathRange(const char* path) const;
  /// Loads the recorded dependencies of an asset: first every script among them (and among
  /// theirs), then all of them, each walk visiting an asset once.
  void PreloadDependencies(int32_t instanceID);

  /// Adds an entry (kept sorted), for tools building the manager.
  void AddResource(const char* lowerCasePath, Object* object);
  /// Records an asset's dependencies (kept sorted by the asset's instance id).
  void AddDependencies(Object* asset, const std::vector<PPtr<Object>>& dependencies);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  Container m_Container;
  std::vector<Dependency> m_DependentAssets;

 private:
  void SortAfterRead();
  void VisitDependencies(int32_t instanceID, bool scriptsOnly);
};

template <>
struct SerializeTraits<ResourceManager::Container>
    : ContainerSerializeTraitsBase<ResourceManager::Container, ResourceManager::ContainerEntry> {
  static const char* GetTypeString() { return "map"; }
};

template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Container, "m_Container");
  transfer.Transfer(m_DependentAssets, "m_DependentAssets");
  if constexpr (TransferFunction::IsReading()) SortAfterRead();
}

/// The manager in slot 12, or null.
ResourceManager* GetResourceManager();

/// Records the implementations of this library's manager classes; call before the class
/// registry registers the class list.
void RegisterResourceClasses();
