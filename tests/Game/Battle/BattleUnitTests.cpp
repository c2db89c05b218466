// Battle units: the target choice, reach, damage with its factors and defence, heals, the
// regeneration ticker, the ally push, projectiles and the death hop.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Battle/BattleSimSupport.h"

namespace {
using namespace game_battle_tests;

// Placed units join the controller's own side lists, so each one is at once a possible target for
// the other side and a possible obstacle for its own.
class BattleUnitTest : public BattleSimTest {
 protected:
  // A unit of the side at the position, alive, in its side's list.
  Game::BattleUnit* Place(bool left, float x, float y) {
    auto* unit = NewCharacter<Game::BattleUnit>("Unit");
    unit->leftSide = left;
    // Both sides share the same two lists, crossed over: one side's own list is the other's enemy
    // list.
    unit->ownUnits = left ? controller->leftUnits : controller->rightUnits;
    unit->enemyUnits = left ? controller->rightUnits : controller->leftUnits;
    unit->x = x;
    unit->y = y;
    unit->ownUnits->Add(unit);
    unit->OnSpawned();
    return unit;
  }
};

TEST_F(BattleUnitTest, TheNearestLivingEnemyWeighsVerticalDistanceEightTimes) {
  Game::BattleUnit* self = Place(true, 0.0f, 0.0f);
  // The weight is the squared x distance plus eight times the squared y distance: 1.0 here against
  // 8 x 0.16 = 1.28 for the next unit. By plain distance the unit above would win.
  Game::BattleUnit* near = Place(false, 1.0f, 0.0f);   // weight 1.0
  Game::BattleUnit* above = Place(false, 0.0f, 0.4f);  // weight 1.28
  EXPECT_EQ(self->ChooseTarget(), near);
  // Predicted hit points already count damage on its way, so a unit that is still alive drops out
  // of the choice once they reach zero.
  near->predictedHp = 0.0f;
  EXPECT_EQ(self->ChooseTarget(), above) << "a doomed enemy is not chosen again";
  above->alive = false;
  EXPECT_EQ(self->ChooseTarget(), nullptr);
  // Equal weights: the later list entry, met first in the backward scan, stays.
  Game::BattleUnit* left = Place(false, -1.0f, 0.0f);
  // The two earlier enemies stay in the list but are ruled out, which leaves two candidates of
  // weight 1.0. An equal weight does not replace the one already held.
  Game::BattleUnit* right = Place(false, 1.0f, 0.0f);
  (void)left;
  EXPECT_EQ(self->ChooseTarget(), right);
}

TEST_F(BattleUnitTest, ReachIncludesItsEdgesAndAnOutOfReachTargetIsWalkedTo) {
  Game::BattleUnit* self = Place(true, 0.0f, 0.0f);
  // Both distances are exact in binary, so the edge case compares truly equal values without
  // rounding.
  Game::BattleUnit* edge = Place(false, 1.25f, 0.375f);
  self->reachX = 1.25f;
  self->reachY = 0.375f;
  EXPECT_TRUE(self->InReach(edge)) << "exactly at reach is in reach";
  edge->x = 1.3f;
  EXPECT_FALSE(self->InReach(edge));
  self->moveSpeed = 1.0f;
  controller->running = true;
  // Half a second at speed 1 covers 0.5 along the straight line to the target, not 0.5 on each
  // axis. The line is about 1.353 long, so x gains about 0.480.
  self->Think(0.5f);
  EXPECT_FLOAT_EQ(self->x + 0.0f, 0.5f * (1.3f / std::sqrt(1.3f * 1.3f + 0.375f * 0.375f)));
  EXPECT_LT(self->GetFacing().x, 0.0f) << "facing right, toward the target";
}

TEST_F(BattleUnitTest, DamageFollowsTheClassDefenceAndBothFactors) {
  Game::BattleUnit* attacker = Place(true, 0.0f, 0.0f);
  Game::BattleUnit* target = Place(false, 0.5f, 0.0f);
  // Different attack values show which one the target's class selects: class 0 takes the 7, class
  // 2 the 3.
  attacker->attackVsLight = 7;
  attacker->attackVsArmoured = 3;
  target->targetClass = 0;
  EXPECT_EQ(attacker->DamageAgainst(target), 7);
  target->targetClass = 2;
  target->defence = 5;
  EXPECT_EQ(attacker->DamageAgainst(target), -2) << "no lower bound";
  // The factor applies to the attack of 3, with the defence set to 0 so that only the rounding
  // shows.
  attacker->outgoingFactor = 1.1f;
  target->defence = 0;
  EXPECT_EQ(attacker->DamageAgainst(target), 4) << "3.3 rounded up";

  auto* listener = RuntimeApi::New<BattleTests::RecordingUnitListener>();
  target->SetListener(ManagedCast<Game::IBattleUnitListener>(listener));
  target->hp = target->maxHp = 20.0f;
  target->incomingFactor = 1.5f;
  target->ApplyHit(7);
  EXPECT_FLOAT_EQ(target->hp, 9.0f) << "7 x 1.5 = 10.5 removes 11";
  ASSERT_EQ(listener->changes->get_Count(), 1);
  target->incomingFactor = 1.0f;
  target->ApplyHit(-2);
  EXPECT_FLOAT_EQ(target->hp, 11.0f) << "a negative hit heals, without a cap";
  // One point of damage leaves 0.005, a remainder above zero that must still count as death.
  target->hp = 1.005f;
  target->ApplyHit(1);
  EXPECT_FALSE(target->alive) << "0.005 left counts as dead";
  EXPECT_EQ(listener->deaths, 1);
  // Death takes the unit out of its side's list, so IndexOf no longer finds it.
  EXPECT_EQ(controller->rightUnits->IndexOf(target), -1);
  target->ApplyHit(5);
  EXPECT_EQ(target->hp, 0.0f) << "a dead unit takes no more hits";
}

TEST_F(BattleUnitTest, HealsStopAtTheMaximumAndRegenerationHealsWholePointsEveryFiveSeconds) {
  Game::BattleUnit* unit = Place(true, 0.0f, 0.0f);
  unit->maxHp = 20.0f;
  unit->hp = 20.0f;
  unit->predictedHp = 20.0f;
  unit->Heal(5);
  EXPECT_FLOAT_EQ(unit->hp, 20.0f);
  EXPECT_FLOAT_EQ(unit->predictedHp, 20.0f);
  // The gap of 6 stands for damage on its way. A heal raises both values by the same 2, to 12 and
  // 6, and so keeps the gap.
  unit->hp = 10.0f;
  unit->predictedHp = 4.0f;
  auto* ticker = unit->get_gameObject()->AddComponentGeneric<Game::RegenerationTicker>();
  ticker->Init(unit, 2.7f, 5.0f);
  unit->AddEffect(ticker);
  EXPECT_EQ(unit->GetEffect(RuntimeApi::GetTypeObject(ClassOf<Game::RegenerationTicker>())), ticker);
  // Four seconds stay short of the five-second period, so nothing heals until the next tick.
  for (int32_t i = 0; i < 4; ++i) ticker->Tick(1.0f);
  EXPECT_FLOAT_EQ(unit->hp, 10.0f);
  ticker->Tick(1.0f);
  EXPECT_FLOAT_EQ(unit->hp, 12.0f) << "2.7 heals 2";
  EXPECT_FLOAT_EQ(unit->predictedHp, 6.0f);
  for (int32_t i = 0; i < 5; ++i) ticker->Tick(1.0f);
  // The second period heals 2 again. The 0.7 left over each time is dropped; carried over, 5.4
  // would have given 15.
  EXPECT_FLOAT_EQ(unit->hp, 14.0f);
  unit->Die();
  unit->Heal(5);
  EXPECT_EQ(unit->hp, 0.0f) << "no heal for the dead";
  EXPECT_EQ(unit->buffs->get_Count(), 0) << "effects go with the death";
}

TEST_F(BattleUnitTest, AlliesTooCloseArePushedApartByCooldown) {
  Game::BattleUnit* walker = Place(true, 0.0f, 0.0f);
  Game::BattleUnit* enemy = Place(false, 5.0f, 0.0f);
  Game::BattleUnit* ally = Place(true, 0.1f, 0.0f);
  // With almost no speed and a zero argument the walk itself adds next to nothing, so the changes
  // in x show the push alone.
  walker->moveSpeed = 0.0001f;
  walker->target = enemy;
  // The ally's cooldown decides who gives way: at zero the walker takes the whole push, below zero
  // the two share it.
  ally->cooldown = 0.0f;
  walker->WalkTowards(0.0f);
  EXPECT_NEAR(walker->x, -0.045f, 1e-6f) << "the whole push: (0.19 - 0.1) / 2";
  EXPECT_FLOAT_EQ(ally->x, 0.1f);
  walker->x = 0.0f;
  ally->cooldown = -0.1f;
  walker->WalkTowards(0.0f);
  EXPECT_NEAR(walker->x, -0.0225f, 1e-6f) << "half and half";
  EXPECT_NEAR(ally->x, 0.1225f, 1e-6f);
  // Two units at the same point have no direction between them to push along.
  ally->x = walker->x;
  ally->y = walker->y;
  const float before = walker->x;
  walker->WalkTowards(0.0f);
  EXPECT_FLOAT_EQ(walker->x, before) << "two at one point are not pushed";
}

TEST_F(BattleUnitTest, ProjectilesFlyByFacingAndSizeAndHitPastTheTargetsX) {
  controller->running = true;
  Game::BattleUnit* king = Place(false, 3.0f, 0.0f);
  king->scaleFactor = 1.4f;
  king->SetFacing(1.0f);  // facing left
  Game::BattleUnit* target = Place(true, 1.0f, 0.3f);
  target->hp = target->maxHp = target->predictedHp = 20.0f;
  Game::AttackProjectile* shot = Game::AttackProjectile::Launch(S("Arrow"), king, target, 5, 0.2f);
  ASSERT_NE(shot, nullptr);
  // The base speed of 2.8 times the size 1.4 gives 3.92, negative because the attacker faces left.
  EXPECT_FLOAT_EQ(shot->speed, -3.92f);
  EXPECT_FLOAT_EQ(shot->GetFacing().x, 1.4f) << "stretched by the attacker's size";
  // Launch takes the 5 off the predicted hit points at once; the real ones change only on the hit.
  EXPECT_FLOAT_EQ(target->predictedHp, 15.0f) << "the damage on its way";
  EXPECT_FALSE(shot->launched);
  // The two steps of 0.1 use up the launch delay of 0.2, and the shot stays at the attacker until
  // then.
  EXPECT_TRUE(shot->Step(0.1f));
  EXPECT_FLOAT_EQ(shot->x, 3.0f) << "waiting";
  EXPECT_TRUE(shot->Step(0.1f));
  // In flight a step covers 0.392, so the distance of 2.0 takes six steps. The limit of 100 keeps
  // a shot that never lands from hanging the test.
  int32_t frames = 0;
  while (shot->Step(0.1f) && frames < 100) ++frames;
  EXPECT_TRUE(target->hp == 15.0f) << "hit once it passed x 1.0";
  EXPECT_FALSE(shot->get_gameObject()->get_activeSelf()) << "back in the pool";

  // The attacker dies while the shot waits: cancelled, the predicted damage given back.
  Game::BattleUnit* archer = Place(true, -1.0f, 0.0f);
  archer->SetFacing(-1.0f);
  Game::AttackProjectile* early = Game::AttackProjectile::Launch(S("Arrow"), archer, king, 4, 0.2f);
  EXPECT_FLOAT_EQ(early->speed, 2.8f);
  // Read after the launch, so the 4 is already taken off and the cancelled shot has to add it
  // back.
  const float predicted = king->predictedHp;
  archer->alive = false;
  EXPECT_FALSE(early->Step(0.01f));
  EXPECT_FLOAT_EQ(king->predictedHp, predicted + 4.0f);
}

TEST_F(BattleUnitTest, AProjectileLivesAtMost301Updates) {
  controller->running = true;
  Game::BattleUnit* a = Place(true, 0.0f, 0.0f);
  a->SetFacing(-1.0f);
  // A zero time step never moves the shot and the target is far away, so only the update count can
  // end the flight.
  Game::BattleUnit* b = Place(false, 1000.0f, 0.0f);
  Game::AttackProjectile* shot = Game::AttackProjectile::Launch(S(""), a, b, 1, 0.0f);
  int32_t updates = 0;
  while (shot->Step(0.0f) && updates < 1000) ++updates;
  // The step that returns false is not counted by the loop, hence the added one.
  EXPECT_EQ(updates + 1, 302) << "301 updates fly, the 302nd cancels";
}

TEST_F(BattleUnitTest, TheDeathHopThrowsBackwardsAndReturnsTheUnitToThePool) {
  Game::BattleUnit* unit = Place(true, 0.0f, 0.0f);
  unit->typeId = 4;
  unit->SetFacing(-1.0f);
  std::vector<int32_t> died;
  controller->AddUnitDiedHandler(
      System::MakeCallableDelegate<System::ActionOf<int32_t>>([&died](int32_t s) { died.push_back(s); }));
  unit->Die();
  unit->Die();
  EXPECT_EQ(died.size(), 1u) << "a unit dies once";
  auto* hop = unit->get_gameObject()->GetComponentGeneric<Game::UnitDeathHop>();
  ASSERT_NE(hop, nullptr);
  // The unit faces right, so a negative velocity throws it backwards.
  EXPECT_FLOAT_EQ(hop->velocityX, -0.6f);
  EXPECT_FLOAT_EQ(hop->velocityY, 1.8f);
  int32_t frames = 0;
  while (hop->Step(1.0f / 60.0f) && frames < 100) ++frames;
  EXPECT_EQ(frames, 40) << "0.667 s at 60 frames a second";
  EXPECT_LT(unit->x, 0.0f);
  EXPECT_FALSE(unit->get_gameObject()->get_activeSelf());
  // Back in the pool the object carries the prefab's name instead of the "Unit" it was created
  // with.
  EXPECT_EQ(Text(unit->get_gameObject()->get_name()), game_content::prefabs::kBattleUnit);
}

// The hop leaves the sprite black; the pooled object's next life (a later unit of this battle or
// of the next one) shows its own colours again.
TEST_F(BattleUnitTest, AUnitSpawnedFromADeadUnitsObjectIsNotDrawnBlack) {
  Game::BattleUnit* unit = Place(true, 0.0f, 0.0f);
  unit->Die();
  auto* hop = unit->get_gameObject()->GetComponentGeneric<Game::UnitDeathHop>();
  ASSERT_NE(hop, nullptr);
  // The loop only runs the hop to its end; the colour is checked afterwards.
  for (int32_t frames = 0; hop->Step(1.0f / 60.0f) && frames < 100; ++frames) {
  }
  const VE::Color dead = unit->sprite->GetColor();
  EXPECT_EQ((std::vector<float>{dead.r, dead.g, dead.b, dead.a}), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
  // Calling OnSpawned on the same object plays the part of its reuse from the pool. White is the
  // tint that leaves the sprite's colours unchanged.
  unit->OnSpawned();
  const VE::Color alive = unit->sprite->GetColor();
  EXPECT_EQ((std::vector<float>{alive.r, alive.g, alive.b, alive.a}), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
}
}  // namespace
