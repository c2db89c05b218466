// The draw call: quad indices and their cache, the geometry upload and its refusals, the
// shader variant for the clipping panels around it with their clip parameters, and pooling.
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIDrawCall;
using Tarq::UIPanel;

// Fills a draw call's vertex, UV and colour lists, uploads them with UpdateGeometry, and reads
// back the mesh, shader and material that result. An upload empties the lists, so they are filled
// again before each one. The clipping mode of the panel, and of panels above it, decides the
// shader variant at that upload. The index cache and the lists of active and parked draw calls are
// static; the base fixture empties the two lists before each test.
class DrawCallTest : public DrawingTest {
 protected:
  // The three lists get equal lengths, as an upload requires. The count is not rounded to whole
  // quads, so a test can ask for a broken one.
  static void AddQuads(UIDrawCall* dc, int32_t vertices) {
    for (int32_t i = 0; i < vertices; ++i) {
      dc->verts->Add(VE::Vector3{float(i), float(i), 0.0f});
      dc->uvs->Add(VE::Vector2{0.0f, 0.0f});
      dc->cols->Add(VE::Color::White());
    }
  }
  UIDrawCall* NewDrawCall(UIPanel* panel) {
    UIDrawCall* dc = UIDrawCall::CreateForPanel(panel, nullptr, nullptr, FindShader(Tarq::Texts::kDefaultWidgetShader));
    // Set by hand before the first upload, in addition to the panel given at creation.
    dc->panel = panel;
    return dc;
  }
};

TEST_F(DrawCallTest, QuadIndicesAreTwoTrianglesPerQuadAndShared) {
  // Eight vertices are two quads of six indices. A quad starting at v uses v, v+1, v+2 and v+2,
  // v+3, v, so the second one starts at 4.
  ManagedArrayOf<int32_t>* indices = UIDrawCall::GetQuadIndices(8, 12);
  const std::vector<int32_t> expected = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
  ASSERT_EQ(indices->Length(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*indices)[i], expected[i]) << i;
  EXPECT_EQ(UIDrawCall::GetQuadIndices(8, 12), indices) << "the cached array";

  UIPanel* panel = NewPanel("Panel");
  UIDrawCall* a = NewDrawCall(panel);
  UIDrawCall* b = NewDrawCall(panel);
  AddQuads(a, 8);
  AddQuads(b, 8);
  a->UpdateGeometry(2);
  b->UpdateGeometry(2);
  // Four vertices make two triangles, so 8 vertices give 4.
  EXPECT_EQ(a->get_triangles(), 4);
  EXPECT_EQ(a->get_indices(), b->get_indices()) << "two 8-vertex draw calls share one index array";
  EXPECT_EQ(a->verts->size, 0) << "the lists are emptied";
  EXPECT_NE(a->verts->buffer, nullptr) << "their buffers kept";
  EXPECT_EQ(a->get_mesh()->get_vertexCount(), 8);
}

TEST_F(DrawCallTest, IndexCacheKeepsElevenArrays) {
  const int32_t start = UIDrawCall::get_indexCacheCount();
  // Asks for twelve different sizes, from 400 to 444 vertices, one more than the cache holds. The
  // result is 11 whatever earlier tests left in it, and the starting count only serves the failure
  // message.
  for (int32_t quads = 100; quads < 112; ++quads) UIDrawCall::GetQuadIndices(quads * 4, quads * 6);
  EXPECT_EQ(UIDrawCall::get_indexCacheCount(), 11) << "from " << start;
}

TEST_F(DrawCallTest, GeometryThatIsNotWholeQuadsIsRefused) {
  UIPanel* panel = NewPanel("Panel");
  UIDrawCall* dc = NewDrawCall(panel);
  // A good upload comes first, so the mesh holds 8 vertices and its clearing to 0 can be seen.
  AddQuads(dc, 8);
  dc->UpdateGeometry(2);
  LogCapture log;
  // Six vertices are one quad and a half. The message ends with the vertex count, which tells this
  // refusal from the next.
  AddQuads(dc, 6);
  dc->UpdateGeometry(1);
  EXPECT_TRUE(log.Contains(std::string(Tarq::Texts::kBadGeometryMessage) + "6")) << log.Text();
  EXPECT_EQ(dc->get_mesh()->get_vertexCount(), 0) << "the mesh is cleared";
  EXPECT_EQ(dc->verts->size, 0);
  AddQuads(dc, 8);
  // Shortens the UV list alone: 8 vertices are whole quads, but 7 UVs no longer match them.
  dc->uvs->size = 7;
  dc->UpdateGeometry(2);
  EXPECT_TRUE(log.Contains(std::string(Tarq::Texts::kBadGeometryMessage) + "8"));
}

TEST_F(DrawCallTest, MeshAndMaterialCarryTheirHideFlagsAndQueue) {
  UIPanel* panel = NewPanel("Panel");
  UIDrawCall* dc = NewDrawCall(panel);
  dc->set_renderQueue(3007);
  AddQuads(dc, 4);
  dc->UpdateGeometry(1);
  EXPECT_EQ(int32_t(dc->get_mesh()->get_hideFlags()), 52);
  ASSERT_TRUE(VE::Present(dc->get_dynamicMaterial()));
  // The material's flags are the mesh's 52 plus the bit 8.
  EXPECT_EQ(int32_t(dc->get_dynamicMaterial()->get_hideFlags()), 60);
  EXPECT_EQ(dc->get_effectiveRenderQueue(), 3007);
  EXPECT_EQ(RuntimeApi::StringToUTF8(dc->get_dynamicMaterial()->get_name()),
            std::string(Tarq::Texts::kMaterialNamePrefix) + Tarq::Texts::kDefaultWidgetShader);
}

