#include "Runtime/Camera/IntermediateRenderers.h"

#include "Runtime/Camera/BaseRenderer.h"

namespace {
RendererRegistry* s_Registry = nullptr;
}

void IntermediateRenderers::Add(BaseRenderer& renderer, uint32_t layer) {
  SceneNode node;
  node.renderer = &renderer;
  node.layer = layer;
  m_Nodes.push_back(node);
  m_Bounds.push_back(renderer.GetWorldAABB());
}

void IntermediateRenderers::Clear(size_t firstIndex) {
  const size_t count = m_Nodes.size();
  if (firstIndex >= count) return;
  for (size_t i = firstIndex; i < count; ++i) delete m_Nodes[i].renderer;
  m_Nodes.resize_uninitialized(firstIndex);
  m_Bounds.resize_uninitialized(firstIndex);
}

RendererRegistry::~RendererRegistry() = default;

RendererRegistry* GetRendererRegistry() { return s_Registry; }
void SetRendererRegistry(RendererRegistry* registry) { s_Registry = registry; }

void ClearRendererRegistryIntermediateRenderers() {
  if (s_Registry) s_Registry->GetIntermediateRenderers().Clear(0);
}
