/*
 * Runs the guide that shows the reward popup once the first battle guide is done. Start dispatches
 * the rewards event with the arguments from RewardArguments and enters Showing, which moves on to
 * Done by itself after a short delay, and Done finishes the guide. NextStepBody holds the order of
 * the steps and EnterStepBody what each one does on entry.
 */
#include "Game/Guide/RewardGuideSequence.h"

#include <algorithm>
#include <vector>

#include "Game/Battle/BattleCamera.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GuideId.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/RewardPopup.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
constexpr float kRewardGuideDelay = 0.1f;
}  // namespace

bool RewardGuideSequence::CanStart(int32_t) {
  // This check also writes: when the server is open and the player already has experience, the
  // guide is marked done without ever running, through the manager if there is one and statically
  // otherwise.
  if (guide_steps::ServerOpen() && PlayerData::GetInstance()->experience > 0) {
    if (GuideManager* manager = GuideManager::GetInstance())
      manager->MarkDone(kRewardGuide);
    else
      GuideManager::MarkGuideStepDone(kRewardGuide);
    return false;
  }
  return GuideManager::IsGuideStepDone(kFirstBattleGuide);
}

ManagedArrayOf<ManagedObject*>* RewardGuideSequence::RewardArguments() {
  namespace decks = game_content::decks;
  // Only the ids of kOffline15 that kGuide11 lacks are announced, in the order of kOffline15.
  std::vector<int32_t> added;
  for (int32_t id : decks::kOffline15)
    if (std::find(decks::kGuide11.begin(), decks::kGuide11.end(), id) == decks::kGuide11.end()) added.push_back(id);
  // Each id takes two places, itself and then a count of 1, so added ids 7 and 9 give 7, 1, 9, 1.
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(int32_t(added.size() * 2));
  for (size_t i = 0; i < added.size(); ++i) {
    (*arguments)[2 * i] = guide_commands::Box(added[i]);
    (*arguments)[2 * i + 1] = guide_commands::Box(int32_t(1));
  }
  return arguments;
}

void RewardGuideSequence::Start() {
  step = -1;
  delayedCall = nullptr;
  BattleCamera::SetSavedMode(BattleCameraMode::Free);
  guide_commands::Direct::ActionButton(false);
  // The reward popup opens on the rewards event while somebody holds its subscription.
  RewardPopup::AcquireListener();
  GameEventBus::GetInstance()->Dispatch(game_content::events::kRewards, RewardArguments());
  RewardPopup::ReleaseListener();
  SetState(int32_t(RewardGuideStep::Showing));
}

int32_t RewardGuideSequence::NextStepBody(int32_t from) {
  using Step = RewardGuideStep;
  switch (Step(from)) {
    case Step::Stopped: return int32_t(Step::Showing);
    // Done leads to itself, so advancing a finished guide does not restart it.
    case Step::Showing:
    case Step::Done: return int32_t(Step::Done);
  }
  return from;
}

void RewardGuideSequence::EnterStepBody(int32_t entered) {
  using Step = RewardGuideStep;
  switch (Step(entered)) {
    case Step::Showing: AdvanceAfter(kRewardGuideDelay); break;
    case Step::Done: FinishGuide(); break;
    case Step::Stopped: break;
  }
}

}  // namespace Game
