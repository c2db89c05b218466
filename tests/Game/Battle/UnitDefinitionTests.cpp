// Unit definitions: the pooled copy, the large-code test and the modifier arguments' pool.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Game/Battle/UnitDefinition.h"
#include "tests/Game/Battle/BattleTestSupport.h"

namespace {
using namespace game_battle_tests;

// Checks the unit definition's copy and the pools behind it and behind modifier arguments. Filled
// builds a definition whose fields all differ, Clone copies it, and ExpectSameFields compares the
// two. The pools are shared static state, so a test that counts on a pool's content first empties
// it by calling Get until no spares are left.
class UnitDefinitionTest : public BattleTest {};

// Within one object the numbers all differ, so a copy that mixes up two fields is noticed: seed 7
// gives id 7, placement 8 and attackB 17. The fractions 0.25, 0.5 and 0.75 are exact in binary,
// which allows plain equality on the floats.
Game::UnitDefinition* Filled(int32_t seed) {
  auto* d = RuntimeApi::New<Game::UnitDefinition>();
  d->name = S("Unit" + std::to_string(seed));
  d->id = seed;
  d->placement = seed + 1;
  d->bonusC = seed + 2;
  d->bonusD = seed + 3;
  d->bonusB = seed + 4;
  d->hitPoints = seed + 5;
  d->targetClass = seed + 6;
  d->armor = seed + 7;
  d->moveSpeed = float(seed) + 0.5f;
  d->attackA = seed + 9;
  d->attackB = seed + 10;
  d->reach = float(seed) + 0.25f;
  d->attackRate = float(seed) + 0.75f;
  d->link = S("link" + std::to_string(seed));
  d->projectile = S("shot" + std::to_string(seed));
  d->effects = S("101|1|-1|" + std::to_string(seed));
  return d;
}

// Strings are compared by content, not by object. A field added to the definition needs a line
// here and one in Filled, or a Clone that forgets it still passes.
void ExpectSameFields(const Game::UnitDefinition* a, const Game::UnitDefinition* b) {
  EXPECT_EQ(Text(a->name), Text(b->name));
  EXPECT_EQ(a->id, b->id);
  EXPECT_EQ(a->placement, b->placement);
  EXPECT_EQ(a->bonusC, b->bonusC);
  EXPECT_EQ(a->bonusD, b->bonusD);
  EXPECT_EQ(a->bonusB, b->bonusB);
  EXPECT_EQ(a->hitPoints, b->hitPoints);
  EXPECT_EQ(a->targetClass, b->targetClass);
  EXPECT_EQ(a->armor, b->armor);
  EXPECT_EQ(a->moveSpeed, b->moveSpeed);
  EXPECT_EQ(a->attackA, b->attackA);
  EXPECT_EQ(a->attackB, b->attackB);
  EXPECT_EQ(a->reach, b->reach);
  EXPECT_EQ(a->attackRate, b->attackRate);
  EXPECT_EQ(Text(a->link), Text(b->link));
  EXPECT_EQ(Text(a->projectile), Text(b->projectile));
  EXPECT_EQ(Text(a->effects), Text(b->effects));
}

TEST_F(UnitDefinitionTest, IsLargeCodeSeparatesIdsAboveOneThousand) {
  // The limit itself is not large: 1000 is the last small code and 1001 the first large one.
  EXPECT_FALSE(Game::UnitDefinition::IsLargeCode(1000));
  EXPECT_TRUE(Game::UnitDefinition::IsLargeCode(1001));
  EXPECT_FALSE(Game::UnitDefinition::IsLargeCode(-1));
  auto* d = RuntimeApi::New<Game::UnitDefinition>();
  d->placement = 1;
  EXPECT_TRUE(d->HasFixedPosition());
  d->placement = 2;
  EXPECT_FALSE(d->HasFixedPosition());
}

TEST_F(UnitDefinitionTest, CloneCopiesEveryFieldIntoANewObject) {
  Game::UnitDefinition* base = Filled(7);
  Game::UnitDefinition* copy = base->Clone();
  EXPECT_NE(copy, base);
  ExpectSameFields(copy, base);
}

TEST_F(UnitDefinitionTest, AReleasedCopyComesBackFromTheNextCloneWithEveryFieldReplaced) {
  while (Game::UnitDefinitionPool::SpareCount() > 0) Game::UnitDefinitionPool::Get();
  Game::UnitDefinition* first = Filled(3)->Clone();
  Game::UnitDefinitionPool::Release(first);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), 1);
  // Filled uses New, not the pool, so the spare is still there for the Clone below. Seeds 3 and 40
  // share no field value, so anything left over from the first use shows up.
  Game::UnitDefinition* other = Filled(40);
  Game::UnitDefinition* again = other->Clone();
  EXPECT_EQ(again, first) << "the pool hands the released object out again";
  ExpectSameFields(again, other);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), 0);
}

TEST_F(UnitDefinitionTest, AnEmptyPoolMakesANewObjectEachTimeAndRefusesNone) {
  while (Game::UnitDefinitionPool::SpareCount() > 0) Game::UnitDefinitionPool::Get();
  Game::UnitDefinition* a = Game::UnitDefinitionPool::Get();
  Game::UnitDefinition* b = Game::UnitDefinitionPool::Get();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // The count after this shows that the refused null was not stored as a spare.
  EXPECT_THROW(Game::UnitDefinitionPool::Release(nullptr), ManagedException);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), 0);
}

TEST_F(UnitDefinitionTest, ArgumentsComeBackFirstInFirstOut) {
  while (Game::ModifierArgument::SpareCount() > 0) Game::ModifierArgument::Get();
  Game::ModifierArgument* a = Game::ModifierArgument::Get();
  Game::ModifierArgument* b = Game::ModifierArgument::Get();
  ASSERT_NE(a, b);
  // With a released before b, a last-in-first-out pool would return b first and fail below.
  Game::ModifierArgument::Release(a);
  Game::ModifierArgument::Release(b);
  Game::ModifierArgument* first = Game::ModifierArgument::Get();
  Game::ModifierArgument* second = Game::ModifierArgument::Get();
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, b);
  // SetValue returns its own object, which lets callers chain it onto Get.
  EXPECT_EQ(first->SetValue(1.5f), first);
  EXPECT_EQ(first->value, 1.5f);
  EXPECT_THROW(Game::ModifierArgument::Release(nullptr), ManagedException);
}
TEST_F(UnitDefinitionTest, ArgumentsGoToOneThreadAtATime) {
  // Each thread marks the argument it took with its own value and checks the mark before giving
  // it back: an argument handed out twice at once would carry another thread's mark.
  constexpr int kThreads = 4, kRounds = 2000;
  // Atomic because all four threads may count a mismatch at the same moment.
  std::atomic<int> shared{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // A thread attaches to the runtime before it touches managed objects and detaches as its
      // last step.
      RuntimeApi::AttachThread(RuntimeApi::GetDomain());
      for (int i = 0; i < kRounds; ++i) {
        Game::ModifierArgument* argument = Game::ModifierArgument::Get()->SetValue(float(t + 1));
        // Yielding between mark and check gives the other threads a chance to take the same
        // argument.
        std::this_thread::yield();
        if (argument->value != float(t + 1)) ++shared;
        Game::ModifierArgument::Release(argument);
      }
      RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
    });
  // The lambdas refer to locals of this test, so every thread must end before the counter is read
  // and the locals go.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared.load(), 0) << "no argument is out twice at once";
}
}  // namespace
