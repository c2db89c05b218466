// The engine-sprite widget (padding, fixed aspect, its fill, shader and premultiplied answer),
// its frame animation, the atlas sprite frame animation, and the allocation-free steady state of
// fills and animations.
#include <gc/gc.h>

#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite2D.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite2DAnimation.h"
#include "Game/Toolkits/Widgets/Drawing/UISpriteAnimation.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestClasses.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UISprite2D;
using Tarq::UISpriteBase;

// Builds engine sprites, atlases and widgets in code and checks what the widgets draw and which
// frame the animations show. EngineSpriteTest makes the sprites and widgets, and
// FrameAnimationTest adds a frame array on top of it, while AtlasAnimationTest works from named
// atlas entries instead. Time is fed in by hand, through Step for engine sprites and Advance for
// atlas sprites, so the frame reached does not depend on how fast the test runs. A sprite handed
// over through nextSprite reaches the widget only in its OnFrame.
constexpr char kPremultipliedEngineShader[] = "Test/Premultiplied Sprites";

class EngineSpriteTest : public DrawingTest {
 protected:
  // The base set-up runs first, then the shader is registered under its name, because the
  // premultiplied test looks it up with FindShader.
  void SetUp() override {
    DrawingTest::SetUp();
    AddShader(kPremultipliedEngineShader);
  }
  /// An engine sprite of `rect`'s size whose packed rectangle is textureRect at offset.
  VE::Sprite* NewEngineSprite(VE::Texture2D* texture, Rectf rect, Rectf textureRect, Vector2f offset) {
    // The native object is made and reset before its rectangles are written, so the reset cannot
    // undo them. A null texture leaves the reference as the reset left it. Callers get the
    // scripting wrapper, which is what the widget and animation fields hold.
    auto* sprite =
        static_cast<::Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->ResetToDefaults();
    sprite->SetRect(rect);
    sprite->GetRenderData().textureRect = textureRect;
    sprite->GetRenderData().textureRectOffset = offset;
    if (texture) sprite->GetRenderData().texture = PPtr<Texture2D>(texture->InstanceId());
    return static_cast<VE::Sprite*>(GetOrCreateScriptingWrapper(sprite));
  }
  // Size, type and sprite are in place before Start is called by hand, so Start already sees them.
  // Type and sprite are written to the fields directly and do not go through the setters. A null
  // parent leaves the object at the root, and a null sprite is allowed for the tests that need a
  // widget without one.
  UISprite2D* NewWidget(VE::Transform* parent, VE::Sprite* sprite, int32_t w, int32_t h,
                        UISpriteBase::Type type = UISpriteBase::Type::Simple) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Sprite2D"));
    if (parent) object->get_transform()->SetParent(parent, false);
    auto* widget = object->AddComponentGeneric<UISprite2D>();
    widget->SetDimensions(w, h);
    widget->type = type;
    widget->sprite = sprite;
    widget->Start();
    return widget;
  }
};

TEST_F(EngineSpriteTest, TransparentPaddingIsCutOffTheDrawnRectangle) {
  VE::Texture2D* tex = NewTexture2D(64, 64);
  // The packed part is 30 x 28 of 32 x 32 at offset (1, 2), so the padding is 1 left, 32 - 30 - 1
  // = 1 right, 2 below and 32 - 28 - 2 = 2 above.
  VE::Sprite* even = NewEngineSprite(tex, Rectf{0, 0, 32, 32}, Rectf{10, 10, 30, 28}, Vector2f{1, 2});
  VE::Sprite* shifted = NewEngineSprite(tex, Rectf{0, 0, 32, 32}, Rectf{10, 10, 30, 28}, Vector2f{0, 2});
  struct Case {
    VE::Sprite* sprite;
    int32_t flip;
    UISpriteBase::Type type;
    VE::Vector4 expected;
  };
  // The 64 x 64 widget doubles the 32 x 32 sprite, so one pixel of padding takes 2 units off an
  // edge: -32 + 2 = -30. The shifted sprite has 0 left and 2 right, giving -32 and 32 - 4 = 28,
  // and a horizontal flip swaps the two sides to -28 and 32.
  const Case cases[] = {
      {even, 0, UISpriteBase::Type::Simple, {-30, -28, 30, 28}},
      {even, 1, UISpriteBase::Type::Simple, {-30, -28, 30, 28}},  // equal paddings: the same edges
      {shifted, 0, UISpriteBase::Type::Simple, {-32, -28, 28, 28}},
      {shifted, 1, UISpriteBase::Type::Simple, {-28, -28, 32, 28}},
      {even, 0, UISpriteBase::Type::Tiled, {-32, -32, 32, 32}},  // tiled ignores the padding
  };
  UISprite2D* w = NewWidget(nullptr, even, 64, 64);
  // One widget serves all cases through plain field writes, so GetDrawingDimensions has to work
  // from the present fields on each call.
  for (const Case& c : cases) {
    w->sprite = c.sprite;
    w->flip = UISpriteBase::Flip(c.flip);
    w->type = c.type;
    const VE::Vector4 d = w->GetDrawingDimensions();
    EXPECT_EQ(d.x, c.expected.x) << c.flip << " " << int(c.type);
    EXPECT_EQ(d.y, c.expected.y);
    EXPECT_EQ(d.z, c.expected.z) << c.flip << " " << int(c.type);
    EXPECT_EQ(d.w, c.expected.w);
  }
}

