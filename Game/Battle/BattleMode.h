#pragma once
// The mode a battle starts with (BattleController::mode, the match state's mode). The guided and
// practice battles are the device's own; any value not named here is an online match's mode.
#include <cstdint>

namespace Game {
enum BattleMode : int32_t {
  // The second guided battle (guide 1002's), against the Queen's Guard.
  kBattleModeBattleGuide = -11,
  // The first guided battle (guide 1001's), against the training dummy.
  kBattleModeFirstGuide = -10,
  // The four practice battles against the built-in opponent, from the easiest to the hardest.
  kBattleModePracticeRecruit = 1,
  kBattleModePracticeVeteran = 2,
  kBattleModePracticeCaptain = 3,
  kBattleModePracticeWarlord = 4,
  // What a controller holds once its participants are cleared.
  kBattleModeCleared = 5,
};

// Exactly the two guided battles are decided on this device alone.
constexpr bool IsGuidedBattleMode(int32_t mode) {
  return mode == kBattleModeBattleGuide || mode == kBattleModeFirstGuide;
}
// The practice battles against the built-in opponent.
constexpr bool IsPracticeBattleMode(int32_t mode) {
  return mode >= kBattleModePracticeRecruit && mode <= kBattleModePracticeWarlord;
}
}  // namespace Game
