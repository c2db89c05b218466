// Unit effects: reading the effects texts, the three effect classes and the pooled effect sets.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Battle/UnitEffectRegistry.h"
#include "Game/Battle/UnitEffects.h"
#include "Game/Flow/Localization.h"
#include "Managed/Engine/GameObject.h"
#include "tests/Game/Battle/BattleTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {
using namespace game_battle_tests;
namespace VE = VeltoEngine;

// Follows an effect from its text to its result. Register splits a text into definitions for a
// unit, AddEffectsFor turns those within the level into effects of a pooled set, and Apply runs
// the ones that match the unit id, effect class and kind on the object it is given. A second
// fixture loads a small language table and checks the sentences Describe builds. The registry, the
// catalogue and the language table are static, so the order of setup calls matters.
ManagedTypeObject* TypeOf(ManagedClass* klass) { return RuntimeApi::GetTypeObject(klass); }

class UnitEffectTest : public BattleTest {
 protected:
  // A set of the effects of hero 1001 (its text registered here) at the level.
  Game::EffectSet* SetFor(const char* effects, int level) {
    ShipTables();
    // The result is not used. The call comes before Register so that whatever it sets up cannot
    // come after the text of the test.
    Game::UnitCatalog::GetUnitById(1001);
    Game::UnitEffectRegistry::Register(1001, S(effects));
    Game::EffectSet* set = Game::EffectSet::Get();
    set->AddEffectsFor(1001, level);
    return set;
  }
  // A clone, because applying effects writes into the definition, and the catalogue's own must
  // stay as the base to compare with.
  Game::UnitDefinition* CopyOf(int id) { return Game::UnitCatalog::GetUnitById(id)->Clone(); }
  // Kind Any leaves the choice to the class alone, so every stat effect of the set that reaches
  // this unit runs.
  void ApplyStats(Game::EffectSet* set, Game::UnitDefinition* copy) {
    set->Apply(copy->id, TypeOf(ClassOf<Game::UnitStatEffect>()), Game::EffectKind::Any, copy);
  }
};

TEST_F(UnitEffectTest, AnAllUnitsHitPointBonusReachesEveryOrdinaryUnitButNoHero) {
  // An entry reads kind|required level|values. Here kind 101 is open from level 1, value 0 is the
  // target (-1) and value 1 the amount (20).
  Game::EffectSet* set = SetFor("101|1|-1|20", 1);
  ASSERT_EQ(set->effects->get_Count(), 1);
  for (int id : {0, 5, 17, 1000 - 1000}) {
    Game::UnitDefinition* copy = CopyOf(id);
    const int32_t before = copy->hitPoints;
    ApplyStats(set, copy);
    EXPECT_EQ(copy->hitPoints, before + 20) << "unit " << id;
  }
  for (int id : {1001, 1002}) {
    Game::UnitDefinition* hero = CopyOf(id);
    const int32_t before = hero->hitPoints;
    ApplyStats(set, hero);
    EXPECT_EQ(hero->hitPoints, before) << "hero " << id;
  }
}

TEST_F(UnitEffectTest, AmountsFloorOnIntegerFieldsAndStayWholeOnFloatFields) {
  // Just one of the two member pointers is set in each case, and it names the field the effect
  // should change.
  struct Case {
    const char* effects;
    int32_t Game::UnitDefinition::*intField;
    float Game::UnitDefinition::*floatField;
    float added;
  };
  const Case cases[] = {
      {"101|1|3|2.7", &Game::UnitDefinition::hitPoints, nullptr, 2.0f},
      {"102|1|3|2.7", &Game::UnitDefinition::attackA, nullptr, 2.0f},
      {"103|1|3|2.7", &Game::UnitDefinition::attackB, nullptr, 2.0f},
      {"107|1|3|2.7", &Game::UnitDefinition::bonusB, nullptr, 2.0f},
      {"108|1|3|99|2.7", &Game::UnitDefinition::bonusC, nullptr, 2.0f},  // its amount is value 2
      {"109|1|3|2.7", &Game::UnitDefinition::bonusD, nullptr, 2.0f},
      {"101|1|3|-2.5", &Game::UnitDefinition::hitPoints, nullptr, -3.0f},  // floor, not truncation
      {"104|1|3|2.7", nullptr, &Game::UnitDefinition::reach, 2.7f},
      {"105|1|3|2.7", nullptr, &Game::UnitDefinition::attackRate, 2.7f},
      {"106|1|3|2.7", nullptr, &Game::UnitDefinition::moveSpeed, 2.7f},
      {"101|1|3|1#101|1|3|2", &Game::UnitDefinition::hitPoints, nullptr, 3.0f},  // two entries add up
  };
  for (const Case& c : cases) {
    // Registering replaces the earlier text of 1001. If entries piled up, the -2.5 case would also
    // add the 2 of the first hit point case and end at -1 instead of -3.
    Game::EffectSet* set = SetFor(c.effects, 1);
    Game::UnitDefinition* copy = CopyOf(3);
    Game::UnitDefinition* base = Game::UnitCatalog::GetUnitById(3);
    ApplyStats(set, copy);
    // Integer differences are exact. Adding 2.7 to a float and subtracting the base again can
    // round, so that branch allows a small tolerance.
    if (c.intField)
      EXPECT_EQ(float(copy->*c.intField - base->*c.intField), c.added) << c.effects;
    else
      EXPECT_FLOAT_EQ(copy->*c.floatField - base->*c.floatField, c.added) << c.effects;
    Game::EffectSet::Release(set);
  }
}