TEST_F(EngineSpriteTest, FixedAspectNarrowsTheDrawnArea) {
  VE::Sprite* square = NewEngineSprite(NewTexture2D(64, 64), Rectf{0, 0, 20, 20}, Rectf{0, 0, 20, 20}, Vector2f{0, 0});
  UISprite2D* w = NewWidget(nullptr, square, 100, 50);
  w->fixedAspect = true;
  w->OnFrame();
  // A square sprite in a 100 x 50 widget is drawn 50 wide, half the width, and centred, which
  // leaves a quarter free on either side.
  EXPECT_EQ(w->drawArea.x, 0.25f);
  EXPECT_EQ(w->drawArea.y, 0.0f);
  EXPECT_EQ(w->drawArea.z, 0.75f);
  EXPECT_EQ(w->drawArea.w, 1.0f);
  w->SetDimensions(50, 100);
  // The drawn area is worked out in OnFrame, so a new size shows in drawArea only after this call.
  // At 50 x 100 the free quarters lie below and above.
  w->OnFrame();
  EXPECT_EQ(w->drawArea.x, 0.0f);
  EXPECT_EQ(w->drawArea.y, 0.25f);
}

TEST_F(EngineSpriteTest, SpriteSwitchesLeaveThePanelOnlyOnAChange) {
  VE::Texture2D* tex = NewTexture2D(64, 64);
  VE::Sprite* a = NewEngineSprite(tex, Rectf{0, 0, 16, 16}, Rectf{0, 0, 16, 16}, Vector2f{0, 0});
  VE::Sprite* b = NewEngineSprite(tex, Rectf{0, 0, 16, 16}, Rectf{16, 0, 16, 16}, Vector2f{0, 0});
  Tarq::UIPanel* panel = NewPanel("Panel");
  UISprite2D* w = NewWidget(panel->get_transform(), a, 16, 16);
  // The widget has to be in a draw call first, or the checks that it stays there would prove
  // nothing.
  Frame();
  ASSERT_NE(w->drawCall, nullptr);
  w->SetSprite(a);
  EXPECT_NE(w->drawCall, nullptr) << "the same sprite stays in its draw call";
  // A waiting sprite is used up by OnFrame even when it equals the current one, but then the
  // widget keeps its draw call.
  w->nextSprite = a;
  w->OnFrame();
  EXPECT_EQ(w->nextSprite, nullptr);
  EXPECT_NE(w->drawCall, nullptr);
  w->nextSprite = b;
  w->OnFrame();
  EXPECT_EQ(w->GetSprite(), b);
  EXPECT_EQ(w->nextSprite, nullptr);
  // The geometry is filled again during the panel's frame, so the coordinates of the new sprite
  // can be read only after it.
  Frame();
  ASSERT_TRUE(w->HasVertices());
  // The rectangle starts at x 16 and is 16 x 16 in a 64 px texture: 16 / 64 = 0.25 and 32 / 64 =
  // 0.5 across, 16 / 64 = 0.25 up. Vertex 0 is the lower left corner and vertex 2 the upper right.
  EXPECT_EQ((*w->geometry->uvs->buffer)[0].x, 0.25f) << "the packed rectangle of the new sprite";
  EXPECT_EQ((*w->geometry->uvs->buffer)[2].x, 0.5f);
  EXPECT_EQ((*w->geometry->uvs->buffer)[2].y, 0.25f);
}

