// The sprite-character base: placement with its depth, facing, alpha and clips by name.
#include <gtest/gtest.h>

#include "Game/Battle/SpriteCharacter.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Toolkits/Sprites/PlivBaseSprite.h"
#include "Game/Toolkits/Sprites/PlivSpriteAnimation.h"
#include "Game/Toolkits/Sprites/PlivSpriteCollectionData.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "tests/Game/Battle/BattleTestSupport.h"

namespace {
using namespace game_battle_tests;
namespace VE = VeltoEngine;

// Characters over a run-time collection of two 32-pixel frames, as the sprite toolkit builds
// one: its shader found by name, the physics worlds its colliders join.
class SpriteCharacterTest : public BattleTest {
 protected:
  // The shader goes into the script mapper under the same name it carries itself, and both physics
  // managers are in their slots before a test builds its first sprite. The managers need the base
  // set-up, so that call stays first.
  void SetUp() override {
    BattleTest::SetUp();
    static constexpr char kShaderText[] =
        "Shader \"Sprites/Default\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { "
        "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The text is a char array, so sizeof counts its closing zero as well; one is taken off to
    // pass the length of the text alone.
    shader->SetScriptText(kShaderText, sizeof kShaderText - 1);
    shader->SetName("Sprites/Default");
    InstallManager<ScriptMapper>(kScriptMapperSlot)->AddShader(shader->GetInstanceID(), "Sprites/Default");
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
  }
  // Cuts a 64 by 32 texture into two frames side by side: frame 0 starts at x 0 and frame 1 at x
  // 32, both 32 pixels square and named f0 and f1. The anchor (16, 16) is the middle of a frame,
  // measured within the frame and not within the texture.
  static Pliv::PlivSpriteCollectionData* NewCollection() {
    auto* names = ManagedArrayOf<ManagedString*>::New(2);
    auto* regions = ManagedArrayOf<VE::Rect>::New(2);
    auto* anchors = ManagedArrayOf<VE::Vector2>::New(2);
    for (int32_t i = 0; i < 2; ++i) {
      (*names)[size_t(i)] = S(("f" + std::to_string(i)).c_str());
      (*regions)[size_t(i)] = VE::Rect{float(32 * i), 0, 32, 32};
      (*anchors)[size_t(i)] = VE::Vector2{16, 16};
    }
    return Pliv::PlivSpriteCollectionData::CreateFromTextureRegions(
        RuntimeApi::New<VE::Texture2D>(64, 32), Pliv::PlivCollectionSize::Standard(), names, regions, anchors);
  }
  void TearDown() override {
    // Sprites destroy their meshes after a delay: the game objects go first and the queued
    // destructions run before the base teardown.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Ids are gathered first and looked up again one by one, because destroying one object can
    // take others with it; an id that is no longer live is skipped. Objects that still have a
    // parent are passed over, as they go with their root.
    FindObjectIDsOfClass(kGameObjectClassID, ids, false);
    for (int32_t id : ids)
      if (auto* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id)))
        if (!gameObject->GetTransform() || !gameObject->GetTransform()->GetParent())
          DestroyObjectChecked(gameObject, false);
    if (HasManagerInSlot(kDelayedCallManagerSlot)) GetDelayedCallManager().ClearAll();
    BattleTest::TearDown();
  }
  // Builds the object with frame 0 showing and sets the sprite field by hand before
  // CacheComponents runs. The animator stays unset, which the tests of a character without one
  // rely on; AddAnimator supplies it later.
  Game::SpriteCharacter* NewCharacter() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Knight"));
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, NewCollection(), 0);
    Game::SpriteCharacter* character = object->AddComponentGeneric<Game::SpriteCharacter>();
    character->sprite = sprite;
    character->CacheComponents();
    return character;
  }
  // Needs a character from NewCharacter, since the clip's frames use the collection of its sprite.
  // The clip steps through frames 0 and 1 at 10 frames a second, so one round lasts 0.2 seconds
  // and then repeats.
  Pliv::PlivSpriteAnimator* AddAnimator(Game::SpriteCharacter* character) {
    auto* clip = RuntimeApi::New<Pliv::PlivClip>();
    clip->name = S("idle");
    clip->frameRate = 10.0f;
    clip->playback = Pliv::ClipPlayback::Repeat;
    clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(2);
    for (int32_t i = 0; i < 2; ++i) {
      auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
      frame->collection = character->sprite->collection;
      frame->spriteIndex = i;
      (*clip->frames)[size_t(i)] = frame;
    }
    VE::GameObject* object = character->get_gameObject();
    auto* library = object->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
    library->clips = ManagedArrayOf<Pliv::PlivClip*>::New(1);
    (*library->clips)[0] = clip;
    auto* animator = object->AddComponentGeneric<Pliv::PlivSpriteAnimator>();
    animator->SetLibrary(library);
    character->animator = animator;
    return animator;
  }
};

