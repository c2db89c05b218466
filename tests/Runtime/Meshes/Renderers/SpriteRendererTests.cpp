// The sprite renderer over the null device: tint bytes, the channel mask, single draws with
// their warning, batched draws split into jobs and batches (worker jobs write the vertices),
// mirroring folded into the matrix, the external-alpha keyword and the animation binding.

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"

namespace {

/// The animation module's registry of custom bindings, as far as the sprite renderer uses it.
class FakeAnimationRegistry : public IAnimation {
 public:
  // The custom type is the key, so a second registration under the same type replaces the first.
  // The binding pointer is kept without taking ownership.
  void RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) override {
    bindings[customType] = {classID, binding};
  }
  std::map<int32_t, std::pair<int32_t, IAnimationBinding*>> bindings;
};

class SpriteRendererTest : public RendererTest {
 protected:
  // The fake registry goes in before the base set-up, so bindings registered from then on land in
  // it. The job queue comes last, once the device exists for the draws.
  void SetUp() override {
    SetAnimationInterface(&animation);
    RendererTest::SetUp();
    device.emplace();
    CreateJobQueue();
  }
  // The queue goes first so that no worker is still running when the objects and the device are
  // torn down. The device outlasts the base tear-down, and the interface pointer is cleared before
  // the fake it points to is destroyed with the fixture.
  void TearDown() override {
    DestroyJobQueue();
    RendererTest::TearDown();
    device.reset();
    SetAnimationInterface(nullptr);
  }
  /// A sprite of `quads` quads along x (4 vertices, 6 indices each).
  Sprite* MakeSprite(uint32_t vertexCount = 4) {
    Sprite* sprite = NewTestObject<Sprite>();
    sprite->SetRect(Rectf(0, 0, 64, 32));
    std::vector<SpriteVertex> vertices(vertexCount);
    // The corners repeat every four vertices: 0 to 3 give (0, 0), (1, 0), (0, 1) and (1, 1), and
    // vertex 4 is at (0, 0) again. Only the vertex and index counts matter to the batching tests.
    for (uint32_t i = 0; i < vertexCount; ++i)
      vertices[i] = SpriteVertex{{float(i % 2), float(i / 2 % 2), 0}, {0.5f, 0.25f}};
    std::vector<uint16_t> indices;
    // A trailing group of fewer than four vertices gets no quad. The largest sprite used here has
    // 32768 vertices, so its highest index is 32767 and fits in 16 bits.
    for (uint32_t q = 0; q + 4 <= vertexCount; q += 4)
      for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(q + k));
    // With fewer than four vertices one triangle stands in for the quad, which still needs three
    // vertices to point at.
    if (indices.empty()) indices = {0, 1, 2};
    sprite->SetGeometry(vertices.data(), vertices.size(), indices.data(), indices.size());
    return sprite;
  }
  SpriteRenderer* MakeRenderer(Sprite* sprite) {
    auto* renderer = AddTo<SpriteRenderer>(Make("S"), kSpriteRendererClassID);
    // Instance ID 0 means no sprite.
    renderer->SetSprite(sprite ? sprite->GetInstanceID() : 0);
    return renderer;
  }
  /// The draws of renderers as the batcher hands them over, each with its world matrix.
  DrawBatchFrame Frame(const std::vector<SpriteRenderer*>& renderers, const std::vector<Matrix4x4f>& matrices) {
    // The returned frame points into this member, so a frame is valid until the next call to
    // Frame. An empty matrix list means identity for all draws; otherwise there must be one matrix
    // per renderer.
    draws.clear();
    for (size_t i = 0; i < renderers.size(); ++i)
      draws.push_back(PendingDraw{matrices.empty() ? Matrix4x4f::identity : matrices[i], renderers[i], -1, 0, 0});
    DrawBatchFrame frame;
    // Taken after the loop, because push_back may move the storage.
    frame.draws = draws.data();
    frame.count = int32_t(draws.size());
    frame.dynamicBatching = 1;
    return frame;
  }
  static DrawBatchPass Pass(uint32_t channels) {
    DrawBatchPass pass;
    pass.channels.Assign(kVertexInputPosition, kShaderChannelVertex);
    // Written after Assign, so the mask is exactly the argument whatever Assign did to it.
    pass.channels.channelMask = channels;
    return pass;
  }
  const dynamic_array<NullDrawRecord>& Draws() { return device->device->GetRecordedDraws(); }

  FakeAnimationRegistry animation;
  // Optional so that the device's lifetime can be placed inside SetUp and TearDown, in the order
  // those need, instead of following the fixture's.
  std::optional<NullDeviceScope> device;
  std::vector<PendingDraw> draws;
};

