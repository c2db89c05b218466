#include "Runtime/Text/TextMesh.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextCache.h"

namespace TextRenderingPrivate {

namespace {

// The live text meshes in creation order (main thread only).
TextMesh* s_First = nullptr;
TextMesh* s_Last = nullptr;

}  // namespace

TextMesh::TextMesh() {
  m_Previous = s_Last;
  if (s_Last)
    s_Last->m_Next = this;
  else
    s_First = this;
  s_Last = this;
}

TextMesh::~TextMesh() {
  if (m_Previous)
    m_Previous->m_Next = m_Next;
  else
    s_First = m_Next;
  if (m_Next)
    m_Next->m_Previous = m_Previous;
  else
    s_Last = m_Previous;
  if (Mesh* mesh = m_Mesh.Dereference()) DestroyObject(mesh);
}

Mesh* TextMesh::GetMesh() const { return m_Mesh.Dereference(); }

void TextMesh::ApplyToMesh() {
  Mesh* mesh = m_Mesh.Dereference();
  if (!mesh) {
    mesh = TextCache::CreateTextMeshObject();
    m_Mesh = mesh;
  }
  Font* font = m_Font.Dereference();
  if (!font) font = TextCache::GetDefaultFont();
  if (!font) return;
  const TextCacheEntry* entry = TextCache::Resolve(TextCache::GetGenerator(
      reinterpret_cast<const uint16_t*>(m_Text.data()), int32_t(m_Text.size()), font, m_Anchor, m_Alignment, m_RichText,
      false, m_Color, m_FontSize, 0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontStyle));
  const Mesh* laidOut = entry ? entry->GetMesh() : nullptr;
  if (!laidOut) return;

  const float width = entry->rect.width, height = entry->rect.height;
  Vector2f o = entry->GetAnchorPoint(Rectf(0.0f, 0.0f, -width, 2.0f * height));
  if (entry->alignment == 1) o.x += width * 0.5f;
  if (entry->alignment == 2) o.x += width;
  const float s = font->m_PixelScale * m_CharacterSize;
  // Translation (o.x s, o.y s, z offset) times scale (s, -s, s): y grows upward in the mesh.
  Matrix4x4f matrix;
  matrix.SetScale(Vector3f(s, -s, s));
  matrix.Get(0, 3) = o.x * s;
  matrix.Get(1, 3) = o.y * s;
  matrix.Get(2, 3) = m_OffsetZ;
  mesh->CopyTransformed(*laidOut, matrix);
  AABB bounds;
  TransformAABB(laidOut->GetBounds(), matrix, bounds);
  mesh->SetBounds(bounds);

  if (GameObject* owner = m_GameObject.Dereference())
    if (auto* renderer = static_cast<MeshRenderer*>(owner->QueryComponentExactClass(MeshRenderer::kClassID)))
      renderer->SetMeshReference(mesh->GetInstanceID());
}

void TextMesh::ApplyToAllTextMeshes() {
  for (TextMesh* mesh = s_First; mesh; mesh = mesh->m_Next) mesh->ApplyToMesh();
}

}  // namespace TextRenderingPrivate
