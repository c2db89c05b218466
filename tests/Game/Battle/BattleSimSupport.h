#pragma once
// The battle simulation suites' fixture: the battle suites' fixture with the sprite toolkit's
// shader and physics worlds, a controller in the scene, the unit and projectile prefabs in the
// prefab pool, the built tables shipped and a recording sound player.
#include <gtest/gtest.h>

#include <string>

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleSetup.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Sprites/PlivBaseSprite.h"
#include "Game/Toolkits/Sprites/PlivSpriteCollectionData.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Core/Random/Random.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Battle/BattleTestClasses.h"
#include "tests/Game/Battle/BattleTestSupport.h"

namespace game_battle_tests {
namespace VE = VeltoEngine;

class BattleSimTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    static constexpr char kShaderText[] =
        "Shader \"Sprites/Default\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} } SubShader { Pass { "
        "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText(kShaderText, sizeof kShaderText - 1);
    shader->SetName("Sprites/Default");
    InstallManager<ScriptMapper>(kScriptMapperSlot)->AddShader(shader->GetInstanceID(), "Sprites/Default");
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
    GetSettableFrameTimeSource().Reset();
    InstallManager<TimeManager>(kTimeManagerSlot);
    ShipTables();
    Game::BattleUnit::ForgetRunState();
    // The sound player's host takes the named sounds when it starts: the recorder comes after it.
    Game::SoundPlayer::EnsureHost();
    sounds = RuntimeApi::New<BattleTests::RecordingSounds>();
    Game::GameHelpers::SetSoundPlayer(ManagedCast<Game::INamedSoundPlayer>(sounds));
    collection = NewCollection();
    RegisterPrefab<Game::BattleUnit>(game_content::prefabs::kBattleUnit);
    RegisterPrefab<Game::AttackProjectile>(game_content::prefabs::kArrow);
    auto* object = RuntimeApi::New<VE::GameObject>(S("Battlefield"));
    controller = object->AddComponentGeneric<Game::BattleController>();
  }
  void TearDown() override {
    Game::GameHelpers::SetSoundPlayer(nullptr);
    // A case's listeners capture its locals: none outlives it, even after a failed assertion.
    Game::GameEventBus::GetInstance()->RemoveAllListeners(game_content::events::kBattleOver);
    Game::GameEventBus::GetInstance()->RemoveAllListeners(game_content::events::kRoundStart);
    Game::BattleSetup::ClearEffects();
    Game::PrefabPool::Clear();
    Game::BattleController::ForgetFound();
    Game::BattleController::traceBattles = false;
    Game::BattleStartOverlay::ForgetFound();
    Game::BattleCamera::ForgetCurrent();
    Game::OnlineBattleBridge::ForgetFound();
    Game::BattleSync::ForgetRunState();
    Game::BattleOnline::connectionOpen = nullptr;
    Game::BattleOnline::localAccountId = nullptr;
    Game::BattleOnline::mainUnitOf = nullptr;
    Game::BattleOnline::matchReport = nullptr;
    VE::Time::set_timeScale(1.0f);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfClass(kGameObjectClassID, ids, false);
    for (int32_t id : ids)
      if (auto* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id)))
        if (!gameObject->GetTransform() || !gameObject->GetTransform()->GetParent())
          DestroyObjectChecked(gameObject, false);
    if (HasManagerInSlot(kDelayedCallManagerSlot)) GetDelayedCallManager().ClearAll();
    BattleTest::TearDown();
  }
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
  /// A character of the class on a new object of that name with its own sprite.
  template <class T>
  T* NewCharacter(const char* name) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, collection, 0);
    T* character = object->AddComponentGeneric<T>();
    character->sprite = sprite;
    character->CacheComponents();
    return character;
  }
  /// The pool's free instances of the name, enough for a case.
  template <class T>
  void RegisterPrefab(const char* name) {
    for (int32_t i = 0; i < 24; ++i) Game::PrefabPool::Release(NewCharacter<T>(name)->get_gameObject());
  }
  /// A present participant of the slot named so.
  Game::BattleParticipant* Named(int32_t kind, const char* name) {
    Game::BattleParticipant* p = controller->participants->Data()[kind - 1];
    p->name = S(name);
    return p;
  }
  /// One player frame of 1/60 s: delayed calls, the behaviours' updates and late updates.
  void RunFrame() { RunFrameOf(1.0 / 60.0); }
  /// One player frame of `dt` seconds.
  void RunFrameOf(double dt) {
    m_FrameTime += dt;
    GetSettableFrameTimeSource().BeginFrame(m_FrameTime);
    GetDelayedCallManager().Update(kDelayedCallFrameStart);
    GetBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
    GetLateBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallEndOfFrame);
  }
  /// The frame clock back to 0, fresh pools and the class-wide unit state started over.
  void StartRunOver() {
    GetSettableFrameTimeSource().Reset();
    InstallManager<TimeManager>(kTimeManagerSlot);
    m_FrameTime = 0.0;
    Game::PrefabPool::Clear();
    RegisterPrefab<Game::BattleUnit>(game_content::prefabs::kBattleUnit);
    RegisterPrefab<Game::AttackProjectile>(game_content::prefabs::kArrow);
    Game::BattleUnit::ForgetRunState();
  }
  static void Seed(uint32_t seed) { SeedRandom(GetGlobalRandom(), seed); }
  int32_t Played(const char* sound) const {
    int32_t count = 0;
    for (int32_t i = 0; i < sounds->played->get_Count(); ++i) count += Text(sounds->played->get_Item(i)) == sound;
    return count;
  }
  Game::BattleController* controller = nullptr;
  BattleTests::RecordingSounds* sounds = nullptr;
  Pliv::PlivSpriteCollectionData* collection = nullptr;
  double m_FrameTime = 0.0;
};
}  // namespace game_battle_tests
