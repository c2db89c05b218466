#pragma once
// The two matchmaking modes the game server searches in (start_matchmaking's number), one for
// each mode button of the match mode menu; the content sheet's protocol (match_modes) holds the
// numbers and their seats, which the game server pairs by.
#include <cstdint>

#include "Game/Content/GameContent.h"

namespace Game {
enum MatchMode : int32_t {
  // The menu's first mode button: a match of two seats.
  kMatchModeTwoSeats = game_content::match_modes::kTwoSeats,
  // The menu's second mode button: a match of four seats.
  kMatchModeFourSeats = game_content::match_modes::kFourSeats,
};

// The seat counts the menu passes the home screen, and the mode each one searches in.
constexpr int32_t kTwoSeats = game_content::match_mode_seats::kTwoSeats;
constexpr int32_t kFourSeats = game_content::match_mode_seats::kFourSeats;
constexpr MatchMode MatchModeForSeats(int32_t seats) {
  return seats == kTwoSeats ? kMatchModeTwoSeats : kMatchModeFourSeats;
}
}  // namespace Game
