/*
 * Feeds a recorded list of match states into BattleSync in list order, so a test can repeat an
 * online battle. Update picks the pacing: with arrival frames, StepArrivals restores the random
 * generator, starts the battle and applies every record due by the controller's frame count;
 * without them, Step applies at most one record per call by its clock. Both paths share nextIndex,
 * which only moves forward until Clear resets the replay.
 */
#include "tests/Game/Battle/BattleTestClasses.h"

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleRandom.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Content/GameContent.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Object.h"
#include "Runtime/Core/Random/Random.h"

namespace BattleTests {
namespace VE = VeltoEngine;
using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

// The result is kept in s_Found and searched for again whenever that reference converts to false,
// so callers still have to test what they get.
MatchStateReplayer* MatchStateReplayer::FindMatchStateReplayer() {
  if (!VE::Object::ImplicitToBool(s_Found)) s_Found = VE::Object::FindObjectOfTypeGeneric<MatchStateReplayer>();
  return s_Found;
}

bool MatchStateReplayer::IsReplaying() {
  MatchStateReplayer* replayer = FindMatchStateReplayer();
  return VE::Present(replayer) && replayer->states;
}

void MatchStateReplayer::Stop() {
  if (MatchStateReplayer* replayer = FindMatchStateReplayer(); VE::Present(replayer)) replayer->Clear();
}

void MatchStateReplayer::Clear() {
  states = nullptr;
  startTime = 0.0f;
  nextIndex = 0;
  arrivalFrames = nullptr;
  startRandom = nullptr;
  battleStarted = false;
}

void MatchStateReplayer::Log(ManagedString* message) {
  if (VE::Present(FindMatchStateReplayer())) VE::Debug::Log(message);
}

void MatchStateReplayer::Update() {
  if (arrivalFrames)
    StepArrivals();
  else
    Step(VE::Time::get_time());
}

int32_t MatchStateReplayer::StepArrivals() {
  if (!states || !arrivalFrames || arrivalFrames->get_Count() != states->get_Count())
    RuntimeApi::RaiseArgumentException("arrivalFrames", "every recorded match state needs its arrival frame");
  Game::BattleController* controller = Game::BattleController::FindBattleController();
  if (!VE::Present(controller)) return 0;
  int32_t applied = 0;
  auto apply = [&] {
    auto* record = ManagedCast<JsonMap>(states->get_Item(nextIndex));
    if (!record) RuntimeApi::RaiseArgumentException("states", "a recorded match state is no JSON object");
    // The index moves on before the state is applied, so a record whose handling throws is not
    // applied a second time.
    ++nextIndex;
    ++applied;
    Game::BattleSync::GetInstance()->ApplyMatchState(record);
  };
  // The battle trace's frame rule: the hashed frames of the running battle, -1 outside one.
  auto frame = [controller] { return controller->running ? controller->traceFrames : -1; };
  if (!battleStarted) {
    if (!startRandom || startRandom->GetLength() != 4) RuntimeApi::RaiseArgumentException("startRandom", "four words");
    // The online battle's generator starts from this one at its first draw, as the live run's did.
    Game::RestartBattleRandom();
    RandomState& generator = GetGlobalRandom();
    generator =
        RandomState{startRandom->Data()[0], startRandom->Data()[1], startRandom->Data()[2], startRandom->Data()[3]};
    while (nextIndex < states->get_Count() && arrivalFrames->get_Item(nextIndex) < 0) apply();
    // Mode, selection mode and map are read only after the records with negative arrival frames
    // went in, because BattleSync supplies them to StartBattle.
    Game::BattleSync* sync = Game::BattleSync::GetInstance();
    controller->StartBattle(sync->mode, sync->selectionMode, sync->mapNumber);
    Game::BattleOnline::RaiseMatchStarted();
    battleStarted = true;
  }
  while (nextIndex < states->get_Count() && arrivalFrames->get_Item(nextIndex) <= frame()) apply();
  return applied;
}

bool MatchStateReplayer::Step(float now) {
  if (!states || nextIndex >= states->get_Count()) return false;
  auto* record = ManagedCast<JsonMap>(states->get_Item(nextIndex));
  if (!record) RuntimeApi::RaiseArgumentException("states", "a recorded match state is no JSON object");
  ManagedObject* clock = nullptr;
  // A record whose clock is absent, null or not a double keeps 0, which makes it due as soon as
  // now reaches startTime.
  double t = 0.0;
  if (record->TryGetValue(MakeManagedString(game_content::match_record::kClock), clock) && clock &&
      clock->GetClass() == ClassOf<double>())
    t = *static_cast<double*>(RuntimeApi::Unbox(clock));
  // With startTime 10 and now 12.5, a clock of 2.5 is applied and 2.6 waits. The negated
  // comparison also holds back a clock that is NaN.
  if (!(t <= double(now - startTime))) return false;
  ++nextIndex;
  Game::BattleSync::GetInstance()->ApplyMatchState(record);
  return true;
}
}  // namespace BattleTests
