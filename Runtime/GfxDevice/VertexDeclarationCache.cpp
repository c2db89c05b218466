/*
 * Looks a layout up and creates its declaration on a miss; a failed creation isn't stored, so the
 * next request tries again.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelLayout& layout) {
  auto it = m_Map.find(layout);
  if (it != m_Map.end()) return it->second;
  VertexDeclaration* declaration = CreateVertexDecl(layout);
  if (declaration) m_Map.emplace(layout, declaration);
  return declaration;
}

void VertexDeclarationCache::Clear() {
  for (auto& entry : m_Map) DestroyVertexDecl(entry.second);
  m_Map.clear();
}
