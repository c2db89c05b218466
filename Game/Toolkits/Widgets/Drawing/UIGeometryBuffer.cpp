#include "Game/Toolkits/Widgets/Drawing/UIGeometryBuffer.h"

namespace Tarq {
namespace VE = VeltoEngine;

void UIGeometryBuffer::Ctor() {
  verts = RuntimeApi::New<TarqList<VE::Vector3>>();
  uvs = RuntimeApi::New<TarqList<VE::Vector2>>();
  cols = RuntimeApi::New<TarqList<VE::Color>>();
  transformedVerts = RuntimeApi::New<TarqList<VE::Vector3>>();
}

void UIGeometryBuffer::TransformToPanel(VE::Matrix4x4 widgetToPanel, bool generateNormals) {
  const int32_t count = verts->size;
  transformedVerts->Clear();
  if (count == 0) return;
  // Grown once to the vertex count, then written in place.
  if (!transformedVerts->buffer || transformedVerts->buffer->Length() < count) {
    transformedVerts->Add(VE::Vector3{});
    transformedVerts->size = 0;
    if (transformedVerts->buffer->Length() < count) transformedVerts->Resize(count);
  }
  // Column by column in four lanes: ((c0 x + c1 y) + c2 z) + c3 adds in the same order as the
  // row form of TransformPoint, so the results are the same to the bit, and the lanes map onto
  // one vector register each.
  const VE::Vector3* __restrict source = verts->buffer->Data();
  VE::Vector3* __restrict target = transformedVerts->buffer->Data();
  const VE::Matrix4x4& m = widgetToPanel;
  const float c0[4] = {m.m00, m.m10, m.m20, 0.0f}, c1[4] = {m.m01, m.m11, m.m21, 0.0f};
  const float c2[4] = {m.m02, m.m12, m.m22, 0.0f}, c3[4] = {m.m03, m.m13, m.m23, 0.0f};
  for (int32_t i = 0; i < count; ++i) {
    const VE::Vector3 p = source[i];
    float lanes[4];
    for (int32_t k = 0; k < 4; ++k) lanes[k] = ((c0[k] * p.x + c1[k] * p.y) + c2[k] * p.z) + c3[k];
    target[i] = VE::Vector3{lanes[0], lanes[1], lanes[2]};
  }
  transformedVerts->size = count;
  if (generateNormals) {
    transformedNormal = VE::Vector3::NormalizeVector(TransformDirection(widgetToPanel, VE::Vector3{0.0f, 0.0f, -1.0f}));
    const VE::Vector3 b =
        VE::Vector3::NormalizeVector(TransformDirection(widgetToPanel, VE::Vector3{1.0f, 0.0f, 0.0f}));
    transformedTangent = VE::Vector4{b.x, b.y, b.z, -1.0f};
  }
}

void UIGeometryBuffer::AppendTo(TarqList<VE::Vector3>* v, TarqList<VE::Vector2>* u, TarqList<VE::Color>* c,
                                TarqList<VE::Vector3>* n, TarqList<VE::Vector4>* t) {
  const int32_t count = transformedVerts->size;
  if (count == 0) return;
  for (int32_t i = 0; i < count; ++i) {
    v->Add((*transformedVerts->buffer)[size_t(i)]);
    u->Add((*uvs->buffer)[size_t(i)]);
    c->Add((*cols->buffer)[size_t(i)]);
    if (n) {
      n->Add(transformedNormal);
      if (t) t->Add(transformedTangent);
    }
  }
}

}  // namespace Tarq
