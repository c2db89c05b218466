#include "Game/Battle/BattleController.h"

#include "Managed/Engine/Object.h"

namespace Game {
namespace VE = VeltoEngine;
using System::Collections::Generic::List;

void BattleController::Ctor() {
  leftUnits = RuntimeApi::New<List<BattleUnit*>>();
  rightUnits = RuntimeApi::New<List<BattleUnit*>>();
  incomeCap = 8000;
  supplyPerRound = 80;
  running = false;
  remaining = 5.0f;
  elapsed = 0.0f;
  warning = false;
  mapNumber = 1;
  selectionMode = 0;
  mode = 1;
  localWon = false;
  losingSide = 0;
  participant1 = RuntimeApi::New<BattleParticipant>(1);
  participant2 = RuntimeApi::New<BattleParticipant>(2);
  participant3 = RuntimeApi::New<BattleParticipant>(3);
  participant4 = RuntimeApi::New<BattleParticipant>(4);
  onBattleStarted = RuntimeApi::New<List<System::Action*>>();
  onBattleOver = RuntimeApi::New<List<System::Action*>>();
  onUnitDied = RuntimeApi::New<List<System::ActionOf<int32_t>*>>();
}

void BattleController::Awake() {
  participants = ManagedArrayOf<BattleParticipant*>::New(4);
  participants->Data()[0] = participant1;
  participants->Data()[1] = participant2;
  participants->Data()[2] = participant3;
  participants->Data()[3] = participant4;
}

BattleController* BattleController::FindBattleController() {
  if (!VE::Object::ImplicitToBool(s_Found)) s_Found = VE::Object::FindObjectOfTypeGeneric<BattleController>();
  return s_Found;
}
}  // namespace Game
