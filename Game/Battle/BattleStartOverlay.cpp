/*
 * Runs a battle against the built-in opponent. Show fills both seats, spawns their main units and
 * starts the controller; Update then advances two timers while the controller is running. The
 * round timer pays income, refills supply and picks the opponent's next unit, and the deploy timer
 * gives each participant a try at spawning its selected unit. TryDeploy spends what BeginRound
 * granted, so the two meet only through the participants' counters.
 */
#include "Game/Battle/BattleStartOverlay.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "Game/Battle/BattleMode.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/Localization.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Random.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
using System::Collections::Generic::List;

namespace {
namespace rules = game_content::rules;
namespace thresholds = game_content::opponent_thresholds;
// The main units take serials 0 and 1; the deployed units follow, clear of the opponent's.
constexpr int32_t kFirstDeployedSerial = 2;

// The upper bound is exclusive, so the size covers every index. The list must not be empty;
// AnswerTo checks that before it calls.
int32_t PickFrom(std::span<const int32_t> list) { return list[size_t(VE::Random::RangeInt(0, int32_t(list.size())))]; }
}  // namespace

void BattleStartOverlay::Ctor() {
  // The timers and the serial set here hold only until a battle begins: Show replaces roundTimer
  // and nextSerial.
  deployTimer = rules::kDeploySeconds;
  roundTimer = 5.0f;
  opponentActive = true;
  nextSerial = 0;
}

BattleStartOverlay* BattleStartOverlay::FindBattleStartOverlay() {
  // The found overlay is kept, and the scene is searched again only when the kept reference no
  // longer tests as a live object.
  if (!VE::Object::ImplicitToBool(s_Found)) s_Found = VE::Object::FindObjectOfTypeGeneric<BattleStartOverlay>();
  return s_Found;
}

// The mode's position in kMode is also its index in the income and supply tables, so the three
// must stay in step. On false the outputs are left untouched.
bool BattleStartOverlay::OpponentEconomy(BattleMode battleMode, int32_t& funds, int32_t& income, int32_t& supply) {
  namespace modes = game_content::opponent_modes;
  const auto found = std::find(modes::kMode.begin(), modes::kMode.end(), int32_t(battleMode));
  if (found == modes::kMode.end()) return false;
  const size_t at = size_t(found - modes::kMode.begin());
  funds = rules::kStartFunds;
  income = modes::kIncome[at];
  supply = modes::kSupply[at];
  return true;
}

void BattleStartOverlay::Show(BattleMode battleMode) {
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) return;
  set_enabled(true);
  opponentActive = true;
  roundTimer = rules::kStartSeconds;
  controller->remaining = rules::kStartSeconds;
  BattleParticipant* player = controller->participant1;
  player->name = MakeManagedString(game_content::opponent::kLocalPlayer);
  player->displayName = Tarq::Localization::Get(MakeManagedString(game_content::opponent::kLocalPlayer));
  // In a guided battle the player's seat carries the account's name, if there is one, in place of
  // the fixed local name.
  if (IsGuidedBattleMode(battleMode))
    if (ManagedString* account = BattleOnline::LocalAccountId()) player->name = account;
  player->SetCounters(rules::kStartFunds, rules::kStartIncome, rules::kStartSupply);
  player->avatarNumber = game_content::leaders::kKing;
  player->level = 1;
  BattleParticipant* opponent = controller->participant2;
  opponent->name = MakeManagedString(game_content::opponent::kOpponent);
  const std::string key =
      std::string(game_content::opponent::kOpponentNameKeyPrefix) + std::to_string(int32_t(battleMode));
  // The mode number ends the key, sign included: mode 3 appends "3" and the first guided battle
  // "-10".
  opponent->displayName = Tarq::Localization::Get(MakeManagedString(key.c_str()));
  opponent->avatarNumber =
      battleMode == BattleMode::BattleGuide ? game_content::leaders::kQueen : game_content::leaders::kKing;
  opponent->level = 1;
  int32_t funds = 0, income = 0, supply = 0;
  // For a mode outside the table the opponent's counters stay as they were.
  if (OpponentEconomy(battleMode, funds, income, supply)) opponent->SetCounters(funds, income, supply);
  controller->SpawnUnit(player, 0, game_content::leaders::kKing, 1);
  // The avatar number doubles as the unit type, so the opponent's portrait and main unit match.
  controller->SpawnUnit(opponent, 1, opponent->avatarNumber, 1);
  // Draws a number from 1 to 4. The main units are already spawned when the battle starts.
  controller->StartBattle(battleMode, UnitSelection::Selected, VE::Random::RangeInt(1, 5));
  nextSerial = kFirstDeployedSerial;
}