TEST_F(DrawCallTest, NestedSoftClipPanelsTakeTheCountVariantAndBothLevels) {
  UIPanel* outer = NewPanel("Outer");
  outer->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  outer->set_baseClipRegion(VE::Vector4{10.0f, 20.0f, 400.0f, 200.0f});
  outer->softEdge = VE::Vector2{4.0f, 4.0f};
  UIPanel* inner = NewPanel("Inner", outer->get_transform());
  inner->get_transform()->set_localPosition(VE::Vector3{30.0f, 40.0f, 0.0f});
  inner->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  inner->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 200.0f, 100.0f});
  inner->softEdge = VE::Vector2{0.0f, 0.0f};
  ASSERT_EQ(inner->GetParentPanel(), outer);
  // Placing the draw calls fills each panel's shader clip range, which keeps the centre and halves
  // the size: width 200 becomes 100, width 400 becomes 200. Rendering reads it, so this comes
  // first.
  outer->PlaceDrawCalls();
  inner->PlaceDrawCalls();
  EXPECT_EQ(inner->shaderClipRange.z, 100.0f);
  EXPECT_EQ(outer->shaderClipRange.x, 10.0f);
  EXPECT_EQ(outer->shaderClipRange.z, 200.0f);
  UIDrawCall* dc = NewDrawCall(inner);
  AddQuads(dc, 4);
  dc->UpdateGeometry(1);
  // The inner panel and the outer one above it both clip, which gives the count of 2 and the
  // shader's suffix.
  EXPECT_EQ(dc->get_clipCount(), 2);
  EXPECT_EQ(RuntimeApi::StringToUTF8(dc->get_shader()->get_name()),
            std::string("Hidden/") + Tarq::Texts::kDefaultWidgetShader + " 2");
  // Called by hand, as nothing renders here; this step writes the clip vectors into the material.
  dc->OnWillRenderObject();
  VE::Material* m = dc->get_dynamicMaterial();
  auto vector = [&](const char* name) {
    const VE::Color c = m->GetColorByName(S(name));
    return std::vector<float>{c.r, c.g, c.b, c.a};
  };
  // Level 0 is the inner panel: its centre is 0, and the scales are 1/100 and 1/50 from its half
  // size.
  EXPECT_EQ(vector("_ClipRange0"), (std::vector<float>{0.0f, 0.0f, 0.01f, 0.02f}));
  // A soft edge of 0 gives 1000 in place of a division by zero.
  EXPECT_EQ(vector("_ClipArgs0"), (std::vector<float>{1000.0f, 1000.0f, 0.0f, 1.0f}));
  // Level 1 is the outer panel seen from the inner one at (30, 40): (30 - 10) / 200 = 0.1 and (40
  // - 20) / 100 = 0.2, with scales 1/200 and 1/100.
  EXPECT_EQ(vector("_ClipRange1"), (std::vector<float>{0.1f, 0.2f, 0.005f, 0.01f}));
  // Half size over soft edge: 200 / 4 = 50 and 100 / 4 = 25.
  EXPECT_EQ(vector("_ClipArgs1"), (std::vector<float>{50.0f, 25.0f, 0.0f, 1.0f}));
}

TEST_F(DrawCallTest, ShaderNamesLoseTheirVariantMarksBeforeTheChoice) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetClippingMode(UIDrawCall::Clipping::MaskTexture);
  // The given name already has the hidden prefix and a count. Both have to come off first, or the
  // new suffix would be added to the old one.
  UIDrawCall* dc = UIDrawCall::CreateForPanel(panel, nullptr, nullptr, FindShader(std::string("Hidden/Test/Other 2")));
  dc->panel = panel;
  AddQuads(dc, 4);
  dc->UpdateGeometry(1);
  EXPECT_TRUE(dc->get_isTextureClip());
  EXPECT_EQ(RuntimeApi::StringToUTF8(dc->get_shader()->get_name()),
            std::string("Hidden/Test/Other") + Tarq::Texts::kTextureClipSuffix);
  // The new mode shows in the shader after the next upload, which needs fresh vertices.
  panel->SetClippingMode(UIDrawCall::Clipping::None);
  AddQuads(dc, 4);
  dc->UpdateGeometry(1);
  EXPECT_EQ(RuntimeApi::StringToUTF8(dc->get_shader()->get_name()), "Test/Other")
      << "the base name without the count suffix";
}

TEST_F(DrawCallTest, ReleasedWhilePlayingIsParkedAndReused) {
  UIPanel* panel = NewPanel("Panel");
  UIDrawCall* dc = NewDrawCall(panel);
  EXPECT_EQ(UIDrawCall::CountForPanel(panel), 1);
  // Parking depends on play mode, which the base fixture switches on.
  UIDrawCall::Release(dc);
  EXPECT_EQ(UIDrawCall::get_inactiveList()->size, 1);
  EXPECT_FALSE(dc->get_gameObject()->get_activeSelf());
  EXPECT_FALSE(VE::Present(dc->ownerPanel)) << "a parked draw call holds no panel";
  // No shader is given this time; the parked draw call is handed out again and its object
  // reactivated.
  UIDrawCall* again = UIDrawCall::CreateForPanel(panel, nullptr, nullptr, nullptr);
  EXPECT_EQ(again, dc);
  EXPECT_TRUE(dc->get_gameObject()->get_activeSelf());
  EXPECT_EQ(UIDrawCall::get_inactiveList()->size, 0);
}

}  // namespace
}  // namespace widget_toolkit_tests