// The height lifts the drawn y, 2.0 + 0.5 = 2.5, but the depth comes from the unlifted y: a tenth
// of 2.0 is 0.2, where the lifted value would give 0.25.
TEST_F(SpriteCharacterTest, ThePositionLiftsByTheHeightAndTheDepthFollowsY) {
  Game::SpriteCharacter* character = NewCharacter();
  character->x = -3.0f;
  character->y = 2.0f;
  character->height = 0.5f;
  character->SetPosition();
  const VE::Vector3 at = character->get_transform()->get_position();
  EXPECT_FLOAT_EQ(at.x, -3.0f);
  EXPECT_FLOAT_EQ(at.y, 2.5f);
  EXPECT_FLOAT_EQ(at.z, 0.2f);
}

TEST_F(SpriteCharacterTest, FacingMirrorsTheSpriteScale) {
  Game::SpriteCharacter* character = NewCharacter();
  EXPECT_EQ(character->scaleFactor, 1.0f);
  character->SetFacing(-1.0f);
  VE::Vector3 scale = character->GetFacing();
  EXPECT_EQ(scale.x, -1.0f);
  EXPECT_EQ(scale.y, 1.0f);
  EXPECT_EQ(scale.z, 1.0f);
  // The facing sign goes to x alone while the scale factor goes to x and y, and z stays 1. The new
  // factor is set before SetFacing, which works it into the scale: 1 times 2 gives 2 on both axes.
  character->scaleFactor = 2.0f;
  character->SetFacing(1.0f);
  scale = character->GetFacing();
  EXPECT_EQ(scale.x, 2.0f);
  EXPECT_EQ(scale.y, 2.0f);
  EXPECT_EQ(scale.z, 1.0f);
}

// The colour parts are quarters, which a float holds exactly, so plain equality can show that
// SetAlpha leaves them alone.
TEST_F(SpriteCharacterTest, AlphaKeepsTheColourAndNoAnimatorPlaysNothing) {
  Game::SpriteCharacter* character = NewCharacter();
  character->sprite->SetColor(VE::Color{0.25f, 0.5f, 0.75f, 1.0f});
  character->SetAlpha(0.0f);
  const VE::Color colour = character->sprite->GetColor();
  EXPECT_EQ(colour.r, 0.25f);
  EXPECT_EQ(colour.g, 0.5f);
  EXPECT_EQ(colour.b, 0.75f);
  EXPECT_EQ(colour.a, 0.0f);
  character->PlayAnimation(S("idle"));  // no animator: nothing, no failure
  Pliv::PlivSpriteAnimator* animator = AddAnimator(character);
  character->PlayAnimation(S("idle"));
  EXPECT_TRUE(animator->IsPlayingName(S("idle")));
}

// The object gets the component but no sprite. The missing reference has to surface as a managed
// exception that a caller can catch, not as a crash of the process.
TEST_F(SpriteCharacterTest, ACharacterWithoutASpriteFailsAsANullReference) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Bare"));
  Game::SpriteCharacter* character = object->AddComponentGeneric<Game::SpriteCharacter>();
  EXPECT_THROW(character->SetFacing(1.0f), ManagedException);
}

TEST_F(SpriteCharacterTest, ReturnToPoolDeactivatesAndListsTheObject) {
  Game::SpriteCharacter* character = NewCharacter();
  // The pool is shared by the whole process, so it is emptied first to make the count of 1 mean
  // this object alone, and emptied again at the end so that no entry outlives the test. Entries
  // are found by the object's name, here Knight.
  Game::PrefabPool::Clear();
  character->ReturnToPool();
  EXPECT_FALSE(character->get_gameObject()->get_activeSelf());
  ASSERT_NE(Game::PrefabPool::FindEntry(S("Knight")), nullptr);
  EXPECT_EQ(Game::PrefabPool::FindEntry(S("Knight"))->inactive->get_Count(), 1);
  Game::PrefabPool::Clear();
}
}  // namespace