TEST_F(UnitEffectTest, ModifierEffectsSetTheArgumentForOrdinaryUnits) {
  Game::EffectSet* set = SetFor("111|1|-1|0.25#112|1|-1|0.25", 1);
  Game::ModifierArgument* argument = Game::ModifierArgument::Get();
  ManagedTypeObject* modifier = TypeOf(ClassOf<Game::ModifierEffect>());
  // Both factors are in the set, and the kind picks one: 111 adds its amount (1 + 0.25), 112
  // subtracts it (1 - 0.25). Running both would end at 1 again. SetValue(1.0f) restarts the shared
  // argument before each call.
  set->Apply(1000, modifier, Game::EffectKind::OutgoingFactor, argument->SetValue(1.0f));
  EXPECT_FLOAT_EQ(argument->value, 1.25f);
  set->Apply(1000, modifier, Game::EffectKind::IncomingFactor, argument->SetValue(1.0f));
  EXPECT_FLOAT_EQ(argument->value, 0.75f);
  set->Apply(1001, modifier, Game::EffectKind::OutgoingFactor, argument->SetValue(1.0f));
  EXPECT_EQ(argument->value, 1.0f) << "a target of -1 leaves the levelled units out";
  set->Apply(1000, TypeOf(ClassOf<Game::UnitStatEffect>()), Game::EffectKind::OutgoingFactor, argument->SetValue(1.0f));
  EXPECT_EQ(argument->value, 1.0f) << "only effects of exactly the given class run";
  EXPECT_TRUE(set->AppliesAny(1000));
  EXPECT_TRUE(set->AppliesKind(1000, Game::EffectKind::IncomingFactor));
  EXPECT_FALSE(set->AppliesKind(1000, Game::EffectKind::HitPoints));
  EXPECT_FALSE(set->AppliesAny(1001));
  Game::ModifierArgument::Release(argument);
}

TEST_F(UnitEffectTest, EntriesAboveTheLevelAreNotUsed) {
  // At level 2 the entry that needs 3 is dropped and the one that needs exactly 2 is kept, so the
  // single effect left is kind 102.
  Game::EffectSet* set = SetFor("101|3|-1|20#102|2|-1|5", 2);
  ASSERT_EQ(set->effects->get_Count(), 1);
  EXPECT_EQ(set->effects->get_Item(0)->GetKind(), Game::EffectKind::AttackA);
}

TEST_F(UnitEffectTest, EffectsTextsReadInTheCLocaleAndSkipShortEntriesWithAWarning) {
  // A decimal-comma locale where the machine has one: the table's "0.25" is still a quarter.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  // Where the locale is not installed, setlocale returns null and changes nothing, and the test
  // still runs in the current one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  LogCapture log;
  // Splitting at # gives six entries. The first, "101|2" and the last are kept; the empty one, "7"
  // and "101|x|1|2" are skipped with one warning each.
  Game::UnitEffectRegistry::Register(1001, S("111|1|-1|0.25##101|2#7#101|x|1|2#110|2|-1|3"));
  // Restored before the first ASSERT, which would leave the test on failure and pass the changed
  // locale on to later tests. The old name was copied into a string because a later setlocale call
  // may overwrite the buffer it returned.
  std::setlocale(LC_NUMERIC, previous.c_str());
  auto* list = Game::UnitEffectRegistry::GetDefinitions(1001);
  ASSERT_EQ(list->get_Count(), 3) << log.Text();
  Game::EffectDefinition* first = Game::UnitEffectRegistry::GetDefinition(1001, 0);
  EXPECT_EQ(first->kind, Game::EffectKind::OutgoingFactor);
  EXPECT_EQ(first->requiredLevel, 1);
  EXPECT_EQ(first->unitId, 1001);
  ASSERT_EQ(first->values->get_Count(), 2);
  EXPECT_EQ(first->values->get_Item(1), 0.25f);
  EXPECT_EQ(Game::UnitEffectRegistry::GetDefinition(1001, 1)->values->get_Count(), 0) << "two fields are enough";
  EXPECT_EQ(Game::UnitEffectRegistry::GetDefinition(1001, 2)->kind, Game::EffectKind::Regeneration);
  EXPECT_EQ(log.Count("UnitEffectRegistry: unit 1001 has an effect entry"), 3u)
      << "the empty, short and unreadable entries";
  // Register empties the existing list rather than making a new one, so the pointer fetched
  // earlier sees the change.
  Game::UnitEffectRegistry::Register(1001, nullptr);
  EXPECT_EQ(list->get_Count(), 0) << "none empties the list";
  EXPECT_TRUE(Game::UnitEffectRegistry::IsPercentKind(Game::EffectKind::IncomingFactor));
  EXPECT_FALSE(Game::UnitEffectRegistry::IsPercentKind(Game::EffectKind::Regeneration));
}