TEST(SpriteTint, BytesAreLinearOnlyInTheLinearColourSpace) {
  struct Case {
    ColorRGBAf tint;
    bool linear;
    ColorRGBA32 bytes;
  } cases[] = {{{0.5f, 0.5f, 0.5f, 0.5f}, true, ColorRGBA32(55, 55, 55, 128)},
               {{0.5f, 0.5f, 0.5f, 0.5f}, false, ColorRGBA32(128, 128, 128, 128)},
               {{2.0f, 0.0f, 1.0f, 1.0f}, true, ColorRGBA32(255, 0, 255, 255)}};
  // Traced: 0.5 converts to about 0.214 in linear space, and 0.214 * 255 rounds to 55. Alpha is
  // never converted, so 0.5 * 255 = 127.5 rounds to 128 in both modes. A component of 2.0 is
  // clamped to 255.
  for (const Case& c : cases) {
    const ColorRGBA32 b = SpriteTintToColor32(c.tint, c.linear);
    EXPECT_EQ(std::memcmp(&b, &c.bytes, 4), 0) << int(b.r) << " " << int(b.a);
  }
}

TEST(SpriteTint, GammaBytesMatchTheColourConversion) {
  // Around every rounding step, out of range and NaN: the same bytes as ToColorRGBA32.
  std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1.0f, 1.5f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()};
  // k / 255 is the exact value of a byte and (k + 0.5) / 255 the point where rounding moves to the
  // next one. The neighbouring floats on both sides catch a conversion that is off by a single
  // representable step.
  for (int k = 0; k <= 255; ++k)
    for (float v : {k / 255.0f, (k + 0.5f) / 255.0f})
      values.insert(values.end(), {std::nextafter(v, -1.0f), v, std::nextafter(v, 2.0f)});
  // The four components are four consecutive values with wrap-around, so each value passes through
  // red, green, blue and alpha in turn, and NaN gets mixed with ordinary neighbours.
  for (size_t i = 0; i < values.size(); ++i) {
    const ColorRGBAf tint(values[i], values[(i + 1) % values.size()], values[(i + 2) % values.size()],
                          values[(i + 3) % values.size()]);
    const ColorRGBA32 expected = tint.ToColorRGBA32(), got = SpriteTintToColor32(tint, false);
    ASSERT_EQ(std::memcmp(&got, &expected, 4), 0) << "component " << values[i];
  }
}

TEST(SpriteChannels, TangentsBringNormalsAlong) {
  struct Case {
    uint32_t pass, mask;
  } cases[] = {{0x01, 0x0D}, {0x03, 0x0F}, {0x80, 0x8F}, {0x82, 0x8F}, {0xFF, 0x8F}};
  // The bits 0x0D are in the result whatever the pass asks for, so 0x01 becomes 0x0D. Bit 0x80
  // also brings 0x02, which is why 0x80 gives 0x8F. Bits 0x70 are dropped: 0xFF gives 0x8F too.
  for (const Case& c : cases) EXPECT_EQ(GetSpriteChannelMask(c.pass), c.mask) << c.pass;
}

TEST_F(SpriteRendererTest, BoundsComeFromTheSpriteAndAnEmptyBoxWithoutOne) {
  SpriteRenderer* renderer = MakeRenderer(nullptr);
  EXPECT_EQ(renderer->GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));
  Sprite* sprite = MakeSprite();
  sprite->SetOffset(Vector2f(-32, -16));
  renderer->SetSprite(sprite->GetInstanceID());
  EXPECT_NEAR(renderer->GetLocalAABB().GetCenter().x, 0.32f, 1e-6f);
  renderer->SetFlipX(true);
  // Marking the bounds dirty before the next read makes sure the mirrored centre comes from a
  // fresh computation and not from the box read above.
  renderer->SetBoundsDirty();
  EXPECT_NEAR(renderer->GetLocalAABB().GetCenter().x, -0.32f, 1e-6f);
  EXPECT_FALSE(renderer->GetCastShadows());
  EXPECT_EQ(renderer->GetLightProbeUsage(), 0);
}

TEST_F(SpriteRendererTest, RenderDrawsSubsetZeroAndWarnsForOthers) {
  Sprite* sprite = MakeSprite();
  SpriteRenderer* renderer = MakeRenderer(sprite);
  renderer->GetGameObject().SetName("Hero");
  LogCapture log;
  // Subset 1 has nothing to draw in a sprite, so the call ends in the warning, which carries the
  // object's name, and records no draw.
  renderer->Render(1, Pass(1).channels);
  EXPECT_NE(log.Text().find("Hero has more than 1 material attached to its SpriteRenderer."), std::string::npos);
  EXPECT_TRUE(Draws().empty());
  renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
  renderer->Render(0, Pass(1).channels);
  ASSERT_EQ(Draws().size(), 1u);
  // 24 bytes are 12 of position, 4 of colour and 8 of texture coordinates.
  EXPECT_EQ(Draws()[0].stride, 24u);
  EXPECT_EQ(Draws()[0].indices.size(), 6u);
  const uint8_t* v = Draws()[0].GetDrawnVertex(0);
  EXPECT_EQ(v[12], 255);  // colour right after the position
  EXPECT_EQ(v[13], 0);
  EXPECT_EQ(sprite->GetRenderData().shared->GetRefCount(), 1) << "the draw gave its reference back";
}

