#pragma once
// The two matchmaking modes the game server searches in (start_matchmaking's number), one for
// each mode button of the match mode menu.
#include <cstdint>

namespace Game {
enum MatchMode : int32_t {
  // The menu's first mode button: a match of two seats.
  kMatchModeTwoSeats = 1,
  // The menu's second mode button: a match of four seats.
  kMatchModeFourSeats = 2,
};

// The seat counts the menu passes the home screen, and the mode each one searches in.
constexpr int32_t kTwoSeats = 2;
constexpr int32_t kFourSeats = 4;
constexpr MatchMode MatchModeForSeats(int32_t seats) {
  return seats == kTwoSeats ? kMatchModeTwoSeats : kMatchModeFourSeats;
}
}  // namespace Game
