// The sprite's outline road through the installed tracer: a non-polygon sprite's opaque pixels
// become the 2D polygon's paths in world units from the pivot.

#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Meshes/Renderers/Polygon2D.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"

TEST_F(RendererTest, ASpritesOpaquePixelsBecomeThePolygonsPaths) {
  // An 8 x 6 texture whose pixels 1..5 x 1..3 are opaque; the sprite's rect is exactly them.
  Texture2D* texture = NewTestObject<Texture2D>();
  ASSERT_TRUE(texture->InitTexture(8, 6, kTexFormatRGBA32, 0, 1, -1, 0));
  std::vector<ColorRGBA32> pixels(48, ColorRGBA32(255, 255, 255, 0));
  for (int32_t y = 1; y <= 3; ++y)
    for (int32_t x = 1; x <= 5; ++x) pixels[size_t(y * 8 + x)] = ColorRGBA32(255, 255, 255, 255);
  texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
  Sprite* sprite = NewTestObject<Sprite>();
  sprite->SetRect(Rectf(1, 1, 5, 3));
  sprite->SetOffset(Vector2f(0, 0));
  sprite->SetPixelsToUnits(100.0f);
  sprite->GetRenderData().texture = PPtr<Texture2D>(texture->GetInstanceID());
  Polygon2D polygon;
  ASSERT_TRUE(polygon.GenerateFromSprite(*sprite, Vector2f(0, 0), 0, true, 0.5f));
  ASSERT_EQ(polygon.GetPathCount(), 1u);
  const Polygon2D::Path& path = polygon.GetPath(0);
  const Vector2f expected[4] = {{-0.025f, 0.015f}, {-0.025f, -0.015f}, {0.025f, -0.015f}, {0.025f, 0.015f}};
  ASSERT_EQ(path.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(path[i].x, expected[i].x, 1e-6f) << i;
    EXPECT_NEAR(path[i].y, expected[i].y, 1e-6f) << i;
  }
}
