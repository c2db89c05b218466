#pragma once
// The mode a battle starts with (BattleController::mode, the match state's mode). The guided and
// practice battles are the device's own; any value not named here is an online match's mode.
#include <cstdint>

#include "Game/Content/GameContent.h"

namespace Game {
enum BattleMode : int32_t {
  // No mode yet: what the match state holds before its record arrives, and no choice in a dialog.
  kBattleModeNone = 0,
  // The second guided battle (guide 1002's), against the Queen's Guard.
  kBattleModeBattleGuide = -11,
  // The first guided battle (guide 1001's), against the training dummy.
  kBattleModeFirstGuide = -10,
  // The four practice battles against the built-in opponent, from the easiest to the hardest.
  kBattleModePracticeRecruit = 1,
  kBattleModePracticeVeteran = 2,
  kBattleModePracticeCaptain = 3,
  kBattleModePracticeWarlord = 4,
  // An online match, the match server's battle (a controller whose participants are cleared
  // holds it too).
  kBattleModeMatch = game_content::rules::kMatchMode,
  // An online match in which the players of the result screen cannot be reported.
  kBattleModeNoReports = 6,
};

// A mode as a number arrives (the match state, a guide step, a stored field): every number is a
// mode, the ones not named above an online match's.
constexpr BattleMode ToBattleMode(int32_t number) { return BattleMode(number); }

// Exactly the two guided battles are decided on this device alone.
constexpr bool IsGuidedBattleMode(BattleMode mode) {
  return mode == kBattleModeBattleGuide || mode == kBattleModeFirstGuide;
}
// The practice battles against the built-in opponent.
constexpr bool IsPracticeBattleMode(BattleMode mode) {
  return mode >= kBattleModePracticeRecruit && mode <= kBattleModePracticeWarlord;
}
}  // namespace Game