TEST_F(SpriteRendererTest, SixtyFiveSpritesMakeTwoJobsOfOneDraw) {
  Sprite* sprite = MakeSprite();
  std::vector<SpriteRenderer*> renderers;
  for (int i = 0; i < 65; ++i) renderers.push_back(MakeRenderer(sprite));
  // The call on one renderer draws the whole frame. A job takes at most 64 sprites, so the 65th
  // starts a second job at vertex 64 * 4 = 256. The batch is still one, since 260 vertices stay
  // under its limit.
  renderers[0]->RenderMultiple(Frame(renderers, {}), Pass(1));
  EXPECT_EQ(GetLastSpriteBatchStats().jobs, 2);
  EXPECT_EQ(GetLastSpriteBatchStats().lastJobFirstVertex, 256u);
  EXPECT_EQ(GetLastSpriteBatchStats().batches, 1);
  ASSERT_EQ(Draws().size(), 1u);
  ASSERT_EQ(Draws()[0].indices.size(), 65u * 6);
  // Index 384 is the first one written by the second job: the sprite's own 0 becomes 256 and its 2
  // becomes 258.
  EXPECT_EQ(Draws()[0].indices[64 * 6], 256) << "the second job's indices are rebased";
  EXPECT_EQ(Draws()[0].indices[64 * 6 + 2], 258);
  EXPECT_EQ(sprite->GetRenderData().shared->GetRefCount(), 1) << "every job reference went back";
}

