// Text meshes: the cached layout copied into the mesh of their own, scaled by the font's pixel
// scale and the character size with y up and placed by anchor and alignment; the game
// object's MeshRenderer given the mesh; every live one rebuilt when a font texture is rebuilt.

#include "Runtime/Text/TextMesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextCache.h"
#include "tests/Runtime/Text/TextTestSupport.h"

using namespace TextRenderingPrivate;

namespace {

class TextMeshTest : public text_test::TextWorldTest {
 protected:
  void TearDown() override {
    TextCache::Clear();
    TextWorldTest::TearDown();
  }
  static std::vector<Vector3f> Vertices(const Mesh& mesh) {
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.GetVertices(out.data());
    return out;
  }
};

}  // namespace

TEST_F(TextMeshTest, TheMeshIsTheCachedLayoutScaledFlippedAndPlacedByAnchorAndAlignment) {
  // The round font: "a b" is 25 x 20 pixels; pixel scale 0.1 x character size 2 = 0.2.
  struct Case {
    int16_t anchor, alignment;
    float ox, oy;  // the origin offset in pixels
  };
  const Case cases[] = {{0, 0, 0.0f, 0.0f},     // upper left
                        {4, 3, 0.0f, 10.0f},    // middle centre: centred on x (-12.5 + 12.5), half the height
                        {8, 2, 0.0f, 20.0f},    // lower right: right-aligned text moved back by its width
                        {2, 0, -25.0f, 0.0f}};  // upper right with left alignment: the block ends at x = 0
  Font* font = MakeRoundFont();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    TextMesh text;
    text.m_Text = u"a b";
    text.m_Font = font;
    text.m_Anchor = c.anchor;
    text.m_Alignment = c.alignment;
    text.m_CharacterSize = 2.0f;
    text.m_OffsetZ = 3.0f;
    text.ApplyToMesh();
    const Mesh* mesh = text.GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHideFlags(), 61);
    const TextCacheEntry* entry = TextCache::Resolve(
        TextCache::GetGenerator(reinterpret_cast<const uint16_t*>(u"a b"), 3, font, c.anchor, c.alignment, true, false,
                                kOpaqueWhite32, 0, 0.0f, 4.0f, 1.0f, 1.0f, 0));
    ASSERT_NE(entry, nullptr);
    const std::vector<Vector3f> laidOut = Vertices(*entry->GetMesh()), placed = Vertices(*mesh);
    ASSERT_EQ(placed.size(), laidOut.size());
    ASSERT_EQ(placed.size(), 16u);
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_FLOAT_EQ(placed[i].x, 0.2f * (laidOut[i].x + c.ox)) << i;
      EXPECT_FLOAT_EQ(placed[i].y, 0.2f * (c.oy - laidOut[i].y)) << i;
      EXPECT_FLOAT_EQ(placed[i].z, 3.0f) << i;
    }
    // The bounds go through the same matrix.
    const Vector3f centre = entry->GetMesh()->GetBounds().GetCenter();
    EXPECT_FLOAT_EQ(mesh->GetBounds().GetCenter().x, 0.2f * (centre.x + c.ox));
    EXPECT_FLOAT_EQ(mesh->GetBounds().GetCenter().y, 0.2f * (c.oy - centre.y));
    EXPECT_FLOAT_EQ(mesh->GetBounds().GetExtent().x, 0.2f * 12.5f);
    EXPECT_FLOAT_EQ(mesh->GetBounds().GetExtent().y, 0.2f * 10.0f);
    EXPECT_EQ(mesh->GetSubMeshCount(), entry->GetMesh()->GetSubMeshCount());
  }
}

TEST_F(TextMeshTest, TheGameObjectsMeshRendererIsGivenTheMeshAndTheMeshGoesWithTheTextMesh) {
  GameObject* go = CreateGameObjectFromScript("Sign");
  auto* renderer = static_cast<MeshRenderer*>(AddComponentByClass(*go, MeshRenderer::kClassID, nullptr, nullptr));
  ASSERT_NE(renderer, nullptr);
  int32_t meshID = 0;
  {
    TextMesh text;
    text.m_Text = u"ab";
    text.m_Font = MakeRoundFont();
    text.m_GameObject = go;
    text.ApplyToMesh();
    ASSERT_NE(text.GetMesh(), nullptr);
    meshID = text.GetMesh()->GetInstanceID();
    EXPECT_EQ(renderer->GetMeshReference(), meshID);
    // A second refresh keeps the same mesh.
    text.ApplyToMesh();
    EXPECT_EQ(text.GetMesh()->GetInstanceID(), meshID);
  }
  EXPECT_EQ(PPtr<Mesh>(meshID).Dereference(), nullptr);
  DestroyGameObjectHierarchy(*go);
}

TEST_F(TextMeshTest, AFontTextureRebuildRebuildsEveryLiveTextMeshFromAFreshCache) {
  Font* font = MakeDynamicFont(16);
  TextMesh first, second;
  first.m_Text = u"ab";
  second.m_Text = u"cd";
  for (TextMesh* text : {&first, &second}) {
    text->m_Font = font;
    text->ApplyToMesh();
    ASSERT_NE(text->GetMesh(), nullptr);
  }
  // Emptied meshes come back with their text after the rebuild.
  for (TextMesh* text : {&first, &second}) text->GetMesh()->Clear(false);
  RebuildAllDynamicFontTextures();
  for (TextMesh* text : {&first, &second}) EXPECT_EQ(text->GetMesh()->GetVertexCount(), 12u);
  EXPECT_EQ(TextCache::GetEntryCount(), 2u);
}

TEST_F(TextMeshTest, WithoutAnyFontTheMeshStaysEmpty) {
  TextMesh text;
  text.m_Text = u"ab";
  text.ApplyToMesh();  // no built-in font in this world
  ASSERT_NE(text.GetMesh(), nullptr);
  EXPECT_EQ(text.GetMesh()->GetVertexCount(), 0u);
}