void BattleStartOverlay::Hide() { set_enabled(false); }

void BattleStartOverlay::Update() { Step(VE::Time::get_deltaTime()); }

void BattleStartOverlay::Step(float dt) {
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller) || !controller->running) return;
  roundTimer -= dt;
  // Rounds are handled before deployment, so funds paid here can be spent in the same step.
  if (roundTimer <= 0.0f) BeginRound(controller);
  if (deployTimer > 0.0f) {
    deployTimer -= dt;
    // The step that uses up the timer still returns. With 0.1 left and a dt of 0.2 the timer falls
    // to -0.1, and the units deploy on the next step, which sets the full interval again.
    return;
  }
  for (size_t i = 0; i < controller->participants->GetLength(); ++i)
    TryDeploy(controller, controller->participants->Data()[i]);
  deployTimer = rules::kDeploySeconds;
}

void BattleStartOverlay::BeginRound(BattleController* controller) {
  GameEventBus::GetInstance()->Dispatch(game_content::events::kRoundStart, nullptr);
  roundTimer = rules::kRoundSeconds;
  controller->remaining = rules::kRoundSeconds;
  for (size_t i = 0; i < controller->participants->GetLength(); ++i) {
    BattleParticipant* p = controller->participants->Data()[i];
    // The old selection is saved before the opponent's new choice can overwrite it.
    p->alternativeUnitId = p->selectedUnitId;
    p->funds += p->income;
    // Funds carry over but supply does not: 40 funds with an income of 15 become 55, while unspent
    // supply is replaced by the round's amount.
    p->supply = controller->supplyPerRound;
    if (opponentActive && ManagedStrings::Equals(p->name, MakeManagedString(game_content::opponent::kOpponent))) {
      p->selectedUnitId = ChooseOpponentUnit(controller, p);
    }
  }
}

bool BattleStartOverlay::TryDeploy(BattleController* controller, BattleParticipant* participant) {
  // A participant without a main unit has a ratio of 0 and is turned away here. Writing the test
  // as a negated comparison also rejects a ratio that is not a number.
  if (!participant || !(participant->GetHpRatio() > 0.0f) || !participant->markerVisible) return false;
  const int32_t type = participant->UnitToSpawn(controller->selectionMode);
  UnitDefinition* definition = UnitCatalog::GetDefinition(participant->name, type, 1);
  if (!definition) return false;
  // Everything needed is read from the definition now, because it may go back to the pool below
  // and must not be touched afterwards.
  const bool deployable = participant->CanDeploy(definition);
  const int32_t cost = definition->Cost();
  const int32_t supplyCost = definition->SupplyCost();
  const int32_t incomeBonus = definition->IncomeBonus();
  // Only these numbers are read here (the spawn takes its own definition). A levelled copy built
  // for this try alone (neither the side's prepared copy nor the catalogue's record) goes back
  // to the pool, whether the try spawns or not.
  if (definition != UnitCatalog::FindCachedDefinition(UnitCatalog::SideKey(participant->name, type)) &&
      definition != UnitCatalog::GetUnitById(type))
    UnitDefinitionPool::Release(definition);
  if (!deployable) return false;
  participant->funds -= cost;
  participant->supply -= supplyCost;
  // The bonus stops at the cap: 95 plus 10 under a cap of 100 gives 100.
  participant->income = std::min(participant->income + incomeBonus, controller->incomeCap);
  controller->SpawnUnit(participant, nextSerial, type, 1);
  // Only a successful spawn uses up a serial, so failed tries leave no gaps.
  ++nextSerial;
  return true;
}