TEST_F(UnitEffectTest, CreateChoosesTheClassByKindAndGetValueIsZeroOutside) {
  auto* definition = RuntimeApi::New<Game::EffectDefinition>();
  // Two values make 0 and 1 the valid indexes; 2 and -1 lie just outside and must read as zero.
  definition->values->Add(-1.0f);
  definition->values->Add(4.0f);
  // The kinds sit on the borders between classes: 109 is the last stat kind, 110 the buff, 111 and
  // 112 the modifiers, while 100 and 113 fall outside and create nothing.
  const struct {
    int kind;
    ManagedClass* klass;
  } cases[] = {{101, ClassOf<Game::UnitStatEffect>()},
               {109, ClassOf<Game::UnitStatEffect>()},
               {110, ClassOf<Game::UnitBuffEffect>()},
               {111, ClassOf<Game::ModifierEffect>()},
               {112, ClassOf<Game::ModifierEffect>()},
               {100, nullptr},
               {113, nullptr}};
  for (const auto& c : cases) {
    definition->kind = Game::EffectKind(c.kind);
    Game::UnitEffect* effect = Game::UnitEffect::Create(7, definition, 1);
    EXPECT_EQ(effect ? effect->GetClass() : nullptr, c.klass) << c.kind;
    if (!effect) continue;
    EXPECT_EQ(effect->unitId, 7);
    EXPECT_EQ(int32_t(effect->kind), c.kind);
    EXPECT_EQ(effect->count, 1);
    EXPECT_EQ(effect->GetValue(1), 4.0f);
    EXPECT_EQ(effect->GetValue(2), 0.0f);
    EXPECT_EQ(effect->GetValue(-1), 0.0f);
  }
  EXPECT_EQ(Game::UnitEffect::Create(7, nullptr, 1), nullptr);
}

TEST_F(UnitEffectTest, ABuffEffectGivesASpawnedOrdinaryUnitAFiveSecondBuff) {
  Game::EffectSet* set = SetFor("110|1|-1|3", 1);
  auto* object = RuntimeApi::New<VE::GameObject>(S("Spearman"));
  Game::BattleUnit* unit = object->AddComponentGeneric<Game::BattleUnit>();
  // The type id is set by hand, as the unit was made directly and not spawned.
  unit->typeId = 4;
  set->Apply(4, TypeOf(ClassOf<Game::UnitBuffEffect>()), Game::EffectKind::Any, unit);
  // ASSERT rather than EXPECT, since the lines below read through this pointer and the first item.
  ASSERT_NE(unit->buffs, nullptr);
  ASSERT_EQ(unit->buffs->get_Count(), 1);
  Game::TimedBuff* buff = unit->buffs->get_Item(0);
  EXPECT_EQ(buff->get_gameObject(), object);
  EXPECT_EQ(buff->unit, unit);
  EXPECT_EQ(buff->amount, 3.0f);
  EXPECT_EQ(buff->duration, 5.0f);
  // The same unit becomes a hero, and its list must stay at one buff although the set still holds
  // the effect.
  unit->typeId = 1001;
  set->Apply(1001, TypeOf(ClassOf<Game::UnitBuffEffect>()), Game::EffectKind::Any, unit);
  EXPECT_EQ(unit->buffs->get_Count(), 1) << "not on a levelled unit";
}

