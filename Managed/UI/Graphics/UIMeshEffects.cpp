/*
 * Edits the mesh of a UI graphic, adding shadow or outline copies or storing vertex positions in a
 * UV channel. Enabling, disabling or animating an effect marks the graphic's vertices dirty, and
 * each ModifyMeshBody edits the VertexHelper it is given. Shadow and Outline read the triangle
 * stream into a pooled list, extend it, and write it back in place of the old content.
 */
#include "Managed/UI/Graphics/UIMeshEffects.h"

namespace VeltoEngine::UI {

namespace {
using VertexList = System::Collections::Generic::List<VeltoEngine::UIVertex>;
using VertexPool = UIListPool<VeltoEngine::UIVertex>;
}  // namespace

// --- base ----------------------------------------------------------------------------------------

UIGraphic* BaseMeshEffect::get_graphic() {
  // The lookup repeats on each call until a graphic is found, then the cached one is used.
  if (VeltoEngine::Object::OperatorEqual(m_Graphic, nullptr)) m_Graphic = GetComponentGeneric<UIGraphic>();
  return m_Graphic;
}

void BaseMeshEffect::MarkGraphicDirty() {
  UIGraphic* target = get_graphic();
  if (VeltoEngine::Object::OperatorNotEqual(target, nullptr)) target->MarkVerticesDirty();
}

void BaseMeshEffect::OnEnableBody() { MarkGraphicDirty(); }
void BaseMeshEffect::OnDisableBody() { MarkGraphicDirty(); }
void BaseMeshEffect::OnDidApplyAnimationPropertiesBody() { MarkGraphicDirty(); }

void BaseMeshEffect::ModifyMeshLegacyBody(VeltoEngine::Mesh* mesh) {
  VertexHelper* vh = RuntimeApi::New<VertexHelper>(mesh);
  try {
    ModifyMesh(vh);
    vh->ApplyToMesh(mesh);
  } catch (...) {
    // The helper is disposed on failure as well, and the exception still reaches the caller.
    vh->Dispose();
    throw;
  }
  vh->Dispose();
}

// --- shadow and outline --------------------------------------------------------------------------

void Shadow::set_effectDistance(VeltoEngine::Vector2 value) {
  value.x = VeltoEngine::Mathf::Clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
  value.y = VeltoEngine::Mathf::Clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
  // Compared after clamping, so a value beyond the limit causes no rebuild when the limit is
  // already set.
  if (VeltoEngine::Vector2::OperatorEqual(m_EffectDistance, value)) return;
  m_EffectDistance = value;
  MarkGraphicDirty();
}

void Shadow::ApplyShadowZeroAlloc(VertexList* verts, VeltoEngine::Color32 color, int32_t start, int32_t end, float x,
                                  float y) {
  const int32_t neededCapacity = verts->get_Count() + end - start;
  if (verts->get_Capacity() < neededCapacity) verts->set_Capacity(neededCapacity);
  for (int32_t i = start; i < end; ++i) {
    VeltoEngine::UIVertex vt = verts->get_Item(i);
    // The untouched vertex goes to the end and its old slot becomes the shadow. With 6 vertices,
    // slots 0 to 5 hold the shadow and 6 to 11 the originals, which are thus drawn later, on top.
    verts->Add(vt);
    vt.position.x += x;
    vt.position.y += y;
    VeltoEngine::Color32 newColor = color;
    // Slot i still holds the source colour here, as it is overwritten last. Alphas 128 and 128
    // give 16384 / 255 = 64.
    if (m_UseGraphicAlpha)
      newColor.a = static_cast<uint8_t>(
          (static_cast<int32_t>(newColor.a) * static_cast<int32_t>(verts->get_Item(i).color.a)) / 255);
    vt.color = newColor;
    verts->set_Item(i, vt);
  }
}

void Shadow::ModifyMeshBody(VertexHelper* vh) {
  if (!IsActive()) return;
  VertexList* output = VertexPool::Get();
  vh->GetTriangleStream(output);
  ApplyShadow(output, VeltoEngine::Color32::FromColor(m_EffectColor), 0, output->get_Count(), m_EffectDistance.x,
              m_EffectDistance.y);
  // The list already contains the originals, so keeping the old content would draw them twice.
  vh->Clear();
  vh->AddTriangleStream(output);
  VertexPool::Release(output);
}

void Outline::ModifyMeshBody(VertexHelper* vh) {
  if (!IsActive()) return;
  VertexList* verts = VertexPool::Get();
  vh->GetTriangleStream(verts);
  // Room for the originals and four offset copies: 6 vertices need 30.
  const int32_t neededCapacity = verts->get_Count() * 5;
  if (verts->get_Capacity() < neededCapacity) verts->set_Capacity(neededCapacity);
  const VeltoEngine::Vector2 d = get_effectDistance();
  int32_t start = 0;
  int32_t end = verts->get_Count();
  ApplyShadowZeroAlloc(verts, VeltoEngine::Color32::FromColor(get_effectColor()), start, end, d.x, d.y);
  // Each pass works on the originals that the previous one appended. For 6 vertices the ranges are
  // 0 to 6, 6 to 12, 12 to 18 and 18 to 24, leaving the originals last.
  start = end;
  end = verts->get_Count();
  ApplyShadowZeroAlloc(verts, VeltoEngine::Color32::FromColor(get_effectColor()), start, end, d.x, -d.y);
  start = end;
  end = verts->get_Count();
  ApplyShadowZeroAlloc(verts, VeltoEngine::Color32::FromColor(get_effectColor()), start, end, -d.x, d.y);
  start = end;
  end = verts->get_Count();
  ApplyShadowZeroAlloc(verts, VeltoEngine::Color32::FromColor(get_effectColor()), start, end, -d.x, -d.y);
  vh->Clear();
  vh->AddTriangleStream(verts);
  VertexPool::Release(verts);
}

// --- position as UV1 -----------------------------------------------------------------------------

void PositionAsUV1::ModifyMeshBody(VertexHelper* vh) {
  // One vertex serves as a buffer: each is read whole, so writing it back changes only uv1.
  VeltoEngine::UIVertex vert{};
  for (int32_t i = 0; i < vh->get_vertexCount(); ++i) {
    vh->ReadVertex(vert, i);
    vert.uv1 = VeltoEngine::Vector2{vert.position.x, vert.position.y};
    vh->WriteVertex(vert, i);
  }
}

}  // namespace VeltoEngine::UI