// A mode missing from the table gets 1, the highest chance of answering the enemy's units.
float BattleStartOverlay::AnswerChance(BattleMode battleMode) {
  namespace modes = game_content::opponent_modes;
  const auto found = std::find(modes::kMode.begin(), modes::kMode.end(), int32_t(battleMode));
  return found == modes::kMode.end() ? 1.0f : modes::kAnswerChance[size_t(found - modes::kMode.begin())];
}

// Adds up the supply cost of the living units by type and returns the type with the largest sum,
// or -1 when none live. For types 3, 5, 3 costing 2, 3, 2 the sums end at 4 and 3, so type 3 wins.
int32_t BattleStartOverlay::DominantType(List<BattleUnit*>* enemies) {
  if (!enemies) return -1;
  // Few types live at once: a small table of (type, sum) pairs in the order they are met.
  std::array<std::pair<int32_t, int32_t>, 64> sums{};
  size_t used = 0;
  int32_t dominant = -1, dominantSum = 0;
  for (int32_t i = enemies->get_Count() - 1; i >= 0; --i) {
    BattleUnit* unit = enemies->get_Item(i);
    if (!VE::Present(unit) || !unit->alive) continue;
    size_t at = 0;
    while (at < used && sums[at].first != unit->typeId) ++at;
    if (at == used) {
      // Once the table is full, a further new type is left out, while types already in it keep
      // adding up.
      if (used == sums.size()) continue;
      sums[used++] = {unit->typeId, 0};
    }
    sums[at].second += unit->supplyCost;
    // The comparison is strict, so on a tie the type that reached the sum first stays. The list is
    // walked from its end, which favours later entries.
    if (dominant < 0 || sums[at].second > dominantSum) {
      dominant = unit->typeId;
      dominantSum = sums[at].second;
    }
  }
  return dominant;
}

// Type 0 is settled first, then types with listed answers. Whatever is left, including -1 for no
// enemies, is chosen by income alone, the higher threshold tested first.
int32_t BattleStartOverlay::AnswerTo(int32_t dominant, int32_t income) {
  const auto& answers = game_content::opponent::kAnswersByDominant;
  if (dominant == 0) return income >= thresholds::kCheapestAnswerIncome ? 3 : 0;
  // A dominant type the sheet gives answers: one of them at random.
  if (dominant > 0 && size_t(dominant) < answers.size() && !answers[size_t(dominant)].empty())
    return PickFrom(answers[size_t(dominant)]);
  if (income > thresholds::kStrongAnswerIncome) return VE::Random::RangeInt(8, 15);
  if (income > thresholds::kMixedAnswerIncome) return VE::Random::RangeInt(0, 8);
  return 0;
}

int32_t BattleStartOverlay::ChooseOpponentUnit(BattleController* controller, BattleParticipant* opponent) {
  const int32_t income = opponent->income;
  int32_t answer = 0;
  if (AnswerChance(controller->mode) > VE::Random::get_value()) {
    // The opponent looks at the side facing its own, so this works from either seat.
    answer = AnswerTo(DominantType(opponent->IsLeftSide() ? controller->rightUnits : controller->leftUnits), income);
  } else {
    answer = income >= thresholds::kAnyUnitIncome ? VE::Random::RangeInt(0, 15) : VE::Random::RangeInt(0, 8);
  }
  // With funds at or above the savings threshold, the answer is dropped for unit 14 or 15. It has
  // still been drawn by then, so skipping that work would shift the later random numbers and
  // change the course of a seeded battle.
  return opponent->funds < thresholds::kSavingsFunds ? answer : VE::Random::RangeInt(14, 16);
}
}  // namespace Game