TEST_F(UnitEffectTest, ReleasedSetsComeBackEmptiedAndAMissingUnitIsLogged) {
  Game::EffectSet* set = SetFor("101|1|-1|20", 1);
  Game::EffectSet::Release(set);
  Game::EffectSet* again = Game::EffectSet::Get();
  EXPECT_EQ(again, set);
  // An effect left in the reused set would give its next user the bonus of hero 1001 as well.
  EXPECT_EQ(again->effects->get_Count(), 0);
  LogCapture log;
  again->AddEffectsFor(4242, 9);
  EXPECT_EQ(again->effects->get_Count(), 0);
  EXPECT_TRUE(log.Contains("EffectSet: unit 4242 is not in the unit catalogue")) << log.Text();
  // A set made outside the pool has no list yet: it applies nothing and fails nothing.
  auto* bare = RuntimeApi::New<Game::EffectSet>();
  bare->Apply(0, TypeOf(ClassOf<Game::UnitStatEffect>()), Game::EffectKind::Any,
              Game::UnitCatalog::GetUnitById(0)->Clone());
  EXPECT_FALSE(bare->AppliesAny(0));
  // AddEffectsFor makes the missing list itself. The one effect comes from the text SetFor
  // registered at the start of this test.
  bare->AddEffectsFor(1001, 1);
  EXPECT_EQ(bare->effects->get_Count(), 1);
}
// The descriptions read a small language table of their own, with the sheet's key names.
class EffectDescriptionTest : public BattleTest {
 protected:
  // The base fixture comes first, because ForgetLanguages clears managed tables in place and the
  // byte array below is a managed object.
  void SetUp() override {
    BattleTest::SetUp();
    ForgetLanguages();
    const std::string table =
        "KEY,English\n"
        "effect_101,{0} hit points +{1}\n"
        "effect_111,{0} income +{1}\n"
        "effect_109,bonus {0}\n"
        "effect_108,{0} bonus +{1}\n"
        "effect_all_units,all units\n"
        "unit_3,Shieldbearer\n";
    auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(table.size()));
    std::copy(table.begin(), table.end(), bytes->Data());
    // False replaces the table instead of merging into it, so the keys are only those listed
    // above.
    ASSERT_TRUE(Tarq::Localization::LoadCSV(bytes, false));
  }
  void TearDown() override {
    ForgetLanguages();
    BattleTest::TearDown();
  }
  // Localization keeps its state in static fields that outlive a test. Clearing it on both sides
  // of each test keeps out earlier languages and hooks and leaves none of this table behind.
  static void ForgetLanguages() {
    using Tarq::Localization;
    Localization::loadFunction = nullptr;
    Localization::onLocalize = nullptr;
    Localization::localizationHasBeenSet = false;
    Localization::languages = nullptr;
    Localization::singleLanguageTable->Clear();
    Localization::table->Clear();
    Localization::replacements->Clear();
    Localization::languageIndex = -1;
    Localization::currentLanguage = nullptr;
    Localization::merging = false;
  }
  // 1001 is only the owner of the effect. The unit named in the sentence comes from value 0 of the
  // entry, so "101|1|3|2.5" speaks of unit_3, the Shieldbearer.
  static std::string Describe(const char* entry) {
    Game::UnitEffectRegistry::Register(1001, S(entry));
    Game::UnitEffect* effect = Game::UnitEffect::Create(1001, Game::UnitEffectRegistry::GetDefinition(1001, 0), 1);
    return Text(Game::UnitEffectRegistry::Describe(effect));
  }
};

TEST_F(EffectDescriptionTest, TheTextNamesWhomTheEffectReachesAndItsAmount) {
  // With a target, {0} is whom the effect reaches and {1} the amount. With -2 there is nobody to
  // name, so the amount moves to {0} and "bonus {0}" becomes "bonus 7".
  const struct {
    const char* entry;
    const char* text;
  } cases[] = {
      {"101|1|-1|20", "all units hit points +20"},
      {"101|1|3|2.5", "Shieldbearer hit points +2.5"},
      {"101|1|3.9|20", "Shieldbearer hit points +20"},  // the target id truncated
      {"111|1|-1|0.25", "all units income +25%"},       // the spawn factors as percentages
      {"109|1|-2|7", "bonus 7"},                        // below -1: the amount alone
      {"105|1|-1|1", "effect_105"},                     // a key the table lacks shows itself
      {"108|1|-1|9|4", "all units bonus +4"},           // the amount 108 adds is its value 2
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.entry), c.text) << c.entry;
  // Unlike Create, which answers a null definition with null, Describe raises a managed exception
  // for a null effect.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { Game::UnitEffectRegistry::Describe(nullptr); }));
}
}  // namespace