TEST_F(SpriteRendererTest, ABatchEndsBeforeReaching32768Vertices) {
  Sprite* big = MakeSprite(32764);
  Sprite* small = MakeSprite(4);
  std::vector<SpriteRenderer*> renderers = {MakeRenderer(big), MakeRenderer(small), MakeRenderer(small)};
  // The limit is exclusive: 32764 + 4 = 32768 already ends the batch. The two small sprites then
  // share the second one, with 8 vertices.
  renderers[0]->RenderMultiple(Frame(renderers, {}), Pass(1));
  EXPECT_EQ(GetLastSpriteBatchStats().batches, 2) << "32764 + 4 reaches the limit";
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(SpriteRendererTest, ASpriteTooLargeForAnyBatchIsDrawnAlone) {
  Sprite* huge = MakeSprite(32768);
  Sprite* small = MakeSprite(4);
  std::vector<SpriteRenderer*> renderers = {MakeRenderer(small), MakeRenderer(huge), MakeRenderer(small)};
  // The huge sprite cannot fit even in an empty batch, so it splits the list: one batch before it,
  // its own draw, one batch after it. That makes three draws but two batches.
  renderers[0]->RenderMultiple(Frame(renderers, {}), Pass(1));
  EXPECT_EQ(GetLastSpriteBatchStats().drawnAlone, 1);
  EXPECT_EQ(GetLastSpriteBatchStats().batches, 2);
  EXPECT_EQ(Draws().size(), 3u);
  EXPECT_EQ(huge->GetRenderData().shared->GetRefCount(), 1);
}

TEST_F(SpriteRendererTest, EveryReferenceGoesBackWhateverTheRunsOfSprites) {
  // Runs of one sprite share their references; runs cross jobs, batch ends and sprite-less
  // renderers here, and a repeated sprite is the one that ends a batch.
  Sprite* a = MakeSprite(4);
  Sprite* b = MakeSprite(4);
  Sprite* big = MakeSprite(32760);
  std::vector<SpriteRenderer*> renderers;
  auto add = [&](Sprite* sprite, int count) {
    for (int i = 0; i < count; ++i) renderers.push_back(MakeRenderer(sprite));
  };
  add(a, 70);
  add(b, 1);
  add(a, 3);
  add(big, 2);  // each ends the batch before it
  add(a, 1);
  add(nullptr, 1);
  add(b, 2);  // the first reaches 32768 and starts the last batch
  // Traced: 70 + 1 + 3 quads make 296 vertices, and 32760 more would pass the limit, so batch one
  // holds 74 sprites. The second big sprite ends batch two. Batch three is that sprite plus one
  // quad, 32764 vertices; the renderer without a sprite adds none, and the next quad would reach
  // 32768. Batch four holds the last two quads.
  renderers[0]->RenderMultiple(Frame(renderers, {}), Pass(1));
  EXPECT_EQ(GetLastSpriteBatchStats().batches, 4);
  ASSERT_EQ(Draws().size(), 4u);
  EXPECT_EQ(Draws()[0].indices.size(), 74u * 6);
  EXPECT_EQ(Draws()[3].indices.size(), 2u * 6);
  // A count of 1 is the sprite's own reference. More would mean one was kept by a job or batch,
  // less that one was returned twice.
  for (Sprite* sprite : {a, b, big})
    EXPECT_EQ(sprite->GetRenderData().shared->GetRefCount(), 1) << "every reference taken went back once";
}

TEST_F(SpriteRendererTest, MirroringIsFoldedIntoTheJobsMatrix) {
  Sprite* sprite = MakeSprite();
  SpriteRenderer* renderer = MakeRenderer(sprite);
  renderer->SetFlipX(true);
  Matrix4x4f world;
  world.SetTranslate(Vector3f(10, 0, 0));
  renderer->RenderMultiple(Frame({renderer}, {world}),
                           Pass(kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTangent));
  ASSERT_EQ(Draws().size(), 1u);
  // The 52 bytes are position at 0, normal at 12, tangent at 36, and between 24 and 36 the colour
  // with the texture coordinates. With normals present the colour no longer follows the position
  // directly.
  ASSERT_EQ(Draws()[0].stride, 52u);
  // Vertex 1 of the sprite is at (1, 0, 0): mirrored to 9.
  const uint8_t* v = Draws()[0].GetDrawnVertex(1);
  // The flip applies to the sprite's local x and not to the translation: -1 * 1 + 10 = 9. Applied
  // after the translation it would give -11.
  EXPECT_EQ(ReadFloat(v, 0), 9.0f);
  EXPECT_EQ(ReadFloat(v, 20), -1.0f);  // normal -(third column)
  EXPECT_EQ(ReadFloat(v, 36), -1.0f);  // tangent: the negated first column
  EXPECT_EQ(ReadFloat(v, 48), -1.0f);
}

TEST_F(SpriteRendererTest, AnAlphaTextureTurnsTheExternalAlphaKeywordOn) {
  Material* material = Material::CreateObject();
  Sprite* withAlpha = MakeSprite();
  Texture2D* alpha = NewTestObject<Texture2D>();
  withAlpha->GetRenderData().alphaTexture = PPtr<Texture2D>(alpha->GetInstanceID());
  Sprite* plain = MakeSprite();
  SpriteRenderer* renderer = MakeRenderer(nullptr);
  // The material is assigned before the sprite, so that SetSprite has a material to set the
  // keyword on.
  renderer->SetMaterialRefAt(material->GetInstanceID(), 0);
  renderer->SetSprite(withAlpha->GetInstanceID());
  EXPECT_NE(material->GetShaderKeywordString().find("ETC1_EXTERNAL_ALPHA"), std::string::npos);
  // The texture itself goes into the renderer's own properties, so the material carries the
  // keyword but not this sprite's texture.
  EXPECT_NE(renderer->GetCustomProperties()->GetProperties().FindTextureValue(FastPropertyName::IdForName("_AlphaTex")),
            nullptr);
  // Swapping to a sprite without an alpha texture has to clear the keyword again, or the material
  // would keep asking for one.
  renderer->SetSprite(plain->GetInstanceID());
  EXPECT_EQ(material->GetShaderKeywordString().find("ETC1_EXTERNAL_ALPHA"), std::string::npos);
}

TEST_F(SpriteRendererTest, TheAnimationBindingSwapsTheSprite) {
  auto found = animation.bindings.find(23);
  ASSERT_NE(found, animation.bindings.end()) << "registered with the animation module";
  EXPECT_EQ(found->second.first, kSpriteRendererClassID);
  const IAnimationBinding& binding = *found->second.second;
  GenericBinding generic;
  // Both the attribute name and the flag have to match: the right name with false is refused, and
  // so is another name with true.
  EXPECT_TRUE(binding.GenerateBinding("m_Sprite", true, generic));
  EXPECT_FALSE(binding.GenerateBinding("m_Sprite", false, generic));
  EXPECT_FALSE(binding.GenerateBinding("m_Color", true, generic));
  Sprite* sprite = MakeSprite();
  SpriteRenderer* renderer = MakeRenderer(nullptr);
  BoundCurve curve;
  EXPECT_EQ(binding.BindValue(*renderer, generic, curve), kSpriteClassID);
  // The accessors reach the renderer through this field, so it has to be set before any value is
  // read or written.
  curve.targetObject = renderer;
  binding.SetPPtrValue(curve, sprite->GetInstanceID());
  EXPECT_EQ(renderer->GetSpriteID(), sprite->GetInstanceID());
  EXPECT_EQ(binding.GetPPtrValue(curve), sprite->GetInstanceID());
  // The bound value is an object reference, so reading it as a float gives a plain 0.
  EXPECT_EQ(binding.GetFloatValue(curve), 0.0f);
}

}  // namespace
