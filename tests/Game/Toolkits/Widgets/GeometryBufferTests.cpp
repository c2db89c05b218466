// The widget geometry buffer: transforming local quads into panel space, the generated
// normal and tangent, writing out to draw-call lists, and clearing.
#include <cmath>

#include "Game/Toolkits/Widgets/Drawing/UIGeometryBuffer.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqList;
using Tarq::UIGeometryBuffer;

// Keeps the local vertices predictable, so that an expected coordinate can be worked out from a
// vertex's index alone.
class GeometryBufferTest : public WidgetToolkitTest {
 protected:
  // Appends four vertices per quad and never clears, so a second call grows the buffer. Vertex i
  // is (i, 2i, 0), and the three lists grow in step.
  static void Fill(UIGeometryBuffer* buffer, int32_t quads) {
    for (int32_t i = 0; i < quads * 4; ++i) {
      buffer->verts->Add(VE::Vector3{float(i), float(2 * i), 0.0f});
      buffer->uvs->Add(VE::Vector2{0.25f * float(i % 4), 0.5f});
      buffer->cols->Add(VE::Color{1, 1, 1, 0.5f});
    }
  }
};

TEST_F(GeometryBufferTest, TransformAndAppend) {
  auto* buffer = RuntimeApi::New<UIGeometryBuffer>();
  auto* v = RuntimeApi::New<TarqList<VE::Vector3>>();
  auto* u = RuntimeApi::New<TarqList<VE::Vector2>>();
  auto* c = RuntimeApi::New<TarqList<VE::Color>>();
  auto* n = RuntimeApi::New<TarqList<VE::Vector3>>();
  auto* t = RuntimeApi::New<TarqList<VE::Vector4>>();
  EXPECT_FALSE(buffer->HasVertices());
  EXPECT_FALSE(buffer->HasTransformed());
  // Appending from an empty buffer must add nothing, and null stands for the normal and tangent
  // lists a caller does not want.
  buffer->AppendTo(v, u, c, nullptr, nullptr);
  EXPECT_EQ(v->size, 0);
  Fill(buffer, 2);
  EXPECT_FALSE(buffer->HasTransformed());
  buffer->TransformToPanel(VE::Matrix4x4::Identity(), false);
  ASSERT_TRUE(buffer->HasTransformed());
  buffer->AppendTo(v, u, c, nullptr, nullptr);
  ASSERT_EQ(v->size, 8);
  EXPECT_EQ(u->size, 8);
  EXPECT_EQ(c->size, 8);
  // Vertex 7 is (7, 14, 0), and the identity matrix leaves it there.
  EXPECT_EQ(v->get_Item(7).y, 14.0f);
  EXPECT_EQ(n->size, 0);
  // Translation with a scale of 2: points move, normal and tangent stay unit length.
  VE::Matrix4x4 m = VE::Matrix4x4::ScalingMatrix(VE::Vector3{2, 2, 2});
  m.m03 = 10;
  m.m13 = -5;
  buffer->TransformToPanel(m, true);
  // Local vertex 3 is (3, 6, 0): 3 * 2 + 10 = 16 and 6 * 2 - 5 = 7. Finding it at index 3 also
  // shows that the second transform replaced the first result instead of adding to it.
  EXPECT_EQ(buffer->transformedVerts->get_Item(3).x, 16.0f);
  EXPECT_EQ(buffer->transformedVerts->get_Item(3).y, 7.0f);
  EXPECT_EQ(buffer->transformedNormal.z, -1.0f);
  EXPECT_EQ(buffer->transformedTangent.x, 1.0f);
  EXPECT_EQ(buffer->transformedTangent.w, -1.0f);
  buffer->AppendTo(v, u, c, n, t);
  // AppendTo adds at the end: the 8 vertices from the first append plus 8 new ones. The normal and
  // tangent lists are passed for the first time here, so they hold 8.
  EXPECT_EQ(v->size, 16);
  EXPECT_EQ(n->size, 8);
  EXPECT_EQ(t->size, 8);
  // Refilled without a transform: the counts differ, nothing counts as transformed.
  Fill(buffer, 1);
  // Now 12 local vertices stand against 8 transformed ones.
  EXPECT_FALSE(buffer->HasTransformed());
  buffer->Clear();
  EXPECT_FALSE(buffer->HasVertices());
  EXPECT_FALSE(buffer->HasTransformed());
}

TEST_F(GeometryBufferTest, ThePanelTransformIsTheAffineProductToTheBit) {
  auto* buffer = RuntimeApi::New<UIGeometryBuffer>();
  VE::Matrix4x4 m{};
  const float values[16] = {0.7f,   -0.31f, 0.05f, 0.0f, 0.29f,  1.3f,  -0.02f, 0.0f,
                            0.011f, 0.4f,   0.9f,  0.0f, 12.25f, -7.5f, 3.125f, 1.0f};
  for (int32_t i = 0; i < 16; ++i) m.SetElementAt(i, values[i]);
  // 37 is odd, so a loop working in groups of two, four or eight would have a remainder, and that
  // is compared too.
  for (int32_t i = 0; i < 37; ++i)
    buffer->verts->Add(VE::Vector3{float(i) * 1.37f - 20.0f, float(i % 7) * -3.1f, float(i % 3) * 0.5f});
  buffer->TransformToPanel(m, false);
  ASSERT_EQ(buffer->transformedVerts->size, 37);
  for (int32_t i = 0; i < 37; ++i) {
    const VE::Vector3 p = buffer->verts->get_Item(i);
    // Row by row, added left to right, without contraction.
    const float x = ((m.m00 * p.x + m.m01 * p.y) + m.m02 * p.z) + m.m03;
    const float y = ((m.m10 * p.x + m.m11 * p.y) + m.m12 * p.z) + m.m13;
    const float z = ((m.m20 * p.x + m.m21 * p.y) + m.m22 * p.z) + m.m23;
    const VE::Vector3 got = buffer->transformedVerts->get_Item(i);
    // Exact comparison, with no tolerance: float addition is not associative and a fused
    // multiply-add rounds once instead of twice, so another order of operations can change the
    // last bit.
    EXPECT_EQ(got.x, x) << i;
    EXPECT_EQ(got.y, y) << i;
    EXPECT_EQ(got.z, z) << i;
  }
}

}  // namespace
}  // namespace widget_toolkit_tests
