#pragma once
// Interned vertex declarations: one per distinct channel layout (compared byte by byte),
// created through the device's create operation on first request and destroyed together.

#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class VertexDeclarationCache {
 public:
  VertexDeclarationCache() = default;
  virtual ~VertexDeclarationCache() = default;
  VertexDeclarationCache(const VertexDeclarationCache&) = delete;
  VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

  /// The cached declaration of the layout, created when new (null when creation fails).
  VertexDeclaration* GetVertexDecl(const VertexChannelLayout& layout);
  /// Destroys every declaration and empties the cache. Derived caches call it from their
  /// destructors while their destroy operation still runs.
  void Clear();
  size_t GetCount() const { return m_Map.size(); }

 protected:
  virtual VertexDeclaration* CreateVertexDecl(const VertexChannelLayout& layout) = 0;
  virtual void DestroyVertexDecl(VertexDeclaration* declaration) = 0;

 private:
  using Map = std::map<VertexChannelLayout, VertexDeclaration*, std::less<VertexChannelLayout>,
                       StlAllocator<std::pair<const VertexChannelLayout, VertexDeclaration*>, kMemVertexData>>;
  Map m_Map;
};