TEST_F(EngineSpriteTest, ShaderDefaultAndPremultipliedAnswer) {
  UISprite2D* w = NewWidget(nullptr, nullptr, 16, 16);
  ASSERT_TRUE(VE::Present(w->get_shader()));
  EXPECT_EQ(Text(w->get_shader()->get_name()), Tarq::Texts::kDefaultWidgetShader);
  // Asking before the material is set matters: an answer remembered from this call must not
  // outlive the change of material below.
  EXPECT_FALSE(w->GetPremultipliedAlpha());
  auto* m = RuntimeApi::New<VE::Material>(FindShader(kPremultipliedEngineShader));
  m->SetMainTexture(NewTexture2D(8, 8));
  w->set_material(m);
  EXPECT_TRUE(w->GetPremultipliedAlpha()) << "worked out again for the material";
  EXPECT_EQ(w->get_mainTexture(), m->GetMainTexture()) << "without a sprite the material's texture";
}

TEST_F(EngineSpriteTest, PixelPerfectTakesTheSpriteSizeMadeEven) {
  VE::Sprite* s = NewEngineSprite(NewTexture2D(64, 64), Rectf{0, 0, 31, 20}, Rectf{0, 0, 31, 20}, Vector2f{0, 0});
  UISprite2D* w = NewWidget(nullptr, s, 10, 10);
  w->MakePixelPerfect();
  // The odd width 31 is raised to 32, while 20 is even already and stays.
  EXPECT_EQ(w->GetWidth(), 32);
  EXPECT_EQ(w->GetHeight(), 20);
  w->type = UISpriteBase::Type::Sliced;
  w->SetBorder(VE::Vector4{2, 2, 2, 2});
  w->SetDimensions(50, 50);
  w->MakePixelPerfect();
  EXPECT_EQ(w->GetWidth(), 50) << "a bordered sliced sprite keeps its size";
}

class FrameAnimationTest : public EngineSpriteTest {
 protected:
  // The sprites of the latest NewAnimation call in array order, so a test can name a frame by its
  // index. A second call replaces them.
  std::vector<VE::Sprite*> m_Frames;
  // Frame i is the 8 x 8 cell at x = 8 * i, so up to eight frames fit side by side in the 64 px
  // texture. The sign of the rate gives the direction and 0 stands still. The component is
  // returned without being played.
  Tarq::UISprite2DAnimation* NewAnimation(VE::GameObject* object, int32_t frames, int32_t framerate, bool loop) {
    auto* array = ManagedArrayOf<VE::Sprite*>::New(frames);
    VE::Texture2D* tex = NewTexture2D(64, 64);
    m_Frames.clear();
    for (int32_t i = 0; i < frames; ++i) {
      (*array)[size_t(i)] = NewEngineSprite(tex, Rectf{0, 0, 8, 8}, Rectf{float(8 * i), 0, 8, 8}, Vector2f{0, 0});
      m_Frames.push_back((*array)[size_t(i)]);
    }
    auto* a = object->AddComponentGeneric<Tarq::UISprite2DAnimation>();
    a->frames = array;
    a->framerate = framerate;
    a->loop = loop;
    return a;
  }
  // A negative due time is already past, so each call makes Update take one step whatever the real
  // clock says. Update then writes the next due time, which is why it is planted again on every
  // call.
  static void Step(Tarq::UISprite2DAnimation* a) {
    a->nextFrameTime = -1.0f;  // the next frame is due
    a->Update();
  }
};

TEST_F(FrameAnimationTest, BackwardsOneShotStartsAtTheLastFrameAndStopsAfterTheFirst) {
  UISprite2D* w = NewWidget(nullptr, nullptr, 8, 8);
  Tarq::UISprite2DAnimation* a = NewAnimation(w->get_gameObject(), 3, -10, false);
  // Disabled first, so that IsPlaying afterwards shows that Play itself enables the component.
  a->set_enabled(false);
  a->Play();
  EXPECT_TRUE(a->IsPlaying());
  EXPECT_EQ(a->frameIndex, 2);
  EXPECT_EQ(w->nextSprite, m_Frames[2]) << "handed to the widget for its next update";
  Step(a);
  EXPECT_EQ(a->frameIndex, 1);
  Step(a);
  EXPECT_EQ(a->frameIndex, 0);
  EXPECT_EQ(w->nextSprite, m_Frames[0]);
  // The step beyond index 0 would wrap in a loop. A one-shot switches itself off there and keeps
  // the index.
  Step(a);
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_EQ(a->frameIndex, 0) << "the last frame stays shown";
  a->ResetToBeginning();
  // With a negative rate the beginning is the last frame, 3 - 1 = 2.
  EXPECT_EQ(a->frameIndex, 2);
}

