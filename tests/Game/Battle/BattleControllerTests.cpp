// The battle controller: its state at construction, the offline-mode rule and its look-up.
#include <gtest/gtest.h>

#include "Game/Battle/BattleController.h"
#include "Managed/Engine/GameObject.h"
#include "tests/Game/Battle/BattleTestSupport.h"

namespace {
using namespace game_battle_tests;
namespace VE = VeltoEngine;

class BattleControllerTest : public BattleTest {
 protected:
  void TearDown() override {
    Game::BattleController::ForgetFound();
    BattleTest::TearDown();
  }
  static Game::BattleController* NewController() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Battle"));
    return object->AddComponentGeneric<Game::BattleController>();
  }
};

TEST_F(BattleControllerTest, StartsIdleWithTheFourSlotsInKindOrder) {
  Game::BattleController* c = NewController();
  EXPECT_EQ(c->incomeCap, 8000);
  EXPECT_EQ(c->supplyPerRound, 80);
  EXPECT_FALSE(c->running);
  EXPECT_FLOAT_EQ(c->remaining, 5.0f);
  EXPECT_FLOAT_EQ(c->elapsed, 0.0f);
  EXPECT_FALSE(c->warning);
  EXPECT_EQ(c->mapNumber, 1);
  EXPECT_EQ(c->selectionMode, 0);
  EXPECT_EQ(c->mode, 1);
  EXPECT_EQ(c->losingSide, 0);
  ASSERT_NE(c->participants, nullptr) << "filled when the behaviour wakes";
  for (int32_t kind = 1; kind <= 4; ++kind) EXPECT_EQ(c->participants->Data()[kind - 1]->kind, kind);
  EXPECT_EQ(c->participants->Data()[1], c->participant2);
  EXPECT_EQ(c->leftUnits->get_Count(), 0);
  EXPECT_EQ(Game::BattleController::FindBattleController(), c);
}

TEST_F(BattleControllerTest, OnlyTheTwoGuidedModesAreOffline) {
  Game::BattleController* c = NewController();
  const struct { int32_t mode; bool offline; } cases[] = {{-12, false}, {-11, true}, {-10, true}, {-9, false}, {1, false}, {4, false}, {5, false}, {-2147483647 - 1, false}};
  for (const auto& k : cases) {
    c->mode = k.mode;
    EXPECT_EQ(c->IsOfflineMode(), k.offline) << k.mode;
  }
}
}  // namespace
