#pragma once
// An online battle's own random generator. An online battle's course follows the match's states
// alone, yet the screens around it draw from the engine's generator too (a chat line's place, a
// sprite atlas's build stamp the first time a unit's library is built), at moments the
// network's timing and what was loaded before decide. So the online battle's own draws (the
// spawn scatter, the battle cries) come from this generator, started from the engine's at the
// first such draw after the field was cleared. Offline battles draw from the engine's
// generator, which the player's seed fixes. Main thread only.
#include <string>

namespace Game {
struct BattleController;

/// While it lives, the engine's random calls draw from the online battle's generator when the
/// scene's battle is an online one (nothing changes otherwise).
class BattleRandomScope {
 public:
  explicit BattleRandomScope(BattleController* controller);
  ~BattleRandomScope();
  BattleRandomScope(const BattleRandomScope&) = delete;
  BattleRandomScope& operator=(const BattleRandomScope&) = delete;

 private:
  bool m_Swapped = false;
};

/// The next online draw starts the generator again from the engine's (a cleared field).
void RestartBattleRandom();
/// The four words the next online draw would start from: the online generator's once started,
/// else the engine's (for the battle trace).
std::string BattleRandomWords();
}  // namespace Game