TEST_F(FrameAnimationTest, ZeroRateNeverAdvancesAndNothingToShowDisables) {
  UISprite2D* w = NewWidget(nullptr, nullptr, 8, 8);
  Tarq::UISprite2DAnimation* a = NewAnimation(w->get_gameObject(), 3, 0, true);
  a->Play();
  // The frame is made due both times, so it is the zero rate and not the clock that holds the
  // index at 0.
  Step(a);
  Step(a);
  EXPECT_EQ(a->frameIndex, 0);
  EXPECT_TRUE(a->IsPlaying());
  auto* bare = RuntimeApi::New<VE::GameObject>(S("Bare"));
  Tarq::UISprite2DAnimation* lonely = NewAnimation(bare, 2, 10, true);
  lonely->Play();
  EXPECT_FALSE(lonely->IsPlaying()) << "neither a renderer nor a widget";
  // An empty array on an object that still has nothing to show it on: the component is enabled by
  // hand, and its own Update switches it off again.
  lonely->frames = ManagedArrayOf<VE::Sprite*>::New(0);
  lonely->set_enabled(true);
  lonely->Update();
  EXPECT_FALSE(lonely->IsPlaying());
}

TEST_F(FrameAnimationTest, LoopingForwardsOnASpriteRenderer) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Renderer"));
  auto* renderer = object->AddComponentGeneric<VE::SpriteRenderer>();
  ASSERT_TRUE(VE::Present(renderer));
  Tarq::UISprite2DAnimation* a = NewAnimation(object, 2, 10, true);
  a->Play();
  Step(a);
  EXPECT_EQ(a->frameIndex, 1);
  // A renderer gets its sprite at once, unlike a widget, so the native component is asked for the
  // instance ID of the frame.
  EXPECT_EQ(NativeReceiver<::SpriteRenderer>(renderer).GetSpriteID(), m_Frames[1]->InstanceId());
  Step(a);
  EXPECT_EQ(a->frameIndex, 0) << "wraps around";
  // A value above -1 proves that Update replaced the due time planted by Step.
  EXPECT_GT(a->nextFrameTime, -1.0f) << "the next frame is due a tenth of a second on";
}

class AtlasAnimationTest : public DrawingTest {
 protected:
  // The entries share one rectangle because these tests look only at names and order. The frame
  // list is not built here: a test calls RebuildFrames or SetNamePrefix after the atlas is filled.
  // Each call makes a new atlas and sprite and points m_Atlas and m_Sprite at them.
  Tarq::UISpriteAnimation* NewAnimation(std::initializer_list<const char*> names, bool loop = true) {
    auto* atlasObject = RuntimeApi::New<VE::GameObject>(S("Atlas"));
    m_Atlas = atlasObject->AddComponentGeneric<Tarq::UIAtlas>();
    for (const char* n : names) {
      auto* e = RuntimeApi::New<Tarq::UISpriteEntry>();
      e->name = S(n);
      e->SetRect(0, 0, 8, 8);
      m_Atlas->sprites->Add(e);
    }
    auto* object = RuntimeApi::New<VE::GameObject>(S("Animated"));
    m_Sprite = object->AddComponentGeneric<Tarq::UISprite>();
    m_Sprite->SetAtlas(m_Atlas);
    auto* a = object->AddComponentGeneric<Tarq::UISpriteAnimation>();
    a->loop = loop;
    a->snap = false;
    return a;
  }
  std::vector<std::string> Frames(Tarq::UISpriteAnimation* a) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < a->GetFrameCount(); ++i) out.push_back(Text(a->frameNames->get_Item(i)));
    return out;
  }
  Tarq::UIAtlas* m_Atlas = nullptr;
  Tarq::UISprite* m_Sprite = nullptr;
};

TEST_F(AtlasAnimationTest, PrefixSelectsAndOrdersTheFrames) {
  Tarq::UISpriteAnimation* a = NewAnimation({"run02", "run01", "walk01"});
  // Setting the prefix rebuilds the list by itself. The atlas holds run02 before run01, so the
  // expected order comes from sorting by name and not from the atlas.
  a->SetNamePrefix(S("run"));
  EXPECT_EQ(Frames(a), (std::vector<std::string>{"run01", "run02"}));
  EXPECT_EQ(a->target, m_Sprite) << "found on its own object";
  a->SetNamePrefix(S(""));
  EXPECT_EQ(Frames(a), (std::vector<std::string>{"run01", "run02", "walk01"}));
}

