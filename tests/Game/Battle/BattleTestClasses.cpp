#include "tests/Game/Battle/BattleTestClasses.h"

#include "Game/Battle/BattleSync.h"
#include "Game/Content/GameContent.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Object.h"

namespace BattleTests {
namespace VE = VeltoEngine;
using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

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
}

void MatchStateReplayer::Log(ManagedString* message) {
  if (VE::Present(FindMatchStateReplayer())) VE::Debug::Log(message);
}

void MatchStateReplayer::Update() { Step(VE::Time::get_time()); }

bool MatchStateReplayer::Step(float now) {
  if (!states || nextIndex >= states->get_Count()) return false;
  auto* record = ManagedCast<JsonMap>(states->get_Item(nextIndex));
  if (!record) RuntimeApi::RaiseArgumentException("states", "a recorded match state is no JSON object");
  ManagedObject* clock = nullptr;
  double t = 0.0;
  if (record->TryGetValue(MakeManagedString(game_content::match_record::kClock), clock) && clock && clock->GetClass() == ClassOf<double>())
    t = *static_cast<double*>(RuntimeApi::Unbox(clock));
  if (!(t <= double(now - startTime))) return false;
  ++nextIndex;
  Game::BattleSync::GetInstance()->ApplyMatchState(record);
  return true;
}
}  // namespace BattleTests
