/*
 * Draws one texture as a single coloured quad and flags the element for rebuilding when its inputs
 * change. The setters store a value and mark what went stale, and the mesh callback later reads
 * the resolved texture, UV rectangle and colour. Texture lookup falls back in steps, so sizing and
 * drawing both work from the same resolved result.
 */
#include "Managed/UI/Graphics/UIRawImage.h"

#include "Managed/Engine/RectTransform.h"

namespace VeltoEngine::UI {

namespace {
bool LiveObject(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }
}  // namespace

VeltoEngine::Texture* RawImage::get_mainTextureBody() {
  // Resolution order is the own texture, then the material's main texture, then the shared white
  // one.
  if (VeltoEngine::Object::OperatorNotEqual(m_Texture, nullptr)) return m_Texture;
  VeltoEngine::Material* m = get_material();
  if (LiveObject(m)) {
    VeltoEngine::Texture* texture = m->GetMainTexture();
    if (LiveObject(texture)) return texture;
  }
  return s_WhiteTexture;
}

void RawImage::set_texture(VeltoEngine::Texture* value) {
  if (VeltoEngine::Object::OperatorEqual(m_Texture, value)) return;
  m_Texture = value;
  MarkVerticesDirty();
  MarkMaterialDirty();
}

void RawImage::set_uvRect(VeltoEngine::Rect value) {
  if (m_UVRect.x == value.x && m_UVRect.y == value.y && m_UVRect.width == value.width &&
      m_UVRect.height == value.height)
    return;
  m_UVRect = value;
  MarkVerticesDirty();
}

void RawImage::SnapToNativeSizeBody() {
  VeltoEngine::Texture* tex = get_mainTexture();
  if (!LiveObject(tex)) return;
  const int32_t w = VeltoEngine::Mathf::RoundToInt(static_cast<float>(tex->get_width()) * m_UVRect.width);
  const int32_t h = VeltoEngine::Mathf::RoundToInt(static_cast<float>(tex->get_height()) * m_UVRect.height);
  VeltoEngine::RectTransform* rect = get_rectTransform();
  // Collapsing the anchors to one point makes sizeDelta the actual size. A 256-pixel-wide texture
  // with a UV width of 0.5 gives 128.
  rect->set_anchorMax(rect->get_anchorMin());
  rect->set_sizeDelta(VeltoEngine::Vector2{static_cast<float>(w), static_cast<float>(h)});
}

void RawImage::OnPopulateMeshBody(VertexHelper* vh) {
  VeltoEngine::Texture* tex = get_mainTexture();
  // Clearing comes before the liveness test, so a dead texture leaves an empty mesh and not the
  // previous quad.
  vh->Clear();
  if (!LiveObject(tex)) return;
  const VeltoEngine::Rect r = GetPixelSnappedRect();
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  const float u0 = m_UVRect.x, v0 = m_UVRect.y, u1 = m_UVRect.x + m_UVRect.width, v1 = m_UVRect.y + m_UVRect.height;
  const VeltoEngine::Color32 c = VeltoEngine::Color32::FromColor(get_color());
  vh->AddVertexShort(VeltoEngine::Vector3{x0, y0, 0.0f}, c, VeltoEngine::Vector2{u0, v0});
  vh->AddVertexShort(VeltoEngine::Vector3{x0, y1, 0.0f}, c, VeltoEngine::Vector2{u0, v1});
  vh->AddVertexShort(VeltoEngine::Vector3{x1, y1, 0.0f}, c, VeltoEngine::Vector2{u1, v1});
  vh->AddVertexShort(VeltoEngine::Vector3{x1, y0, 0.0f}, c, VeltoEngine::Vector2{u1, v0});
  // Corners run bottom-left, top-left, top-right, bottom-right; both triangles share the diagonal
  // 0-2.
  vh->AddTriangle(0, 1, 2);
  vh->AddTriangle(2, 3, 0);
}

}  // namespace VeltoEngine::UI