TEST_F(AtlasAnimationTest, TenFramesASecondInFloatSteps) {
  std::vector<std::string> names;
  // The numbers run from 10 to 21, two digits throughout, so sorting by name gives the same order
  // as counting.
  for (int i = 0; i < 12; ++i) names.push_back("f" + std::to_string(10 + i));
  Tarq::UISpriteAnimation* a = NewAnimation({});
  for (const std::string& n : names) {
    auto* e = RuntimeApi::New<Tarq::UISpriteEntry>();
    e->name = S(n.c_str());
    m_Atlas->sprites->Add(e);
  }
  // The entries went straight into the atlas list after the animation was made, so the frame names
  // must be collected now.
  a->RebuildFrames();
  a->SetFramesPerSecond(10);
  // At ten frames a second 0.25 s holds two steps of 0.1 and leaves 0.05, so the index goes from 0
  // to 2, which is f12.
  a->Advance(0.25f);
  EXPECT_EQ(a->frameIndex, 2);
  EXPECT_NEAR(a->elapsed, 0.05f, 1e-6f);
  EXPECT_EQ(Text(m_Sprite->GetSpriteName()), "f12");
  a->Rewind();
  // Cleared by hand so that the 0.05 left over from the first part cannot add to the next step.
  a->elapsed = 0.0f;
  // Uncapped, two seconds would be about twenty steps and would wrap past the twelve frames.
  a->Advance(2.0f);
  EXPECT_EQ(a->frameIndex, 9) << "one second counts; 1.0 less float steps of 0.1 stays above 0.1 nine times";
}

TEST_F(AtlasAnimationTest, OneShotStopsAfterItsLastFrameAndOneFrameNeverAnimates) {
  Tarq::UISpriteAnimation* a = NewAnimation({"a1", "a2", "a3"}, false);
  a->RebuildFrames();
  a->SetFramesPerSecond(10);
  std::vector<std::string> shown;
  for (int i = 0; i < 5; ++i) {
    a->Advance(0.11f);
    shown.push_back(Text(m_Sprite->GetSpriteName()));
  }
  // Each 0.11 s holds one step, and the rest adds up to 0.01, then 0.02. The third step runs past
  // a3: the index returns to 0 and the animation stops, but the sprite name is left alone, so a3
  // stays shown.
  EXPECT_EQ(shown, (std::vector<std::string>{"a2", "a3", "a3", "a3", "a3"}));
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_EQ(a->frameIndex, 0);
  Tarq::UISpriteAnimation* single = NewAnimation({"only"});
  single->RebuildFrames();
  single->Advance(1.0f);
  EXPECT_EQ(single->frameIndex, 0);
}

TEST_F(AtlasAnimationTest, SteadyFillsAndAnimationsAllocateNothing) {
  Tarq::UISpriteAnimation* a = NewAnimation({"a1", "a2", "a3"});
  a->RebuildFrames();
  a->SetFramesPerSecond(10);
  auto* object = RuntimeApi::New<VE::GameObject>(S("Fill"));
  auto* s = object->AddComponentGeneric<WidgetToolkitTests::TestSpriteWidget>();
  s->type = UISpriteBase::Type::Filled;
  s->cachedFinalAlpha = 1.0f;
  auto* v = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  auto* u = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
  auto* c = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  // The fill amount runs from 0 to 0.99 and round again, so the 200 measured frames pass through
  // every amount twice. The lists are cleared and reused, and at ten frames a second 0.05 s
  // changes the atlas frame about every second call.
  auto frame = [&](int i) {
    s->SetFillAmount(float(i % 100) / 100.0f);
    v->Clear();
    u->Clear();
    c->Clear();
    s->FillGeometry(v, u, c, s->testOuter, s->testInner);
    a->Advance(0.05f);
  };
  for (int i = 0; i < 10; ++i) frame(i);  // warm: the lists reach their working size
  // The collector's running total of allocated bytes does not go down when memory is freed, so
  // equal totals mean that no collected memory was allocated in between, not merely that it was
  // given back.
  const size_t before = GC_get_total_bytes();
  for (int i = 0; i < 200; ++i) frame(i);
  EXPECT_EQ(GC_get_total_bytes(), before) << "bytes allocated by 200 frames of a radial fill and a running animation";
}

}  // namespace
}  // namespace widget_toolkit_tests
