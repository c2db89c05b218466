#pragma once
// The guides by id (IGuideSequence::GetId, GuideHooks::CurrentGuideId). An id is also the stored
// key of the guide's done mark and part of its hint keys, so the numbers stay as they are.
#include <cstdint>

namespace Game {
enum GuideId : int32_t {
  // No guide runs (GuideHooks::CurrentGuideId, GuideManager::GetCurrentGuideId).
  kNoGuide = -1,
  // The first guided battle, against the training dummy.
  kFirstBattleGuide = 1001,
  // The second guided battle, with the larger guide deck, against the Queen's Guard.
  kBattleGuide = 1002,
  // The reward popup right after the battle guide.
  kRewardGuide = 1003,
  // The collection's leader tab, for a player with a second leader.
  kLeaderGuide = 1101,
  // The collection's squad tab, for a player with unlocked units outside the squad.
  kSquadGuide = 1102,
};
}  // namespace Game
