#pragma once
// The sprite toolkit's test fixture: a fresh object model per case with the scripting runtime
// and the physics world up, plus helpers that make a texture, a run-time collection of equal
// quads and sprites with animators over it, a batcher over items and a fixed-width test font.
#include <gtest/gtest.h>

#include <string>

#include "Game/Toolkits/Sprites/PlivFont.h"
#include "Game/Toolkits/Sprites/PlivSpriteAnimation.h"
#include "Game/Toolkits/Sprites/PlivStaticSpriteBatcher.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Texture.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestClasses.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace sprite_toolkit_tests {
namespace VE = VeltoEngine;

inline ManagedString* S(const char* text) { return MakeManagedString(text); }
using Pliv::Present;

class SpriteToolkitTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    // The sprite shader the run-time builder finds by name.
    static constexpr char kShaderText[] =
        "Shader \"Sprites/Default\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { "
        "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText(kShaderText, sizeof kShaderText - 1);
    shader->SetName("Sprites/Default");
    InstallManager<ScriptMapper>(kScriptMapperSlot)->AddShader(shader->GetInstanceID(), "Sprites/Default");
    // The physics worlds the sprites' colliders join.
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
  }
  VE::Texture2D* NewTexture(int32_t width, int32_t height) {
    auto* texture = RuntimeApi::New<VE::Texture2D>(width, height);
    return texture;
  }
  void TearDown() override {
    // Sprites destroy their meshes after a delay: the game objects go first and the queued
    // destructions run, so the base teardown never meets an object destroyed behind its back.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfClass(kGameObjectClassID, ids, false);
    for (int32_t id : ids)
      if (auto* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id)))
        if (!gameObject->GetTransform() || !gameObject->GetTransform()->GetParent())
          DestroyObjectChecked(gameObject, false);
    if (HasManagerInSlot(kDelayedCallManagerSlot)) GetDelayedCallManager().ClearAll();
    BindingTest::TearDown();
  }
  /// A collection of `count` 32 x 32 regions in a row of a 256 x 64 texture, named "f0", "f1",
  /// ..., at 100 pixels per world unit.
  Pliv::PlivSpriteCollectionData* NewCollection(int32_t count) {
    auto* names = ManagedArrayOf<ManagedString*>::New(count);
    auto* regions = ManagedArrayOf<VE::Rect>::New(count);
    auto* anchors = ManagedArrayOf<VE::Vector2>::New(count);
    for (int32_t i = 0; i < count; ++i) {
      (*names)[size_t(i)] = S(("f" + std::to_string(i)).c_str());
      (*regions)[size_t(i)] = VE::Rect{float(32 * (i % 8)), float(32 * (i / 8 % 2)), 32, 32};
      (*anchors)[size_t(i)] = VE::Vector2{16, 16};
    }
    return Pliv::PlivSpriteCollectionData::CreateFromTextureRegions(
        NewTexture(256, 64), Pliv::PlivCollectionSize::Standard(), names, regions, anchors);
  }
  /// A game object with a plain sprite showing `index` of the collection.
  Pliv::PlivSprite* NewSprite(Pliv::PlivSpriteCollectionData* collection, int32_t index = 0) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Sprite"));
    return Pliv::PlivSprite::AddSpriteTo(object, collection, index);
  }
  /// A batcher of current data over the items on `object`, its matrices computed, not built.
  static Pliv::PlivStaticSpriteBatcher* AddBatcher(VE::GameObject* object,
                                                   std::initializer_list<Pliv::PlivBatchedSprite*> items) {
    auto* batcher = object->AddComponentGeneric<Pliv::PlivStaticSpriteBatcher>();
    batcher->formatVersion = 3;
    batcher->items = ManagedArrayOf<Pliv::PlivBatchedSprite*>::New(int32_t(items.size()));
    int32_t i = 0;
    for (Pliv::PlivBatchedSprite* item : items) (*batcher->items)[size_t(i++)] = item;
    batcher->ComputeLocalMatrices();
    return batcher;
  }
  /// A clip over frames 0 .. frames - 1 of the collection.
  static Pliv::PlivClip* NewClip(Pliv::PlivSpriteCollectionData* collection, int32_t frames, Pliv::ClipPlayback mode,
                                 float rate = 10.0f, const char* name = "clip") {
    auto* clip = RuntimeApi::New<Pliv::PlivClip>();
    clip->name = S(name);
    clip->frameRate = rate;
    clip->playback = mode;
    clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(frames);
    for (int32_t i = 0; i < frames; ++i) {
      auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
      frame->collection = collection;
      frame->spriteIndex = i;
      (*clip->frames)[size_t(i)] = frame;
    }
    return clip;
  }
  /// An animator beside a sprite, with a library of the clips.
  Pliv::PlivSpriteAnimator* NewAnimator(Pliv::PlivSprite* sprite, std::initializer_list<Pliv::PlivClip*> clips) {
    VE::GameObject* object = sprite->get_gameObject();
    auto* library = object->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
    library->clips = ManagedArrayOf<Pliv::PlivClip*>::New(int32_t(clips.size()));
    int32_t i = 0;
    for (Pliv::PlivClip* clip : clips) (*library->clips)[size_t(i++)] = clip;
    auto* animator = object->AddComponentGeneric<Pliv::PlivSpriteAnimator>();
    animator->SetLibrary(library);
    return animator;
  }
  /// The animator's callbacks written into a recorder.
  static SpriteToolkitTests::AnimatorRecorder* Record(Pliv::PlivSpriteAnimator* animator) {
    auto* recorder = RuntimeApi::New<SpriteToolkitTests::AnimatorRecorder>();
    animator->onFrameEvent =
        MakeDelegate<Pliv::PlivSpriteAnimator::FrameEvent, &SpriteToolkitTests::AnimatorRecorder::OnFrame>(recorder);
    animator->onCompleted =
        MakeDelegate<Pliv::PlivSpriteAnimator::ClipCompleted, &SpriteToolkitTests::AnimatorRecorder::OnCompleted>(
            recorder);
    return recorder;
  }
  /// Glyphs for codes 0 .. `codes` - 1 (none for 10 when `withLineBreak` is false): advance 1,
  /// the quad from (0, 1) to (1, 0), texture coordinates (code, 0) to (code + 1, 1).
  Pliv::PlivFontData* NewFont(int32_t codes = 128, bool withLineBreak = true) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Font"));
    auto* font = object->AddComponentGeneric<Pliv::PlivFontData>();
    font->formatVersion = 2;
    font->lineAdvance = 1;
    font->texelExtent = VE::Vector2{1, 1};
    font->glyphs = ManagedArrayOf<Pliv::PlivGlyph*>::New(codes);
    for (int32_t c = 0; c < codes; ++c) {
      auto* g = RuntimeApi::New<Pliv::PlivGlyph>();
      g->cornerA = VE::Vector3{0, 1, 0};
      g->cornerB = VE::Vector3{1, 0, 0};
      g->texCornerA = VE::Vector3{float(c), 0, 0};
      g->texCornerB = VE::Vector3{float(c + 1), 1, 0};
      g->advanceWidth = 1;
      g->gradientCoords = ManagedArrayOf<VE::Vector2>::New(4);
      (*font->glyphs)[size_t(c)] = g;
    }
    if (!withLineBreak) (*font->glyphs)[10] = (*font->glyphs)[0];
    auto* material = RuntimeApi::New<VE::Material>(VE::Shader::Find(S("Sprites/Default")));
    font->material = material;
    return font;
  }
  static std::string Text(ManagedString* s) { return RuntimeApi::StringToUTF8(s); }
};

}  // namespace sprite_toolkit_tests
